# Precompiled headers: Qt's and the test frameworks' headers, with the standard headers they pull
# in, are parsed once per target instead of once per source; they are the larger part of what a
# form or a test compiles. The folders without Qt or tests gain too little from a header of
# standard headers alone to pay for its loading, and get none.
#
# A precompiled header is seen by every source of its target, so it hides an #include that a
# source forgot. Builds with LV_PCH=OFF (CI's Release pass) compile every source without one and
# catch that.

# The standard headers most sources include.
set(LV_PCH_STD
    <algorithm> <array> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <exception>
    <filesystem> <functional> <map> <memory> <optional> <set> <stdexcept> <string>
    <string_view> <system_error> <utility> <vector>)
# The Qt headers the form folders, the Qt layer and the window tests include most.
set(LV_PCH_QT
    <QApplication> <QCheckBox> <QComboBox> <QCoreApplication> <QDialog> <QDir> <QHBoxLayout>
    <QKeyEvent> <QLabel> <QLineEdit> <QPainter> <QPointer> <QPushButton> <QString> <QTimer>
    <QToolButton> <QVBoxLayout> <QWidget>)
set(LV_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# A target with fewer sources than this gains less from a header of its own than its
# precompilation costs.
set(LV_PCH_MIN_SOURCES 4)

function(lv_collect_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    lv_collect_targets(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# lv_precompile_headers(): called once after every folder is added. Each library and program of
# the tree with enough sources that links Qt Widgets or Google Test gets the standard headers with
# Qt's, Google Test's or both.
function(lv_precompile_headers)
  if(NOT LV_PCH)
    return()
  endif()
  lv_collect_targets(${PROJECT_SOURCE_DIR} _targets)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH _sources _count)
    if(_count LESS LV_PCH_MIN_SOURCES)
      continue()
    endif()
    get_target_property(_links ${_t} LINK_LIBRARIES)
    set(_headers)
    if("Qt6::Widgets" IN_LIST _links OR "Qt6::Test" IN_LIST _links)
      list(APPEND _headers ${LV_PCH_QT})
    endif()
    if("Qt6::Test" IN_LIST _links)
      list(APPEND _headers <QTest>)
    endif()
    if("GTest::gtest" IN_LIST _links)
      list(APPEND _headers ${LV_PCH_TEST})
    endif()
    if(NOT _headers)
      continue()
    endif()
    target_precompile_headers(${_t} PRIVATE ${LV_PCH_STD} ${_headers})
  endforeach()
endfunction()
