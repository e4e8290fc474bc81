# Writes a C++ source that carries files byte for byte, each under the name of the file without
# its last extension ("CURFILES.xml" is "CURFILES"). Run at build time:
#
#   cmake -DOUTPUT=<out.cpp> -DINPUTS=<file|file|...> -DHEADER=<include> -DNAMESPACE=<ns>
#         -DFUNCTION=<name> -P EmbedFiles.cmake
#
# The source defines `std::span<const EmbeddedFile> <ns>::<name>()` declared in HEADER, sorted by
# name. Each array ends in an extra zero byte that the size leaves out, so that an empty file
# still makes a valid array.

foreach(_var OUTPUT HEADER NAMESPACE FUNCTION)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "EmbedFiles.cmake: ${_var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" _inputs "${INPUTS}")
set(_entries)
foreach(_file IN LISTS _inputs)
  get_filename_component(_name "${_file}" NAME_WLE)
  list(APPEND _entries "${_name}|${_file}")
endforeach()
list(SORT _entries)

set(_arrays "")
set(_table "")
set(_i 0)
foreach(_entry IN LISTS _entries)
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _file)
  file(SIZE "${_file}" _size)
  file(READ "${_file}" _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  # Sixteen bytes a line keeps the generated file readable.
  string(REPEAT "0x..," 16 _line)
  string(REGEX REPLACE "(${_line})" "\\1\n    " _bytes "${_bytes}")
  string(APPEND _arrays "// ${_name}\nconst unsigned char kData${_i}[] = {\n    ${_bytes}0x00};\n\n")
  string(APPEND _table "    {\"${_name}\", kData${_i}, ${_size}},\n")
  math(EXPR _i "${_i} + 1")
endforeach()

if(_i EQUAL 0)
  set(_body "std::span<const EmbeddedFile> ${FUNCTION}() { return {}; }\n")
else()
  string(CONCAT _body "namespace {\n\n${_arrays}const EmbeddedFile kFiles[] = {\n${_table}};\n\n"
                      "}  // namespace\n\n"
                      "std::span<const EmbeddedFile> ${FUNCTION}() { return kFiles; }\n")
endif()

string(CONCAT _text "// Generated at build time by cmake/EmbedFiles.cmake: do not edit.\n\n"
                    "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\n${_body}\n"
                    "}  // namespace ${NAMESPACE}\n")

# Rewriting an unchanged source would rebuild its library for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${_text}")
