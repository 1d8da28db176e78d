# Registers one CTest test per test suite of a GoogleTest binary, each running the binary with
# --gtest_filter=<suite>.* (a long suite as several parts, see below). Run by CTest before the tests (included
# through TEST_INCLUDE_FILES), so the list always matches the binary that was built. One process per suite
# instead of one per test case: starting a sanitizer-built binary with Qt costs far more than most single test
# cases.
#
# Expects: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_TIMEOUT, TEST_LIST_FILE.
if(NOT EXISTS "${TEST_EXECUTABLE}")
  add_test("${TEST_LIST_FILE}_NOT_BUILT" "${TEST_EXECUTABLE}")
  return()
endif()

# The list is read anew only when the binary is newer than the kept one.
set(_json "${TEST_LIST_FILE}.json")
if(NOT EXISTS "${_json}" OR "${TEST_EXECUTABLE}" IS_NEWER_THAN "${_json}")
  file(REMOVE "${_json}")
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${_json}"
                  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err TIMEOUT 300)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_json}")
    file(REMOVE "${_json}")
    message(WARNING "Could not list the tests of ${TEST_EXECUTABLE} (${_rc}): ${_err}")
    add_test("${TEST_LIST_FILE}_NOT_LISTED" "${TEST_EXECUTABLE}" --gtest_list_tests)
    return()
  endif()
endif()

# Seconds a suite took in a whole run of the sanitizer build on two cores (CTest's own record, kept in
# Testing/Temporary/CTestCostData.txt, holds only after a first run). CTest starts the costliest tests first, so
# on a fresh build the long suites do not start last and leave one core idle at the end.
# The 23 parts of the twins' photograph check (PartN/OpenCLTwinPhotographs) and the three parts of the kernel
# hashes are not yet measured on a calm machine: their figures are estimates that start them early.
set(_costs MainWindowTest=232 WorkflowTest=204 WalkTest=38 StartupProcess=120
           Kernels/KernelHashes=15 DeNoiseHD/KernelHashes=30 HDSharpen/KernelHashes=20
           ProcessingTest=60 OpenCLNoiseFrame=70 BatchWindowPartTest=57 BatchRunTest=48 DockTest=47
           Smoothing/OpenCLToneTable=40 GlareBlur/OpenCLToneTable=47 WarpRelief/OpenCLToneTable=56
           OpenCLSmooth=20 Colour/OpenCLToneTable=106 ProjectFilesTest=44 OpenCLWarp=20 EndToEndTest=42
           DamagedCorpus=41 Tone/OpenCLToneTable=35 OpenCLDetail=32 NoiseFrameHD/OpenCLToneTable=27 EndToEndDevice=26
           OpenCLDrawing=26 Offered/SlotContract=25 OpenCLColourEffects=24 OpeningTest=23 OpenCLRelief=23 Textures=23
           AlignSeries=23 StatisticConcurrency=22 SeriesTest=22 OpenCLProgram=21 HdrResultTest=21
           Shipped/UnofferedDescription=20 HandOverTest=20 ProjectStoreTest=330 ProjectStoreCloudTest=135 LoadDecoder=30 BatchScanTest=17 PostProcessingLinks=17
           Painting=17 SharedSettings=16 WindowShortcuts=15)
foreach(_part RANGE 1 23)
  list(APPEND _costs Part${_part}/OpenCLTwinPhotographs=30)
endforeach()

file(READ "${_json}" _list)
string(JSON _count LENGTH "${_list}" testsuites)
if(_count EQUAL 0)
  return()
endif()
# A suite whose cost above is more than _part_seconds runs as n processes (n = cost / _part_seconds, rounded up),
# so that none takes a minute on two cores: part k of n runs the suite's tests k, k + n, k + 2 n, ... in the
# suite's order, named one by one in its filter (not through GoogleTest's sharding variables, which the tests
# that start this binary again for one of their cases would pass on to that child).
set(_part_seconds 50)

math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  string(JSON _suite GET "${_list}" testsuites ${_i} name)
  set(_cost_of_suite "")
  foreach(_cost IN LISTS _costs)
    if(_cost MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL _suite)
      set(_cost_of_suite ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(_n 1)
  if(_cost_of_suite)
    math(EXPR _n "(${_cost_of_suite} + ${_part_seconds} - 1) / ${_part_seconds}")
  endif()
  string(JSON _tests LENGTH "${_list}" testsuites ${_i} testsuite)
  if(_n GREATER _tests)
    set(_n ${_tests})
  endif()
  if(_n LESS 2)
    add_test("${_suite}" "${TEST_EXECUTABLE}" "--gtest_filter=${_suite}.*")
    set(_names "${_suite}")
  else()
    math(EXPR _last_test "${_tests} - 1")
    foreach(_t RANGE ${_last_test})
      string(JSON _test GET "${_list}" testsuites ${_i} testsuite ${_t} name)
      math(EXPR _k "${_t} % ${_n}")
      list(APPEND _filter_${_k} "${_suite}.${_test}")
    endforeach()
    set(_names "")
    math(EXPR _last_part "${_n} - 1")
    foreach(_k RANGE ${_last_part})
      math(EXPR _shown "${_k} + 1")
      list(JOIN _filter_${_k} ":" _filter)
      unset(_filter_${_k})
      add_test("${_suite}/part${_shown}of${_n}" "${TEST_EXECUTABLE}" "--gtest_filter=${_filter}")
      list(APPEND _names "${_suite}/part${_shown}of${_n}")
    endforeach()
    if(_cost_of_suite)
      math(EXPR _cost_of_suite "(${_cost_of_suite} + ${_n} - 1) / ${_n}")
    endif()
  endif()
  foreach(_name IN LISTS _names)
    set_tests_properties("${_name}" PROPERTIES WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT ${TEST_TIMEOUT}
                                               FIXTURES_REQUIRED opencl_program_cache)
    if(_cost_of_suite)
      set_tests_properties("${_name}" PROPERTIES COST ${_cost_of_suite})
    endif()
  endforeach()
endforeach()
