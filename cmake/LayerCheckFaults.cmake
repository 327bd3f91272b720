# The layer check's own test: run as
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch folder> -P cmake/LayerCheckFaults.cmake
# it builds small trees that break the layers, each in a way the check must
# see (an include by name, by a relative path into a higher library's
# include/, into another folder's src/), and one that keeps them; it fails
# when the check's verdict differs.
cmake_minimum_required(VERSION 3.20)
set(_cases
  "core/src/a.cpp|#include \"gui/x.h\"|fault"
  "core/src/a.cpp|#include \"../../gui/include/gui/x.h\"|fault"
  "core/include/core/a.h|#include \"../../../gui/include/gui/x.h\"|fault"
  "core/src/a.cpp|#include \"../../gui/src/y.h\"|fault"
  "gui/src/a.cpp|#include \"../../core/include/core/z.h\"|sound"
  "core/src/a.cpp|#include \"../include/core/z.h\"|sound")
set(_failed "")
set(_i 0)
foreach(_case ${_cases})
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _file)
  list(GET _parts 1 _line)
  list(GET _parts 2 _expected)
  math(EXPR _i "${_i} + 1")
  set(_tree ${WORK_DIR}/layer-case-${_i})
  file(REMOVE_RECURSE ${_tree})
  file(WRITE ${_tree}/gui/include/gui/x.h "")
  file(WRITE ${_tree}/gui/src/y.h "")
  file(WRITE ${_tree}/core/include/core/z.h "")
  file(WRITE ${_tree}/${_file} "${_line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${_tree} -P ${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cmake
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    set(_got sound)
  else()
    set(_got fault)
  endif()
  if(NOT _got STREQUAL _expected)
    list(APPEND _failed "${_file} with ${_line}: ${_got}, expected ${_expected}")
  endif()
  file(REMOVE_RECURSE ${_tree})
endforeach()
if(_failed)
  list(JOIN _failed "\n  " _text)
  message(FATAL_ERROR "the layer check misjudged:\n  ${_text}")
endif()
message(STATUS "the layer check judged ${_i} trees right")
