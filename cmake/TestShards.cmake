# Run after a test program links (cmake -P): lists its tests and writes the
# ctest file that runs them. The program runs whole in a few processes
# (shards of about TEST_PER_SHARD tests, through GoogleTest's sharding
# variables), and each test matching TEST_ALONE (GoogleTest filter patterns
# separated by ':') in a process of its own.
#
# Variables: TEST_TARGET, TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FILE,
# TEST_PER_SHARD, TEST_ALONE, TEST_LOCK (a RESOURCE_LOCK for every process),
# TEST_ENVIRONMENT (';'-joined with '|' in place of ';').
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _rc TIMEOUT 120)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_rc}):\n${_listing}\n${_errors}")
endif()

# Filter patterns as regular expressions.
set(_alone_res "")
if(TEST_ALONE)
  string(REPLACE ":" ";" _patterns "${TEST_ALONE}")
  foreach(_p IN LISTS _patterns)
    string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" _re "${_p}")
    string(REPLACE "*" ".*" _re "${_re}")
    string(REPLACE "?" "." _re "${_re}")
    list(APPEND _alone_res "^${_re}$")
  endforeach()
endif()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suite "")
set(_count 0)
set(_alone "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)")
    set(_suite "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  ([^ #]+)")
    set(_name "${_suite}${CMAKE_MATCH_1}")
    set(_is_alone OFF)
    foreach(_re IN LISTS _alone_res)
      if(_name MATCHES "${_re}")
        set(_is_alone ON)
      endif()
    endforeach()
    if(_is_alone)
      list(APPEND _alone "${_name}")
    else()
      math(EXPR _count "${_count} + 1")
    endif()
  endif()
endforeach()

string(REPLACE "|" ";" _env "${TEST_ENVIRONMENT}")
set(_props "")
if(TEST_LOCK)
  string(APPEND _props " RESOURCE_LOCK [==[${TEST_LOCK}]==]")
endif()

set(_out "# Written by TestShards.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
if(_count GREATER 0)
  math(EXPR _shards "(${_count} + ${TEST_PER_SHARD} - 1) / ${TEST_PER_SHARD}")
  set(_filter "")
  if(_alone)
    list(JOIN _alone ":" _filter)
    set(_filter "--gtest_filter=-${_filter}")
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_test "${TEST_TARGET}.${_n}of${_shards}")
    set(_e ${_env} "GTEST_TOTAL_SHARDS=${_shards}" "GTEST_SHARD_INDEX=${_i}")
    string(APPEND _out "add_test([==[${_test}]==] [==[${TEST_EXECUTABLE}]==] ${_filter})\n"
                       "set_tests_properties([==[${_test}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
                       " ENVIRONMENT [==[${_e}]==]${_props})\n")
  endforeach()
endif()
foreach(_name IN LISTS _alone)
  set(_test "${TEST_TARGET}.${_name}")
  string(APPEND _out "add_test([==[${_test}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_name}]==])\n"
                     "set_tests_properties([==[${_test}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
                     " ENVIRONMENT [==[${_env}]==]${_props})\n")
endforeach()
file(WRITE "${TEST_FILE}" "${_out}")
