# The layer check: run as a test with
#   cmake -DSOURCE_DIR=<tree> -P cmake/LayerCheck.cmake
# it fails when
# - a library's sources or public headers include a header of a library that
#   its row of the architecture's table may not use (a library uses those
#   before it in the order below, narrowed where its row names fewer), or a
#   test helper;
# - any file of the tree includes a file of another folder's src/, or a
#   CMake file puts another folder's src/ on an include path.
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# folder|include directory name|libraries it may use, comma-separated ("*"
# all before it; otherwise these and what they may use). The order is the subsystems' order
# of the build: a library may use only those before it.
set(_layers
  "platform|platform|"
  # The language library links nothing of ours; core binds it through the
  # exports' declarations in its include/.
  "language|language|platform"
  "core|core|platform,language"
  "database|database|core"
  "docmodel|docmodel|database,core"
  "search|search|docmodel"
  "gui|gui|database,core"
  "search/ui|searchui|search,gui"
  "viewer|viewer|*"
  "screentables|screentables|*"
  "shell|shell|*"
  "docwindows|docwindows|*"
  "searchcards|searchcards|*"
  "docwindows/user|userfolders|*"
  "script|script|search"  # free of windows
  "script/ui|scriptui|*"
  "scriptlib|scriptlib|*"
  "sql|sql|*"
  "output|output|*"
  "autolink/corpus|linkcorpus|*"
  "autolink|autolink|*"
  "admin|admin|*")
