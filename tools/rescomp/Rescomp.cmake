# tavrix_resources(TARGET SCRIPTS script... [SYMBOL name] [DEPENDS file...])
# Compiles the resource scripts (paths relative to the current source folder)
# with rescomp and adds the generated directory source to TARGET. DEPENDS
# names the files the scripts read (bitmaps, icons, data), so that a change
# recompiles them.
function(tavrix_resources target)
  cmake_parse_arguments(R "" "SYMBOL" "SCRIPTS;DEPENDS" ${ARGN})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(_symbol)
  if(R_SYMBOL)
    set(_symbol --symbol ${R_SYMBOL})
  endif()
  list(TRANSFORM R_SCRIPTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM R_DEPENDS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_custom_command(OUTPUT ${_out}
    COMMAND rescomp ${_symbol} -o ${_out} ${R_SCRIPTS}
    DEPENDS rescomp ${R_SCRIPTS} ${R_DEPENDS}
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../platform/include)
endfunction()
