# Shared helpers for every target of the project.

# Build time (a cold build on 2 cores is the measure). A library's files compiled in batches
# (a unity build: the shared headers are read once per batch, not once per file); the heavy
# third-party headers precompiled once per library and once for all tests. Most of a file's
# compile time here is reading headers. The unity build needs distinct file-local names across
# the files of a folder (README.md).
option(VELMORA_UNITY "Compile each library's files in batches (unity build)" ON)
set(VELMORA_UNITY_BATCH 8 CACHE STRING "Files per batch of a unity build")
option(VELMORA_PCH "Precompile the heavy third-party headers once per library and for the tests" ON)

# velmora_speed_up(TARGET [WIDGETS] [COROUTINES] [JSON] [NO_PCH]): the unity build and precompiled
# headers (Qt's core, and JSON, QCoro or Qt Widgets where the library uses them).
function(velmora_speed_up target)
  cmake_parse_arguments(S "WIDGETS;COROUTINES;JSON;NO_PCH" "" "" ${ARGN})
  if(VELMORA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH})
    # A batch includes its .cpp files, so GCC takes them for headers and warns about every
    # coroutine frame that holds a type of the file's anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(VELMORA_PCH AND NOT S_NO_PCH)
    set(headers <functional> <memory> <optional> <string> <vector> <QtCore/QObject> <QtCore/QString>)
    if(S_JSON)
      list(APPEND headers <nlohmann/json.hpp>)
    endif()
    if(S_COROUTINES)
      list(APPEND headers <qcoro/qcorotask.h>)
    endif()
    if(S_WIDGETS)
      list(APPEND headers <QtWidgets/QWidget> <QtGui/QPainter> <QtWidgets/QBoxLayout>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
    # A file built with options that change predefined macros cannot take the header: said, not fatal.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
    endif()
  endif()
endfunction()

# The tests share one precompiled header, built once by velmora_test_pch and reused by every
# QtTest program. GCC takes a precompiled header only where every macro it was made with is
# defined the same way, so each test links the same Qt modules as the holder and leaves out
# Qt's per-folder test-data paths (QFINDTESTDATA is not used here; tests find their data
# through VELMORA_SOURCE_DIR).
function(velmora_test_pch name)
  velmora_test_optimisation(${name})
  if(NOT VELMORA_PCH)
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/try_wait.h)
    return()
  endif()
  set(pch_flags -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND pch_flags -Wno-error=invalid-pch)
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test)
  if(NOT TARGET velmora_test_pch)
    find_package(QCoro6 REQUIRED COMPONENTS Core)
    find_package(nlohmann_json 3.10 REQUIRED)
    file(WRITE ${CMAKE_BINARY_DIR}/velmora_test_pch.cpp "")
    add_library(velmora_test_pch STATIC ${CMAKE_BINARY_DIR}/velmora_test_pch.cpp)
    velmora_defaults(velmora_test_pch)
    velmora_test_optimisation(velmora_test_pch)
    set_target_properties(velmora_test_pch PROPERTIES AUTOMOC OFF)
    target_link_libraries(velmora_test_pch PRIVATE Qt6::Test Qt6::Widgets Qt6::Network QCoro6::Core
                          nlohmann_json::nlohmann_json)
    target_compile_options(velmora_test_pch PRIVATE ${pch_flags})
    # try_wait.h first: it redefines QTRY_* after <QTest>.
    target_precompile_headers(velmora_test_pch PRIVATE
      ${CMAKE_SOURCE_DIR}/tests/support/try_wait.h
      <functional> <memory> <optional> <string> <vector> <nlohmann/json.hpp> <qcoro/qcorotask.h>
      <QtTest/QtTest> <QtTest/QSignalSpy> <QtCore/QDir> <QtCore/QFile> <QtCore/QProcess>
      <QtCore/QTemporaryDir> <QtNetwork/QTcpServer> <QtNetwork/QTcpSocket>
      <QtWidgets/QApplication> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QScrollArea>
      <QtWidgets/QScrollBar> <QtWidgets/QAbstractButton> <QtWidgets/QBoxLayout> <QtGui/QPainter>)
  endif()
  target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Network)
  target_compile_options(${name} PRIVATE ${pch_flags})
  target_precompile_headers(${name} REUSE_FROM velmora_test_pch)
  # The generated file that gathers the moc output needs neither the header nor the test macros.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Test code itself is optimised lightly: a test file's time goes into its own templates (the
# QCOMPARE and JSON instantiations), which -O3 makes far slower to compile and no test needs.
# The code under test keeps the build's level. Part of the build-time options (VELMORA_PCH), so
# that a build folder made before keeps its objects.
function(velmora_test_optimisation name)
  if(VELMORA_PCH AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VELMORA_SANITIZE)
    target_compile_options(${name} PRIVATE -O1)
  endif()
endfunction()

# Our own code builds warning-free, also in the sanitizer build (the only one `make test` makes).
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
  # QTRY_* waits at least 30 s for its condition (tests/support/try_wait.h, included first).
  velmora_test_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(VELMORA_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")  # sanitized code runs slower
    # The data model's tests also look for leaks (scripts/test.sh turns that off elsewhere).
    if("model" IN_LIST T_LABELS)
      list(APPEND T_ENV "ASAN_OPTIONS=detect_leaks=1")
    endif()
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
  velmora_test_optimisation(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(VELMORA_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")  # sanitized code runs slower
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

# velmora_library(NAME [PUBLIC lib ...] [PRIVATE lib ...] [EXTRA file ...] [EXCLUDE file ...]
#                 [SEPARATE file ...])
# The library of one folder under app/: every source file of that folder and no other, so a
# file added to a folder needs no list edit. Platform files are picked by their suffix.
function(velmora_library name)
  cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE;EXTRA;EXCLUDE;SEPARATE" ${ARGN})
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
  # Files whose file-local names clash with those of another file of the folder: compiled alone.
  foreach(file IN LISTS L_SEPARATE)
    set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  set(kinds)
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/app/(enum|l10n)$")
    list(APPEND kinds NO_PCH)
  elseif(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/app/base$")
    list(APPEND kinds JSON COROUTINES)
  endif()
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/app/(widgets|manager|pages|views/[^/]+|features/[^/]+)$"
     OR CMAKE_CURRENT_SOURCE_DIR STREQUAL "${CMAKE_SOURCE_DIR}/app")
    list(APPEND kinds WIDGETS)
  endif()
  velmora_speed_up(${name} ${kinds})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/app)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  # Screens (views/<area>, features/<area>) are linked into the program without a list to edit.
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/app/(views|features)/[^/]+$")
    set_property(GLOBAL APPEND PROPERTY VELMORA_SCREEN_LIBRARIES ${name})
  endif()
endfunction()
