# Shared helpers for every target of the project.

# Our own code builds warning-free.
function(velmora_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# velmora_add_qtest(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENV K=V ...] [TIMEOUT s])
# A QtTest executable registered with CTest; widgets render offscreen, and the desktop's
# settings (the system proxy) live in memory only.
function(velmora_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Core Test)
  add_executable(${name} ${T_SOURCES})
  velmora_defaults(${name})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # QTRY_* waits at least 30 s for its condition (tests/support/try_wait.h).
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/try_wait.h)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GSETTINGS_BACKEND=memory;VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMORA_BINARY_DIR=${CMAKE_BINARY_DIR};VELMORA_UPDATE_URL=http://127.0.0.1:9;VELMORA_IP_URL=http://127.0.0.1:9/;${T_ENV}")
endfunction()

# velmora_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [ENV ...] [TIMEOUT s])
function(velmora_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  velmora_defaults(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMORA_BINARY_DIR=${CMAKE_BINARY_DIR};VELMORA_UPDATE_URL=http://127.0.0.1:9;VELMORA_IP_URL=http://127.0.0.1:9/;${T_ENV}")
endfunction()

# velmora_add_bench(NAME SOURCES ... LIBS ...): built by the `benchmarks` target, run by `make bench`.
function(velmora_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  velmora_defaults(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(benchmarks ${name})
endfunction()

# velmora_library(NAME [PUBLIC lib ...] [PRIVATE lib ...] [EXTRA file ...] [EXCLUDE file ...])
# The library of one folder under app/: every source file of that folder and no other, so a
# file added to a folder needs no list edit. Platform files are picked by their suffix.
function(velmora_library name)
  cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE;EXTRA;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(linux|posix|x11)\\.(h|cpp)$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.(h|cpp)$")
  endif()
  foreach(skip IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${skip})
  endforeach()
  add_library(${name} STATIC ${sources} ${L_EXTRA})
  velmora_defaults(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/app)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  # Screens (views/<area>, features/<area>) are linked into the program without a list to edit.
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/app/(views|features)/[^/]+$")
    set_property(GLOBAL APPEND PROPERTY VELMORA_SCREEN_LIBRARIES ${name})
  endif()
endfunction()
