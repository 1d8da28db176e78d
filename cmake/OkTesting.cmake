# One GoogleTest binary per layer, each test suite registered with CTest (cmake/OkSuiteTests.cmake).
find_package(GTest REQUIRED)

# The tests' own code compiles with light optimisation: the program's code they drive keeps the optimisation of
# every build (the libraries are built once, with the flags above), while the test sources, most of the build's
# compile time at -O3, are not where a test spends its time. -Og keeps the line tables the sanitizers' reports
# read.
#
# A binary's test sources compile a few at a time in one compiler run: the headers and the templates they share
# are read and instantiated once per batch instead of once per source (about half the compile time of the
# tests). A batch holds only sources that open the same namespaces at file scope, so that no source's names are
# looked up under another's using-directives. Batched, the sources no longer gain from a precompiled header of
# the GoogleTest, Qt and standard headers: loading it into every batch took a quarter more time than reading the
# headers. Built one by one (OK_TEST_UNITY off), each source starts from it; the compiler cache keeps such
# compilations with the sloppiness settings the top-level CMakeLists.txt gives it and -fpch-preprocess.
set(OK_TEST_COMPILE_OPTIONS -Og)
option(OK_TEST_UNITY "Test sources compiled in batches" ON)
set(OK_TEST_UNITY_BATCH_SIZE 6 CACHE STRING "Test sources per compiler run")
if(OK_TEST_UNITY)
  option(OK_TEST_PCH "Precompiled headers for the test sources" OFF)
else()
  option(OK_TEST_PCH "Precompiled headers for the test sources" ON)
endif()
if(OK_TEST_PCH AND OK_CCACHE)
  list(APPEND OK_TEST_COMPILE_OPTIONS -fpch-preprocess)
endif()
set(OK_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>
                        <algorithm> <cmath> <cstdint> <cstring> <functional> <limits> <memory> <set> <string> <vector>
                        <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QImage> <QSettings> <QString>
                        <QTemporaryDir> <QTimer>)
# Binaries that link QTest add it; those of the interface layers (WIDGETS) add the widgets.
set(OK_TEST_QTEST_PCH_HEADERS <QSignalSpy> <QTest>)
set(OK_TEST_WIDGETS_PCH_HEADERS <QApplication> <QCheckBox> <QComboBox> <QLabel> <QLineEdit> <QMainWindow>
                                <QPushButton> <QWidget>)

# The tests that run under a window manager read the X server's view of their windows through xcb
# (tests/support/wm_session.h).
find_path(OK_XCB_INCLUDE_DIR xcb/xcb.h REQUIRED)
find_library(OK_XCB_LIBRARY xcb REQUIRED)

add_library(oktest_main OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
target_link_libraries(oktest_main PUBLIC GTest::gtest)
target_compile_definitions(oktest_main PRIVATE OK_LSAN_SUPPRESSIONS=${PROJECT_SOURCE_DIR}/tests/lsan.supp)
target_compile_options(oktest_main PRIVATE ${OK_TEST_COMPILE_OPTIONS})

# The batches of a test binary: its sources grouped by the namespaces they open, six at most to a group.
function(ok_test_unity_batches name)
  get_target_property(sources ${name} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_source_file_property(skip ${path} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    file(STRINGS ${path} opened REGEX "^using namespace [A-Za-z0-9_:]+;")
    list(SORT opened)
    string(REPLACE "using namespace " "" key "${opened}")
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" key "${key}")
    string(REGEX REPLACE "_$" "" key "${key}")
    if(key STREQUAL "")
      set(key plain)
    endif()
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${OK_TEST_UNITY_BATCH_SIZE}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${path} PROPERTIES UNITY_GROUP "${key}_${batch}")
  endforeach()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A fixture in a source's anonymous namespace is that source's own; inside a batch the compiler takes it for a
  # type of an included header.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
endfunction()

function(ok_add_test_binary name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:oktest_main>)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  ok_decoder_beside(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${OK_TEST_COMPILE_OPTIONS})
  if(OK_TEST_PCH)
    set(pch ${OK_TEST_PCH_HEADERS})
    if(Qt6::Test IN_LIST ARG_LIBS)
      list(APPEND pch ${OK_TEST_QTEST_PCH_HEADERS})
    endif()
    if(ARG_WIDGETS)
      list(APPEND pch ${OK_TEST_WIDGETS_PCH_HEADERS})
    endif()
    target_precompile_headers(${name} PRIVATE ${pch})
  endif()
  if(OK_TEST_UNITY)
    ok_test_unity_batches(${name})
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
       "set(TEST_EXECUTABLE \"$<TARGET_FILE:${name}>\")
set(TEST_WORKING_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(TEST_TIMEOUT 1500)
set(TEST_LIST_FILE \"${list_file}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/OkSuiteTests.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# The engine's optimisation flags: the program's build (make run) and the benchmarks' (make bench), configured
# afresh with the Makefile's arguments, and this build when it is an optimised one, must agree
# (cmake/CheckOptimisationFlags.cmake).
set(OK_FLAG_CHECK_ARGS -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/optimisation-check
                       "-DGENERATOR=${CMAKE_GENERATOR}" -DCXX=${CMAKE_CXX_COMPILER} -DC=${CMAKE_C_COMPILER})
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  list(APPEND OK_FLAG_CHECK_ARGS -DTEST_BUILD_DIR=${CMAKE_BINARY_DIR})
endif()
add_test(NAME ok_optimisation_flags
         COMMAND ${CMAKE_COMMAND} ${OK_FLAG_CHECK_ARGS} -P ${PROJECT_SOURCE_DIR}/cmake/CheckOptimisationFlags.cmake)
