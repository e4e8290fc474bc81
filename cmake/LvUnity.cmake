# Unity builds: the sources of each target compiled in batches of LV_UNITY_BATCH_SIZE, one compiler
# run a batch, which reads the standard, Qt and Google Test headers once a batch instead of once a
# source.
#
# The batches are ours, not CMake's UNITY_BUILD: CMake 3.25 names the sources in its batches by
# absolute paths, which __FILE__ (in every test assertion) carries into the compiled text, so that
# a compiler cache could never serve a batch to a clone in another folder. These batches name their
# sources relative to themselves: two clones with the same build folder compile the same text.
#
# File-local helpers (anonymous namespaces, static functions) of one target meet in a batch, where
# two of one name clash or, worse, overload each other: they get names of their own
# (scripts/unity_clashes.py lists the shared ones). A source that cannot join a batch gets the
# source property SKIP_UNITY_BUILD_INCLUSION, with a comment why.
option(LV_UNITY "Compile each target's sources in batches (unity build)" ON)
set(LV_UNITY_BATCH_SIZE 16 CACHE STRING "Sources of one unity batch")

# lv_unity_batches(target): the target's own .cpp sources, in their order, in batches; each source
# of a batch stays in the target as a header (HEADER_FILE_ONLY), so that moc and editors still see
# it. Generated sources, and sources with compile properties of their own, stay out.
function(lv_unity_batches target)
  get_target_property(_type ${target} TYPE)
  if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_source_dir ${target} SOURCE_DIR)
  get_target_property(_binary_dir ${target} BINARY_DIR)
  set(_batchable)
  foreach(_s IN LISTS _sources)
    if(NOT _s MATCHES "\\.cpp$" OR _s MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH _s BASE_DIRECTORY ${_source_dir} NORMALIZE OUTPUT_VARIABLE _abs)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${_abs} NORMALIZE _in_build)
    get_source_file_property(_skip ${_abs} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(_in_build OR _skip)
      continue()
    endif()
    # A source with definitions or options of its own is compiled alone, with them: in a batch
    # they would be lost (as CMake's own unity builds do).
    foreach(_property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(_value ${_abs} TARGET_DIRECTORY ${target} ${_property})
      if(_value)
        set(_skip ON)
      endif()
    endforeach()
    if(_skip)
      continue()
    endif()
    list(APPEND _batchable ${_abs})
  endforeach()
  list(LENGTH _batchable _count)
  if(_count LESS 2)
    return()
  endif()
  set(_dir ${_binary_dir}/lv_unity/${target})
  math(EXPR _last "${_count} - 1")
  foreach(_start RANGE 0 ${_last} ${LV_UNITY_BATCH_SIZE})
    list(SUBLIST _batchable ${_start} ${LV_UNITY_BATCH_SIZE} _chunk)
    list(LENGTH _chunk _n)
    if(_n LESS 2)
      continue()  # one source alone is compiled as it is
    endif()
    set(_text "// Written by the build (cmake/LvUnity.cmake): one unity batch of ${target}.\n")
    foreach(_abs IN LISTS _chunk)
      file(RELATIVE_PATH _rel ${_dir} ${_abs})
      string(APPEND _text "#include \"${_rel}\"\n")
    endforeach()
    math(EXPR _index "${_start} / ${LV_UNITY_BATCH_SIZE}")
    set(_file ${_dir}/unity_${_index}.cpp)
    file(GENERATE OUTPUT ${_file} CONTENT "${_text}")
    set_source_files_properties(${_chunk} TARGET_DIRECTORY ${target}
                                PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${_file})
  endforeach()
endfunction()

# lv_unity_all(dir): batches for every target of the folder and of the folders below it.
function(lv_unity_all dir)
  if(NOT LV_UNITY)
    return()
  endif()
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    lv_unity_batches(${_t})
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    lv_unity_all(${_d})
  endforeach()
endfunction()
