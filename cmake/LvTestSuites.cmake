# lv_test_suites(program TIMEOUT seconds [ENVIRONMENT var=value...]): one ctest test for each
# test suite of a Google Test program, "<program>/<suite>", which runs the suite's tests in one
# process (--gtest_filter=<suite>.*). A test program under the sanitizers takes a second or more
# to start, which a test of its own for each of a thousand test cases paid each time. The suites
# are listed when ctest runs, from the program as built; TIMEOUT is per test case and adds up
# over the suite. `<program> --gtest_filter=...` runs single cases.
function(lv_test_suites program)
  cmake_parse_arguments(S "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake)
  file(GENERATE OUTPUT ${_file} CONTENT
"set(LV_SUITES_CMAKE [==[${CMAKE_COMMAND}]==])
set(LV_SUITES_PROGRAM [==[$<TARGET_FILE:${program}>]==])
set(LV_SUITES_NAME [==[${program}]==])
set(LV_SUITES_TIMEOUT ${S_TIMEOUT})
set(LV_SUITES_ENVIRONMENT [==[${S_ENVIRONMENT}]==])
set(LV_SUITES_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/LvTestSuitesAdd.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
endfunction()
