# Included by ctest (cmake/LvTestSuites.cmake): lists the suites of LV_SUITES_PROGRAM and adds a
# test for each. A program that is missing or cannot list its tests becomes one failing test, so
# that a broken build never passes as "no tests".

if(NOT EXISTS "${LV_SUITES_PROGRAM}")
  add_test("${LV_SUITES_NAME}_NOT_BUILT" "${LV_SUITES_PROGRAM}")
  return()
endif()

execute_process(
  COMMAND "${LV_SUITES_CMAKE}" -E env ${LV_SUITES_ENVIRONMENT}
          "${LV_SUITES_PROGRAM}" --gtest_list_tests --gtest_also_run_disabled_tests
  WORKING_DIRECTORY "${LV_SUITES_WORKING_DIRECTORY}"
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _errors
  TIMEOUT 120)
if(NOT _result EQUAL 0)
  add_test("${LV_SUITES_NAME}_LIST_FAILED" "${LV_SUITES_CMAKE}" -E false)
  message(WARNING "${LV_SUITES_PROGRAM} --gtest_list_tests failed (${_result}):\n${_errors}")
  return()
endif()

# Suites are the lines without indentation ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
# their cases the indented lines under them.
string(REPLACE ";" "\\;" _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suite "")
set(_suites)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
    set(_count_${_suite} 0)
  elseif(_suite AND _line MATCHES "^  [^ ]")
    math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
  endif()
endforeach()

foreach(_suite IN LISTS _suites)
  set(_name "${LV_SUITES_NAME}/${_suite}")
  math(EXPR _timeout "${LV_SUITES_TIMEOUT} * ${_count_${_suite}}")
  add_test("${_name}" "${LV_SUITES_PROGRAM}" "--gtest_filter=${_suite}.*"
           --gtest_also_run_disabled_tests)
  set_tests_properties("${_name}" PROPERTIES
    WORKING_DIRECTORY "${LV_SUITES_WORKING_DIRECTORY}"
    TIMEOUT ${_timeout}
    ENVIRONMENT "${LV_SUITES_ENVIRONMENT}")
endforeach()
