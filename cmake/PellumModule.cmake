# pellum_module(NAME DIR DEPS ...): one static library over every source file below DIR.
# New files in a module's folder join it without editing this file.
function(pellum_module name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.c")
  if(NOT _sources)
    # A module that has no code yet still gives a library, so that targets can depend on it.
    set(_sources "${CMAKE_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/pellum" "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(${name} PUBLIC
    PELLUM_SCRIPT_KEY="${PELLUM_SCRIPT_KEY}"
    PELLUM_CRASH_REPORT_APP_ID="${PELLUM_CRASH_REPORT_APP_ID}"
    PELLUM_PMZ_KEY=${PELLUM_PMZ_KEY})
endfunction()

# pellum_test(NAME DIR DEPS ... [TIMEOUT SECONDS]): one GoogleTest program over every test source
# below DIR, each test with that time-out (120 s by default).
function(pellum_test name dir)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  # Programs that the tests start live in a programs/ folder and are built on their own.
  list(FILTER _sources EXCLUDE REGEX "/programs/")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PELLUM_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/${dir}/fixtures"
    PELLUM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Listing the tests of a sanitizer build on a busy machine takes longer than CMake's default
  # five seconds, and one listing that times out stops every test of the run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