# Folders that are no library of the table: the program (app/, the top) may
# use everything and no library may use it; the test helpers are for tests
# only.
set(_not_libraries "app" "testsupport")
file(GLOB _program_headers RELATIVE ${SOURCE_DIR}/app ${SOURCE_DIR}/app/*.h)

# Each library's allowed names, in order.
set(_names "")
set(_folders "")
foreach(_row ${_layers})
  string(REGEX REPLACE "^([^|]*)\\|([^|]*)\\|(.*)$" "\\1" _folder "${_row}")
  string(REGEX REPLACE "^([^|]*)\\|([^|]*)\\|(.*)$" "\\2" _name "${_row}")
  string(REGEX REPLACE "^([^|]*)\\|([^|]*)\\|(.*)$" "\\3" _uses "${_row}")
  string(REPLACE "," ";" _uses "${_uses}")
  if(_uses STREQUAL "*")
    set(_allowed ${_names})
  else()
    set(_allowed "")
    foreach(_used ${_uses})
      if(NOT _used IN_LIST _names)
        message(FATAL_ERROR "layer table: ${_name} uses ${_used}, which does not come before it")
      endif()
      list(APPEND _allowed ${_used} ${_allowed_${_used}})
    endforeach()
    list(APPEND _allowed platform)  # the OS layer is under everything
    list(REMOVE_DUPLICATES _allowed)
  endif()
  set(_allowed_${_name} ${_allowed})
  set(_folder_${_name} ${_folder})
  list(APPEND _names ${_name})
  list(APPEND _folders ${_folder})
endforeach()
list(APPEND _folders ${_not_libraries})
list(APPEND _names testsupport)
foreach(_n ${_names})
  if(DEFINED _folder_${_n})
    set(_name_of_${_folder_${_n}} ${_n})
  endif()
endforeach()
set(_name_of_testsupport testsupport)

# The folder owning a path relative to the tree: the longest folder prefix.
function(_owner path out)
  set(_best "")
  foreach(_f ${_folders})
    string(LENGTH "${_f}" _len)
    string(LENGTH "${_best}" _blen)
    if(path MATCHES "^${_f}/" AND _len GREATER _blen)
      set(_best ${_f})
    endif()
  endforeach()
  set(${out} "${_best}" PARENT_SCOPE)
endfunction()

# Whether a file (or folder) at path may reach into <folder>/src: only from
# inside folder, and not from a library folder nested in it.
function(_may_reach path folder out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT "${path}/" MATCHES "^${folder}/")
    return()
  endif()
  _owner("${path}/" _o)
  string(LENGTH "${_o}" _olen)
  string(LENGTH "${folder}" _flen)
  if(_olen GREATER _flen)
    return()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

set(_faults "")
file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
     ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.cc ${SOURCE_DIR}/*.c)
list(FILTER _files EXCLUDE REGEX "^(build[^/]*|\\.[^/]*)/")
foreach(_file ${_files})
  file(STRINGS ${SOURCE_DIR}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  if(NOT _includes)
    continue()
  endif()
  _owner(${_file} _here)
  # Only a library's own code is held to its row; tests, fuzz targets and
  # nested folders are not the library.
  set(_library "")
  if(_here AND NOT _here IN_LIST _not_libraries AND _file MATCHES "^${_here}/(src|include)/")
    foreach(_n ${_names})
      if(_folder_${_n} STREQUAL _here)
        set(_library ${_n})
      endif()
    endforeach()
  endif()
  get_filename_component(_dir ${SOURCE_DIR}/${_file} DIRECTORY)
  foreach(_line ${_includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _inc "${_line}")
    # Into another folder's src/: by a relative path, or by a path from the
    # tree's top.
    set(_target "")
    if(EXISTS ${_dir}/${_inc})
      get_filename_component(_target ${_dir}/${_inc} REALPATH)
      file(RELATIVE_PATH _target ${SOURCE_DIR} ${_target})
    elseif(EXISTS ${SOURCE_DIR}/${_inc})
      set(_target ${_inc})
    endif()
    if(_target MATCHES "^(.*)/src/")
      set(_there ${CMAKE_MATCH_1})
      _may_reach(${_file} ${_there} _ok)
      if(NOT _ok)
        list(APPEND _faults "${_file}: includes ${_inc}, inside ${_there}/src")
      endif()
    endif()
    # The program's own headers: a library is composed by it, never the
    # other way round.
    if(_library AND _inc IN_LIST _program_headers)
      list(APPEND _faults "${_file}: ${_library} includes ${_inc}, a header of the program (app/)")
    endif()
    # A header of a library the row does not allow: by its include name, or
    # by a relative path into the library's folder.
    set(_used "")
    if(_library AND _inc MATCHES "^([A-Za-z0-9_]+)/")
      set(_used ${CMAKE_MATCH_1})
    endif()
    if(_library AND _target AND NOT _target MATCHES "^\\.\\./")
      _owner(${_target} _there)
      if(_there AND DEFINED _name_of_${_there})
        set(_used ${_name_of_${_there}})
      endif()
    endif()
    if(_used AND _used IN_LIST _names AND NOT _used STREQUAL _library AND NOT _used IN_LIST _allowed_${_library})
      list(APPEND _faults "${_file}: ${_library} includes ${_inc}, and may not use ${_used}")
    endif()
  endforeach()
endforeach()

# Include paths that reach into another folder's src/.
file(GLOB_RECURSE _cmake_files RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
     ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/*.cmake)
list(FILTER _cmake_files EXCLUDE REGEX "^(build[^/]*|\\.[^/]*)/")
foreach(_file ${_cmake_files})
  file(READ ${SOURCE_DIR}/${_file} _text)
  get_filename_component(_dir ${_file} DIRECTORY)
  string(REGEX MATCHALL "include_directories\\([^)]*\\)" _calls "${_text}")
  foreach(_call ${_calls})
    string(REGEX MATCHALL "\\$\\{(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR|CMAKE_CURRENT_SOURCE_DIR|CMAKE_CURRENT_LIST_DIR)\\}(/[^ \t\r\n)]*)?/src"
           _paths "${_call}")
    foreach(_path ${_paths})
      string(REGEX REPLACE "^\\$\\{PROJECT_SOURCE_DIR\\}/|^\\$\\{CMAKE_SOURCE_DIR\\}/" "" _rel "${_path}")
      string(REGEX REPLACE "^\\$\\{CMAKE_CURRENT_SOURCE_DIR\\}|^\\$\\{CMAKE_CURRENT_LIST_DIR\\}" "${_dir}" _rel "${_rel}")
      get_filename_component(_abs ${SOURCE_DIR}/${_rel} ABSOLUTE)
      file(RELATIVE_PATH _rel ${SOURCE_DIR} ${_abs})
      string(REGEX REPLACE "/?src$" "" _there "${_rel}")
      # The build's own functions add the calling folder's src/, and to a
      # fuzz folder its library's.
      if(_dir STREQUAL "cmake" AND _path MATCHES "^\\$\\{CMAKE_CURRENT_SOURCE_DIR\\}(/\\.\\.)?/src$")
        continue()
      endif()
      _may_reach("${_dir}" "${_there}" _ok)
      if(NOT _ok)
        list(APPEND _faults "${_file}: puts ${_rel} on an include path")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH _files _count)
if(_faults)
  list(LENGTH _faults _n)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "${_n} layer faults in ${_count} files:\n  ${_text}")
endif()
message(STATUS "layers hold in ${_count} files")
