# The installer's floors (BRISOL_FLOORS, from the ground up), each a static
# library brisol_<floor> of the sources in its folder. A floor compiles
# against its view, a folder in the build tree holding links to its own
# source folder, the floors below and the SDK contract headers; with
# generated/ that is its whole include path, so an include that reaches a
# floor above finds nothing.

set(BRISOL_FLOOR_VIEWS ${CMAKE_BINARY_DIR}/floors)

# brisol_floor_includes(<target> <floor>): compiles target with the include
# path of floor.
function(brisol_floor_includes target floor)
  target_include_directories(${target} PRIVATE ${BRISOL_FLOOR_VIEWS}/${floor} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# The view of a floor: links to the folders seen, made afresh.
function(_brisol_floor_view floor seen)
  set(_view ${BRISOL_FLOOR_VIEWS}/${floor})
  file(GLOB _old LIST_DIRECTORIES true ${_view}/*)
  foreach(_entry ${_old})
    if(IS_SYMLINK ${_entry})
      file(REMOVE ${_entry})
    else()
      # the contract header's folder, which holds only a link
      file(REMOVE_RECURSE ${_entry})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${_view})
  foreach(_folder ${seen})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${_folder} ${_view}/${_folder} SYMBOLIC)
  endforeach()
  foreach(_header ${BRISOL_SDK_CONTRACT_HEADERS})
    get_filename_component(_contract_folder ${_header} DIRECTORY)
    # A view that sees the whole folder has the header already.
    if(NOT _contract_folder IN_LIST seen)
      file(MAKE_DIRECTORY ${_view}/${_contract_folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${_header} ${_view}/${_header} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# brisol_component_includes(<target> <name> <folders>): target compiles
# against a view of only those folders (and generated/), as a floor does:
# for a component beside the floors that links some of their pieces.
function(brisol_component_includes target name folders)
  _brisol_floor_view(${name} "${folders}")
  target_include_directories(${target} PUBLIC ${BRISOL_FLOOR_VIEWS}/${name} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# brisol_floors(): the libraries, from BRISOL_PORTABLE_SOURCES and
# BRISOL_WIN32_SOURCES (paths relative to the root, each under a floor's
# folder), compiled with BRISOL_FLOOR_COMPILE_OPTIONS.
function(brisol_floors)
  set(_unplaced ${BRISOL_PORTABLE_SOURCES} ${BRISOL_WIN32_SOURCES})
  set(_below)
  foreach(_floor ${BRISOL_FLOORS})
    set(_own ${_unplaced})
    list(FILTER _own INCLUDE REGEX "^${_floor}/")
    if(_own)
      list(REMOVE_ITEM _unplaced ${_own})
    endif()
    # A relative include would leave the folder past the view.
    foreach(_source ${_own})
      file(STRINGS ${CMAKE_SOURCE_DIR}/${_source} _dotted REGEX "^#include \"\\.\\./")
      if(_dotted)
        message(FATAL_ERROR "${_source}: an include leaves its folder: ${_dotted}")
      endif()
    endforeach()
    _brisol_floor_view(${_floor} "${_below};${_floor}")
    add_library(brisol_${_floor} STATIC ${_own})
    brisol_floor_includes(brisol_${_floor} ${_floor})
    target_compile_options(brisol_${_floor} PRIVATE ${BRISOL_FLOOR_COMPILE_OPTIONS})
    if(_below)
      list(GET _below -1 _next)
      target_link_libraries(brisol_${_floor} PUBLIC brisol_${_next})
    endif()
    list(APPEND _below ${_floor})
  endforeach()
  if(_unplaced)
    message(FATAL_ERROR "Sources on no floor: ${_unplaced}")
  endif()
endfunction()

# _brisol_floor_probe(<test> <floor> <header> <options>...): a test that
# runs the compiler with the include path of floor (read from its library)
# on a file that includes header.
function(_brisol_floor_probe test floor header)
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" _name ${test})
  set(_probe ${BRISOL_FLOOR_VIEWS}/probes/${_name}.cpp)
  file(WRITE ${_probe} "#include \"${header}\"\n")
  add_test(NAME ${test}
    COMMAND ${CMAKE_CXX_COMPILER} ${ARGN}
      "-I$<JOIN:$<TARGET_PROPERTY:brisol_${floor},INCLUDE_DIRECTORIES>,;-I>" ${_probe}
    COMMAND_EXPAND_LISTS)
endfunction()

function(_brisol_floor_name floor out)
  string(SUBSTRING ${floor} 0 1 _initial)
  string(TOUPPER ${_initial} _initial)
  string(SUBSTRING ${floor} 1 -1 _rest)
  set(${out} ${_initial}${_rest} PARENT_SCOPE)
endfunction()

# brisol_floor_checks(): for every floor, a test that its include path
# finds a header of its own (its dependencies listed, missing ones allowed:
# they are another test's matter), and for every floor above it a test that
# preprocessing an include of a header of that floor fails because the
# header is not found.
function(brisol_floor_checks)
  file(MAKE_DIRECTORY ${BRISOL_FLOOR_VIEWS}/probes)
  set(_below)
  foreach(_above ${BRISOL_FLOORS})
    file(GLOB _headers RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${_above}/*.h)
    list(SORT _headers)
    list(GET _headers 0 _header)
    _brisol_floor_name(${_above} _above_name)
    set(_test Floors.${_above_name}SeesItsOwnFolder)
    _brisol_floor_probe(${_test} ${_above} ${_header} -M -MG)
    set_tests_properties(${_test} PROPERTIES PASS_REGULAR_EXPRESSION "floors/${_above}/${_header}")
    foreach(_floor ${_below})
      _brisol_floor_name(${_floor} _floor_name)
      set(_test Floors.${_floor_name}CannotInclude${_above_name})
      _brisol_floor_probe(${_test} ${_floor} ${_header} -E -o /dev/null)
      set_tests_properties(${_test} PROPERTIES
        PASS_REGULAR_EXPRESSION "fatal error: ${_header}: No such file or directory")
    endforeach()
    list(APPEND _below ${_above})
  endforeach()
endfunction()
