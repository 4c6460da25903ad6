# Generated script bindings. tools/bindgen/bindgen.py turns the table of a module
# (tools/bindgen/tables/<module>.json) into auto/<source>.h and one source per group of classes
# (auto/<source>.cpp, auto/<source>.part2/<source>.cpp, ...) under the build folder at build
# time; the sources join the given target and the header is included as "auto/<source>.h".
# Which files a table gives is asked of the generator when CMake configures; a change of any
# table configures again (so that a table that grows a group gets its new source).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(PELLUM_BINDGEN_DIR "${CMAKE_SOURCE_DIR}/tools/bindgen")
set(PELLUM_BINDGEN_OUT "${CMAKE_BINARY_DIR}/generated/js-bindings")
file(GLOB PELLUM_BINDGEN_TABLES CONFIGURE_DEPENDS "${PELLUM_BINDGEN_DIR}/tables/*.json")
set(PELLUM_BINDGEN_CODE
  "${PELLUM_BINDGEN_DIR}/bindgen.py" "${PELLUM_BINDGEN_DIR}/emit.py"
  "${PELLUM_BINDGEN_DIR}/kinds.py" "${PELLUM_BINDGEN_DIR}/table.py")

# pellum_bindgen(TARGET MODULE [TABLE PATH]): generate the bindings of MODULE (the table
# tools/bindgen/tables/MODULE.json, or PATH) into TARGET.
function(pellum_bindgen target module)
  cmake_parse_arguments(ARG "" "TABLE" "" ${ARGN})
  set(_table "${PELLUM_BINDGEN_DIR}/tables/${module}.json")
  if(ARG_TABLE)
    set(_table "${ARG_TABLE}")
  endif()
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${PELLUM_BINDGEN_DIR}/bindgen.py" --outputs "${_table}"
    OUTPUT_VARIABLE _listed
    ERROR_VARIABLE _error
    RESULT_VARIABLE _result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${_error}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_table}" ${PELLUM_BINDGEN_CODE})
  string(REPLACE "\n" ";" _listed "${_listed}")
  set(_out "${PELLUM_BINDGEN_OUT}/auto")
  set(_files "")
  foreach(_name IN LISTS _listed)
    list(APPEND _files "${_out}/${_name}")
  endforeach()
  add_custom_command(
    OUTPUT ${_files}
    COMMAND Python3::Interpreter "${PELLUM_BINDGEN_DIR}/bindgen.py" "${_table}" "${_out}"
    DEPENDS "${_table}" ${PELLUM_BINDGEN_TABLES} ${PELLUM_BINDGEN_CODE}
    COMMENT "Generating the ${module} script bindings"
    VERBATIM)
  target_sources(${target} PRIVATE ${_files})
  target_include_directories(${target} PUBLIC "${PELLUM_BINDGEN_OUT}")
endfunction()
