# Generated script bindings. tools/bindgen/bindgen.py turns the table of a module
# (tools/bindgen/tables/<module>.json) into auto/jsb_<module>_auto.h/.cpp under the build
# folder at build time; the sources join the given target and the headers are included as
# "auto/jsb_<module>_auto.h".
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(PELLUM_BINDGEN_DIR "${CMAKE_SOURCE_DIR}/tools/bindgen")
set(PELLUM_BINDGEN_OUT "${CMAKE_BINARY_DIR}/generated/js-bindings")

# pellum_bindgen(TARGET MODULE [SOURCE STEM]): generate the bindings of MODULE into TARGET.
# STEM is the table's "source" when it is not jsb_<module>_auto.
function(pellum_bindgen target module)
  cmake_parse_arguments(ARG "" "SOURCE" "" ${ARGN})
  set(_stem "jsb_${module}_auto")
  if(ARG_SOURCE)
    set(_stem "${ARG_SOURCE}")
  endif()
  set(_table "${PELLUM_BINDGEN_DIR}/tables/${module}.json")
  set(_out "${PELLUM_BINDGEN_OUT}/auto")
  set(_header "${_out}/${_stem}.h")
  set(_source "${_out}/${_stem}.cpp")
  add_custom_command(
    OUTPUT "${_header}" "${_source}"
    COMMAND Python3::Interpreter "${PELLUM_BINDGEN_DIR}/bindgen.py" "${_table}" "${_out}"
    DEPENDS "${_table}" "${PELLUM_BINDGEN_DIR}/bindgen.py"
    COMMENT "Generating the ${module} script bindings"
    VERBATIM)
  target_sources(${target} PRIVATE "${_header}" "${_source}")
  target_include_directories(${target} PUBLIC "${PELLUM_BINDGEN_OUT}")
endfunction()
