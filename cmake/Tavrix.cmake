# tavrix_library(NAME DEPS...): one static library per folder, sources from src/,
# public headers from include/, tests from tests/ into one GoogleTest program.
function(tavrix_library name)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  tavrix_tests(${name} ${name})
endfunction()

# tavrix_tests(NAME LIBS...): tests/*.cpp of the current folder as NAME_tests.
function(tavrix_tests name)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(_tests)
    add_executable(${name}_tests ${_tests})
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "TAVRIX_HEADLESS=1")
  endif()
endfunction()
