# Thin wrapper over CMake. `make run` and `make test` each install what is missing first.
# `make run` and `make bench` use the optimised build (BUILD, GCC); `make test` builds the whole
# tree with clang, AddressSanitizer and UBSan (TEST_BUILD) and runs every test there: clang
# compiles it in half the time GCC needs for the optimised build, and every coroutine runs under
# the sanitizers.
BUILD ?= build
TEST_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Arguments for `make run`, e.g. ARGS='clash://install-config?url=...'
ARGS ?=

.PHONY: deps configure build run test bench fuzz clean

deps:
	@bash scripts/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD) $(if $(ARGS),'$(ARGS)')

test: deps
	@CC=clang CXX=clang++ cmake -S . -B $(TEST_BUILD) -G Ninja -DVELMORA_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@bash scripts/test.sh $(TEST_BUILD)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@bash scripts/bench.sh $(BUILD)

# Each fuzz target for FUZZ_TIME seconds (all of them, or those named in FUZZ_TARGETS).
FUZZ_TIME ?= 180
FUZZ_TARGETS ?=
fuzz: deps
	@FUZZ_TIME=$(FUZZ_TIME) FUZZ_TARGETS="$(FUZZ_TARGETS)" bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) build-asan build-fuzz
