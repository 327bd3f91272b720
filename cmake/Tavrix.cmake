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

# tavrix_tests(NAME LIBS...): tests/*.cpp of the current folder as NAME_tests.
function(tavrix_tests name)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(_tests)
    add_executable(${name}_tests ${_tests})
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gtest_main resourceguard)
    tavrix_unity(${name}_tests)
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      DISCOVERY_TIMEOUT 60
      # Plain names: a parameter printed into a name brings blanks and
      # pointer bytes, and ctest then never matches the test's past cost.
      NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "TAVRIX_HEADLESS=1")
  endif()
endfunction()

# tavrix_fuzz(LIB NAME...): fuzz_NAME.cpp of the current folder, each feeding
# bytes to LIB. With TAVRIX_FUZZ and clang they become libFuzzer programs. In
# every build each entry point is also linked with a plain driver that replays
# the saved inputs under corpus/NAME/ as a test, so an input that once broke
# something keeps being tried.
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
    add_executable(fuzz_${_name}_replay ${_src} ${PROJECT_SOURCE_DIR}/cmake/FuzzReplay.cpp)
    target_link_libraries(fuzz_${_name}_replay PRIVATE ${lib})
    add_test(NAME fuzz_replay.${_name}
             COMMAND fuzz_${_name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${_name}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(fuzz_replay.${_name} PROPERTIES ENVIRONMENT "TAVRIX_HEADLESS=1")
    if(_libfuzzer)
      add_executable(fuzz_${_name} ${_src})
      target_link_libraries(fuzz_${_name} PRIVATE ${lib})
      target_compile_options(fuzz_${_name} PRIVATE -fsanitize=fuzzer)
      target_link_options(fuzz_${_name} PRIVATE -fsanitize=fuzzer)
    endif()
  endforeach()
endfunction()
