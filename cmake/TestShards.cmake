# Included by ctest (tavrix_test_runs) when a test program is newer than its
# list: lists the program's tests and writes the ctest file that runs them.
# The program runs whole in a few processes (shards of whole suites, about
# TEST_PER_SHARD tests each), and each test matching TEST_ALONE (GoogleTest
# filter patterns separated by ':') in a process of its own.
#
# Variables: TEST_TARGET, TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FILE,
# TEST_PER_SHARD, TEST_ALONE, TEST_LOCK (a RESOURCE_LOCK for every process),
# TEST_ENVIRONMENT (';'-joined with '|' in place of ';'), TEST_TIMEOUT and
# TEST_ALONE_TIMEOUT (seconds a shard and a process of its own may take: a
# hung process fails its entry by name).
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _rc TIMEOUT 120)
if(NOT _rc EQUAL 0)
  # Nothing is written: the listing runs as a failing test, and again at the
  # next ctest.
  file(WRITE "${TEST_FILE}.failed" "add_test([==[${TEST_TARGET}_LIST_FAILED]==] [==[${TEST_EXECUTABLE}]==] --gtest_list_tests)\n"
                                  "set_tests_properties([==[${TEST_TARGET}_LIST_FAILED]==] PROPERTIES TIMEOUT 120)\n")
  file(REMOVE "${TEST_FILE}")
  set(TEST_FILE "${TEST_FILE}.failed")
  return()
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
# Suites in the program's order, each with its tests that share processes.
set(_suites "")
set(_alone "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)")
    set(_suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${_suite}" _key)
    set(_tests_${_key} "")
    set(_whole_${_key} ON)
    list(APPEND _suites "${_suite}")
  elseif(_line MATCHES "^  ([^ #]+)")
    set(_name "${_suite}${CMAKE_MATCH_1}")
    set(_is_alone OFF)
    foreach(_re IN LISTS _alone_res)
      if(_name MATCHES "${_re}")
        set(_is_alone ON)
      endif()
    endforeach()
    # A disabled test runs only when a test starts it: never a process of its own.
    if(_name MATCHES "(^|\\.)DISABLED_")
      set(_is_alone OFF)
    endif()
    if(_is_alone)
      list(APPEND _alone "${_name}")
      set(_whole_${_key} OFF)
    else()
      list(APPEND _tests_${_key} "${_name}")
    endif()
  endif()
endforeach()

# Shards of whole suites (a suite's set-up runs once in its shard), each
# filled to at least TEST_PER_SHARD tests, named by a filter on the command
# line: the sharding variables of GoogleTest would pass on to the test
# programs that tests start themselves.
set(_shards "")
set(_filter "")
set(_count 0)
set(_shard_count 0)
foreach(_suite IN LISTS _suites)
  string(MAKE_C_IDENTIFIER "${_suite}" _key)
  list(LENGTH _tests_${_key} _n)
  if(_n EQUAL 0)
    continue()
  endif()
  if(_whole_${_key})
    set(_part "${_suite}*")
  else()
    list(JOIN _tests_${_key} ":" _part)
  endif()
  if(_filter)
    string(APPEND _filter ":${_part}")
  else()
    set(_filter "${_part}")
  endif()
  math(EXPR _count "${_count} + ${_n}")
  if(_count GREATER_EQUAL TEST_PER_SHARD)
    math(EXPR _shard_count "${_shard_count} + 1")
    set(_shard_${_shard_count} "${_filter}")
    set(_filter "")
    set(_count 0)
  endif()
endforeach()
if(_filter)
  math(EXPR _shard_count "${_shard_count} + 1")
  set(_shard_${_shard_count} "${_filter}")
endif()

string(REPLACE "|" ";" _env "${TEST_ENVIRONMENT}")
set(_props "")
if(TEST_LOCK)
  string(APPEND _props " RESOURCE_LOCK [==[${TEST_LOCK}]==]")
endif()

set(_out "# Written by TestShards.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
if(_shard_count GREATER 0)
  foreach(_i RANGE 1 ${_shard_count})
    set(_test "${TEST_TARGET}.${_i}of${_shard_count}")
    string(APPEND _out "add_test([==[${_test}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_shard_${_i}}]==])\n"
                       "set_tests_properties([==[${_test}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
                       " ENVIRONMENT [==[${_env}]==] TIMEOUT ${TEST_TIMEOUT}${_props})\n")
  endforeach()
endif()
foreach(_name IN LISTS _alone)
  set(_test "${TEST_TARGET}.${_name}")
  string(APPEND _out "add_test([==[${_test}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_name}]==])\n"
                     "set_tests_properties([==[${_test}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
                     " ENVIRONMENT [==[${_env}]==] TIMEOUT ${TEST_ALONE_TIMEOUT}${_props})\n")
endforeach()
file(WRITE "${TEST_FILE}" "${_out}")
