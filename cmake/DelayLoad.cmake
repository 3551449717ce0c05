# System DLLs that are not on Windows' known-DLL list are delay-loaded: a
# program started from a download folder would otherwise load a DLL of the
# same name planted beside it, before any of our code runs. The delay-load
# import library of each is made from the toolchain's import library (its
# imports, with their stdcall decorations) when the project is configured;
# platform/system_dlls.cpp then loads them from the system folder.

find_program(BRISOL_NM NAMES i686-w64-mingw32-nm REQUIRED)
find_program(BRISOL_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
set(_delay_dir ${CMAKE_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${_delay_dir})

# brisol_delay_library(<name> <dll file name>): an imported target
# delay_<name> for the DLL, in place of <name> on a link line.
function(brisol_delay_library name dll)
  set(_def ${_delay_dir}/${name}.def)
  set(_lib ${_delay_dir}/lib${name}_delay.a)
  find_library(_import_${name} NAMES lib${name}.a REQUIRED NO_CACHE)
  if(NOT EXISTS ${_lib})
    execute_process(COMMAND ${BRISOL_NM} ${_import_${name}} OUTPUT_VARIABLE _symbols
                    RESULT_VARIABLE _rc)
    if(_rc)
      message(FATAL_ERROR "nm failed on ${_import_${name}}")
    endif()
    string(REGEX MATCHALL "I __imp__[^\n]+" _imports "${_symbols}")
    list(TRANSFORM _imports REPLACE "^I __imp__" "")
    list(REMOVE_DUPLICATES _imports)
    list(JOIN _imports "\n" _exports)
    file(WRITE ${_def} "LIBRARY ${dll}\nEXPORTS\n${_exports}\n")
    execute_process(COMMAND ${BRISOL_DLLTOOL} -k -d ${_def} -y ${_lib} RESULT_VARIABLE _rc)
    if(_rc)
      message(FATAL_ERROR "dlltool failed for ${dll}")
    endif()
  endif()
  # The ordinary import library after it supplies only what is no import
  # (gdiplus keeps its C++ wrapper's data there): every import is found in
  # the delay-load library first. Our programs' import tables are checked
  # by tests/platform/dll_planting_test.cpp.
  add_library(delay_${name} INTERFACE)
  target_link_libraries(delay_${name} INTERFACE ${_lib} ${_import_${name}})
endfunction()

# A function declared dllimport is called through its import slot, which a
# delay-load library made by dlltool leaves empty: the headers of these DLLs
# that declare so (wincrypt.h, mmsystem.h, sspi.h) are told not to.
add_compile_definitions(WINIMPM= _WINMM_ _NO_KSECDD_IMPORT_)

set(BRISOL_DELAYED_DLLS bcrypt crypt32 gdiplus iphlpapi oleacc psapi secur32 version winhttp winmm)
set(BRISOL_DELAYED_DLLS_TARGETS "")
foreach(_name ${BRISOL_DELAYED_DLLS})
  brisol_delay_library(${_name} ${_name}.dll)
  list(APPEND BRISOL_DELAYED_DLLS_TARGETS delay_${_name})
endforeach()
