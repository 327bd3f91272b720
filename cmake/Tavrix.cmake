# tavrix_unity(TARGET): with TAVRIX_UNITY the target's sources compile eight to
# a unit, which saves parsing the same headers over and over in a cold build.
function(tavrix_unity target)
  if(TAVRIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A test fixture in an anonymous namespace of a .cpp is fine; GCC only
    # warns because the .cpp is now included into the unit.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# tavrix_test_code(TARGET): a test or replay program's own code compiles
# unoptimized in every build. That code runs little, yet optimizing it took
# half of a cold build's compile time; the libraries it drives keep their
# build's optimization (-O1 sanitized, -O3 in Release), so the code a user
# runs is the code the tests run. In the sanitized build it keeps the
# address checks and drops the undefined-behaviour ones, which cost a third
# of its compile time; the libraries keep both.
function(tavrix_test_code target)
  target_compile_options(${target} PRIVATE -O0)
  if(SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# tavrix_test_pch(TARGET): the test programs share one precompiled header of
# GoogleTest and the standard headers most tests include, made once: parsing
# them took seconds in every test unit. The header is made by a target of its
# own, compiled as the test programs' code is, so that it fits them all.
option(TAVRIX_PCH "Test programs use a shared precompiled header" ON)
function(tavrix_test_pch target)
  # The header fits only unoptimized code: optimizing gcc 12 warns inside
  # standard headers taken from a precompiled header as it does not from the
  # headers themselves. clang's fuzz build keeps to plain includes: its
  # header would be clang's own.
  if(NOT TAVRIX_PCH OR TAVRIX_FUZZ)
    return()
  endif()
  if(NOT TARGET tavrix_test_pch)
    set(_src ${CMAKE_BINARY_DIR}/tavrix_test_pch.cpp)
    file(CONFIGURE OUTPUT ${_src} CONTENT "// Written by CMake: the owner of the test programs' precompiled header.\n")
    add_library(tavrix_test_pch OBJECT ${_src})
    # A test program's code is position-independent executable code.
    set_target_properties(tavrix_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(tavrix_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    target_link_libraries(tavrix_test_pch PRIVATE GTest::gtest)
    tavrix_test_code(tavrix_test_pch)
    target_precompile_headers(tavrix_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
      <memory> <set> <sstream> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM tavrix_test_pch)
endfunction()

# tavrix_library(NAME DEPS...): one static library per folder, sources from src/,
# public headers from include/, tests from tests/ into one GoogleTest program.
function(tavrix_library name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  tavrix_unity(${name})
  tavrix_tests(${name} ${name})
endfunction()

# tavrix_test_runs(TARGET [WORKING_DIRECTORY DIR] [PER_SHARD N] [ALONE PATTERN...]
#                  [LOCK NAME] [TIMEOUT S] [ALONE_TIMEOUT S]): registers a
# GoogleTest program with ctest.
# A process start under the sanitizers costs seconds, so the program runs
# whole, in shards of whole suites of about PER_SHARD tests (80 unless
# given); tests matching an ALONE filter pattern run one to a process. ctest
# reads which tests there are from the program when the program (or the
# script, or these settings) is newer than what it read last. LOCK keeps the program's
# processes from running at the same time. Every process has a time limit
# (TIMEOUT for a shard, ALONE_TIMEOUT for a test of its own, in seconds), a
# few times what it takes on a busy two-core machine, so that a hang fails
# its own entry by name instead of holding the run.
set(TAVRIX_TESTS_PER_SHARD 80 CACHE STRING "Tests a ctest process of a test program runs")
set(TAVRIX_TEST_TIMEOUT 900 CACHE STRING "Seconds a shard of a test program may take")
set(TAVRIX_TEST_ALONE_TIMEOUT 1500 CACHE STRING "Seconds a test running in a process of its own may take")
function(tavrix_test_runs target)
  cmake_parse_arguments(_r "" "WORKING_DIRECTORY;PER_SHARD;LOCK;TIMEOUT;ALONE_TIMEOUT" "ALONE" ${ARGN})
  if(NOT _r_TIMEOUT)
    set(_r_TIMEOUT ${TAVRIX_TEST_TIMEOUT})
  endif()
  if(NOT _r_ALONE_TIMEOUT)
    set(_r_ALONE_TIMEOUT ${TAVRIX_TEST_ALONE_TIMEOUT})
  endif()
  if(NOT _r_WORKING_DIRECTORY)
    set(_r_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()
  if(NOT _r_PER_SHARD)
    set(_r_PER_SHARD ${TAVRIX_TESTS_PER_SHARD})
  endif()
  list(JOIN _r_ALONE ":" _alone)
  set(_runs ${CMAKE_CURRENT_BINARY_DIR}/${target}_runs.cmake)
  set(_script ${PROJECT_SOURCE_DIR}/cmake/TestShards.cmake)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake CONTENT
"set(TEST_TARGET [==[${target}]==])
set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(TEST_WORKING_DIR [==[${_r_WORKING_DIRECTORY}]==])
set(TEST_FILE [==[${_runs}]==])
set(TEST_PER_SHARD ${_r_PER_SHARD})
set(TEST_ALONE [==[${_alone}]==])
set(TEST_LOCK [==[${_r_LOCK}]==])
set(TEST_TIMEOUT ${_r_TIMEOUT})
set(TEST_ALONE_TIMEOUT ${_r_ALONE_TIMEOUT})
set(TEST_ENVIRONMENT TAVRIX_HEADLESS=1)
if(NOT EXISTS \"\${TEST_EXECUTABLE}\")
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
else()
  if(NOT EXISTS \"\${TEST_FILE}\" OR \"\${TEST_EXECUTABLE}\" IS_NEWER_THAN \"\${TEST_FILE}\"
     OR [==[${_script}]==] IS_NEWER_THAN \"\${TEST_FILE}\" OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${TEST_FILE}\")
    include([==[${_script}]==])
  endif()
  include(\"\${TEST_FILE}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
endfunction()

# tavrix_tests(NAME LIBS...): tests/*.cpp of the current folder as NAME_tests;
# tests matching a pattern in TAVRIX_TESTS_ALONE run in processes of their own.
function(tavrix_tests name)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(_tests)
    add_executable(${name}_tests ${_tests})
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest testmain resourceguard)
    tavrix_unity(${name}_tests)
    tavrix_test_code(${name}_tests)
    tavrix_test_pch(${name}_tests)
    tavrix_test_runs(${name}_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin ALONE ${TAVRIX_TESTS_ALONE})
  endif()
endfunction()

# tavrix_fuzz(LIB NAME...): fuzz_NAME.cpp of the current folder, each feeding
# bytes to LIB. With TAVRIX_FUZZ and clang they become libFuzzer programs. In
# every build the saved inputs under corpus/NAME/ are replayed as a test, so
# an input that once broke something keeps being tried: the entry points of
# a folder (objects fuzz_NAME_replay, their entry renamed) are linked into
# one replay program with a plain driver, run once as one test.
function(tavrix_fuzz lib)
  set(_libfuzzer OFF)
  if(TAVRIX_FUZZ)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      set(_libfuzzer ON)
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    else()
      message(WARNING "TAVRIX_FUZZ needs clang; only the replay drivers are built")
    endif()
  endif()
  foreach(_name ${ARGN})
    set(_src ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${_name}.cpp)
    add_library(fuzz_${_name}_replay OBJECT ${_src})
    target_compile_definitions(fuzz_${_name}_replay PRIVATE LLVMFuzzerTestOneInput=TavrixFuzzReplay_${_name})
    target_link_libraries(fuzz_${_name}_replay PUBLIC ${lib})
    # Like the tests, a fuzz target may reach its library's own headers.
    target_include_directories(fuzz_${_name}_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
    tavrix_test_code(fuzz_${_name}_replay)
    set_property(DIRECTORY APPEND PROPERTY TAVRIX_FUZZ_REPLAYS ${_name})
    if(_libfuzzer)
      add_executable(fuzz_${_name} ${_src})
      target_link_libraries(fuzz_${_name} PRIVATE ${lib})
      target_include_directories(fuzz_${_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
      target_compile_options(fuzz_${_name} PRIVATE -fsanitize=fuzzer)
      target_link_options(fuzz_${_name} PRIVATE -fsanitize=fuzzer)
    endif()
  endforeach()
  get_property(_deferred DIRECTORY PROPERTY TAVRIX_FUZZ_DEFERRED)
  if(NOT _deferred)
    set_property(DIRECTORY PROPERTY TAVRIX_FUZZ_DEFERRED ON)
    # At the folder's end, once its CMakeLists has added to the objects.
    cmake_language(DEFER CALL tavrix_fuzz_replays)
  endif()
endfunction()

# The replay program of the current folder's fuzz entry points and its test.
function(tavrix_fuzz_replays)
  get_property(_names DIRECTORY PROPERTY TAVRIX_FUZZ_REPLAYS)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/?fuzz$" "" _folder "${_folder}")
  string(REPLACE "/" "_" _folder "${_folder}")
  set(_table "// Written by CMake: the fuzz entry points of ${_folder}.\n#include <cstddef>\n#include <cstdint>\n\n")
  set(_rows "")
  set(_args "")
  foreach(_name ${_names})
    string(APPEND _table "extern \"C\" int TavrixFuzzReplay_${_name}(const uint8_t*, size_t);\n")
    string(APPEND _rows "    {\"${_name}\", TavrixFuzzReplay_${_name}},\n")
    list(APPEND _args "${_name}=${CMAKE_CURRENT_SOURCE_DIR}/corpus/${_name}")
  endforeach()
  string(APPEND _table "\nstruct FuzzEntry {\n    const char* name;\n    int (*run)(const uint8_t*, size_t);\n};\n"
                       "extern const FuzzEntry kFuzzEntries[] = {\n${_rows}    {nullptr, nullptr}};\n")
  set(_table_file ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay_entries.cpp)
  file(CONFIGURE OUTPUT ${_table_file} CONTENT "${_table}")
  # The driver is the same in every folder: compiled once for all of them.
  if(NOT TARGET fuzz_replay_driver)
    add_library(fuzz_replay_driver OBJECT ${PROJECT_SOURCE_DIR}/cmake/FuzzReplay.cpp)
    tavrix_test_code(fuzz_replay_driver)
  endif()
  set(_program fuzz_replay_${_folder})
  add_executable(${_program} ${_table_file})
  tavrix_test_code(${_program})
  target_link_libraries(${_program} PRIVATE fuzz_replay_driver)
  foreach(_name ${_names})
    target_link_libraries(${_program} PRIVATE fuzz_${_name}_replay)
  endforeach()
  add_test(NAME fuzz_replay.${_folder} COMMAND ${_program} ${_args} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(fuzz_replay.${_folder} PROPERTIES ENVIRONMENT "TAVRIX_HEADLESS=1" TIMEOUT ${TAVRIX_TEST_TIMEOUT})
endfunction()
