# Folders of the subsystems (logic and forms) and Qt helpers, and their one test program.
#
# lv_ui_module(name [LOGIC] [SUBFOLDERS_ONLY] [FOLDERS ...] DEPS ...): a static library from every
# .cpp of the folder (unless SUBFOLDERS_ONLY) and of the subfolders named in FOLDERS that is not a
# test, built with moc unless LOGIC (a logic folder, no Qt); the folders' *_test.cpp join
# LV_UI_TEST_SOURCES, the test program of the Qt layers and of everything built on them.
function(lv_ui_module name)
  cmake_parse_arguments(M "LOGIC;SUBFOLDERS_ONLY" "" "FOLDERS;DEPS" ${ARGN})
  set(_only)
  if(M_SUBFOLDERS_ONLY)
    set(_only SUBFOLDERS_ONLY)
  endif()
  lv_folder_library(${name} LV_UI ${_only} FOLDERS ${M_FOLDERS} DEPS ${M_DEPS})
  get_target_property(_type ${name} TYPE)
  if(NOT M_LOGIC AND _type STREQUAL "STATIC_LIBRARY")
    # moc looks for Q_OBJECT in the headers beside the sources, in every folder of the library.
    set(_globs)
    if(NOT M_SUBFOLDERS_ONLY)
      set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    foreach(_sub ${M_FOLDERS})
      list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.h)
    endforeach()
    file(GLOB _headers CONFIGURE_DEPENDS ${_globs})
    target_sources(${name} PRIVATE ${_headers})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# lv_ui_test_program(): called once after every such folder is added. The tests run offscreen;
# LSan ignores what Qt's third-party libraries keep for the whole process (testing/lsan.supp).
function(lv_ui_test_program)
  get_property(_tests GLOBAL PROPERTY LV_UI_TEST_SOURCES)
  get_property(_libs GLOBAL PROPERTY LV_UI_TEST_LIBS)
  add_executable(lv_ui_tests ${_tests} ${PROJECT_SOURCE_DIR}/platform/ui/testing/ui_tests_main.cpp)
  set_target_properties(lv_ui_tests PROPERTIES AUTOMOC ON)
  target_link_libraries(lv_ui_tests PRIVATE ${_libs} Qt6::Test GTest::gtest GTest::gmock)
  set(_env
    QT_QPA_PLATFORM=offscreen
    LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/ui/testing/lsan.supp)
  get_property(_pairs GLOBAL PROPERTY LV_UI_TEST_TARGET_PATHS)
  string(REPLACE "|" ";" _pairs "${_pairs}")
  lv_build_paths(lv_ui_tests ${_pairs})
  lv_test_suites(lv_ui_tests TIMEOUT 300 ENVIRONMENT ${_env})
endfunction()

# lv_ui_test_definition(function target): lv_ui_tests gets function() of
# platform/base/testing/build_paths.h, the path of target's file, and is built after target
# (helper programs and libraries the tests start or load).
function(lv_ui_test_definition function target)
  set_property(GLOBAL APPEND PROPERTY LV_UI_TEST_TARGET_PATHS "${function}|${target}")
endfunction()
