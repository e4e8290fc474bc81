# lv_split_sources(src tests [SUBFOLDERS_ONLY] [subfolder...]): the .cpp files of the current
# folder (unless SUBFOLDERS_ONLY) and of the named subfolders, tests (*_test.cpp) apart.
function(lv_split_sources out_src out_tests)
  cmake_parse_arguments(S "SUBFOLDERS_ONLY" "" "" ${ARGN})
  set(_globs)
  if(NOT S_SUBFOLDERS_ONLY)
    set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(_sub ${S_UNPARSED_ARGUMENTS})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.cpp)
  endforeach()
  file(GLOB _all CONFIGURE_DEPENDS ${_globs})
  set(_src)
  set(_tests)
  foreach(f ${_all})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    else()
      list(APPEND _src ${f})
    endif()
  endforeach()
  set(${out_src} ${_src} PARENT_SCOPE)
  set(${out_tests} ${_tests} PARENT_SCOPE)
endfunction()

# lv_folder_library(name PREFIX [SUBFOLDERS_ONLY] [FOLDERS ...] DEPS ...): the library of the
# current folder and of its subfolders named in FOLDERS (one library for a subsystem whose units
# are sorted into folders by their jobs), its tests joining the test program of PREFIX (LV or
# LV_UI: the properties <PREFIX>_TEST_SOURCES and <PREFIX>_TEST_LIBS). SUBFOLDERS_ONLY leaves the
# current folder's own sources out: the second library of a folder, such as the windows that sit
# in the forms/ of each job folder. A folder whose first sources are still to come gets an
# interface library.
function(lv_folder_library name prefix)
  cmake_parse_arguments(M "SUBFOLDERS_ONLY" "" "FOLDERS;DEPS" ${ARGN})
  set(_only)
  if(M_SUBFOLDERS_ONLY)
    set(_only SUBFOLDERS_ONLY)
  endif()
  lv_split_sources(_src _tests ${_only} ${M_FOLDERS})
  set_property(GLOBAL APPEND PROPERTY ${prefix}_TEST_SOURCES ${_tests})
  if(NOT _src)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY ${prefix}_TEST_LIBS ${name})
endfunction()

# lv_module(name DEPS ...): a static library from every .cpp of the folder that is not a
# test, and a test list (LV_TEST_SOURCES) that the folder's tests join.
function(lv_module name)
  lv_folder_library(${name} LV ${ARGN})
endfunction()

# lv_platform_test_program(): called once after every lv_module folder is added; one test
# program for all of them keeps the test build small.
function(lv_platform_test_program)
  get_property(_tests GLOBAL PROPERTY LV_TEST_SOURCES)
  get_property(_libs GLOBAL PROPERTY LV_TEST_LIBS)
  add_executable(lv_platform_tests ${_tests})
  target_link_libraries(lv_platform_tests PRIVATE ${_libs} GTest::gtest GTest::gmock GTest::gtest_main)
  get_property(_pairs GLOBAL PROPERTY LV_TEST_TARGET_PATHS)
  string(REPLACE "|" ";" _pairs "${_pairs}")
  lv_build_paths(lv_platform_tests ${_pairs})
  lv_test_suites(lv_platform_tests TIMEOUT 300)
endfunction()

# lv_test_definition(function target): the test program gets function() of
# platform/base/testing/build_paths.h, the path of target's file (helper programs and libraries the
# tests start or load), and is built after target.
function(lv_test_definition function target)
  set_property(GLOBAL APPEND PROPERTY LV_TEST_TARGET_PATHS "${function}|${target}")
endfunction()

# lv_build_paths(program [function target]...): one generated source of the program that defines
# the functions of platform/base/testing/build_paths.h it uses: sourceDir(), screenshotDir() and,
# for each pair, function() returning the path of target's file; the program is built after
# target. No other compile line of the program names a folder, so that a compiler cache that a
# clone in another folder filled (CCACHE_BASEDIR) serves every other source. The source stays out
# of unity batches, which it would otherwise make differ between folders.
function(lv_build_paths program)
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_build_paths.cpp)
  set(_body "const char* sourceDir() { return R\"lvpath(${PROJECT_SOURCE_DIR})lvpath\"; }\n")
  string(APPEND _body "const char* screenshotDir() {\n"
                      "    return R\"lvpath(${CMAKE_BINARY_DIR}/screenshots)lvpath\";\n}\n")
  set(_pairs ${ARGN})
  while(_pairs)
    list(POP_FRONT _pairs _function _target)
    string(APPEND _body "const char* ${_function}() {\n"
                        "    return R\"lvpath($<TARGET_FILE:${_target}>)lvpath\";\n}\n")
    add_dependencies(${program} ${_target})
  endwhile()
  file(GENERATE OUTPUT ${_file} CONTENT
"// Written by the build (lv_build_paths in cmake/LvModule.cmake): the folders of this clone.
#include \"platform/base/testing/build_paths.h\"

namespace lv::test {

${_body}
}  // namespace lv::test
")
  target_sources(${program} PRIVATE ${_file})
  set_source_files_properties(${_file} TARGET_DIRECTORY ${program}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
