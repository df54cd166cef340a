# Thin wrapper over CMake. `make run` and `make test` each install what is missing first.
BUILD ?= build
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

test: build
	@bash scripts/test.sh $(BUILD)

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
