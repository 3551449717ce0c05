# jsoncpp as a static library from the Debian source package that
# ./run setup fetched into BRISOL_DEPS_DIR. Its own CMakeLists sets
# output-folder cache variables, so it is not added as a subdirectory.
file(GLOB _jsoncpp_dir LIST_DIRECTORIES true "${BRISOL_DEPS_DIR}/libjsoncpp-*")
list(FILTER _jsoncpp_dir EXCLUDE REGEX "\\.(tar|dsc)")
if(NOT _jsoncpp_dir)
  message(FATAL_ERROR "jsoncpp sources missing in ${BRISOL_DEPS_DIR}: run ./run setup")
endif()
set(_jsoncpp_sources ${_jsoncpp_dir}/src/lib_json/json_reader.cpp
  ${_jsoncpp_dir}/src/lib_json/json_value.cpp ${_jsoncpp_dir}/src/lib_json/json_writer.cpp)
add_library(jsoncpp STATIC ${_jsoncpp_sources} ${CMAKE_CURRENT_LIST_DIR}/jsoncpp/number_stream.cpp)
target_include_directories(jsoncpp SYSTEM PUBLIC ${_jsoncpp_dir}/include)
# No stream object in what links jsoncpp: a single stream brings in the
# whole locale. prelude.h gives the assertions and the reader's number
# conversion without one (tests/platform/portable/json_number_stream_test.cpp
# compares it with std::istringstream), and <iostream>, which its sources
# include but do not use, is skipped so that its static std::ios_base::Init
# object does not start the standard streams.
function(_jsoncpp_stream_free target)
  target_compile_options(${target} PRIVATE -include ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/jsoncpp/prelude.h -w)
  target_compile_definitions(${target} PRIVATE _GLIBCXX_IOSTREAM)
endfunction()
_jsoncpp_stream_free(jsoncpp)

# The Windows linker keeps every function of an object (it keeps all unwind
# tables), so --gc-sections drops nothing of jsoncpp, and its stream reader
# and writer functions would bring in the locale all the same. Built for
# Windows, jsoncpp is split at the assembly: jsoncpp without them, and
# jsoncpp_streams with only them, for the test programs that read and
# write streams. The split fails the build if jsoncpp still refers to a
# stream; a program that calls a function of jsoncpp_streams without
# linking it does not link.
if(WIN32)
  set(_jsoncpp_stream_functions
    _ZN4Json6Reader5parseERSi _ZN4Json15parseFromStream _ZN4JsonrsERSi _ZN4JsonlsERSo
    _ZN4Json11writeString _ZNK4Json5Value14toStyledString
    _ZN4Json17CharReaderBuilder _ZNK4Json17CharReaderBuilder _ZN4Json13OurCharReader
    _ZN4Json9OurReader _ZNK4Json9OurReader _ZN4Json11OurFeatures
    _ZN4Json12StreamWriter _ZN4Json19StreamWriterBuilder _ZNK4Json19StreamWriterBuilder
    _ZN4Json23BuiltStyledStreamWriter _ZN4Json18StyledStreamWriter
    # the standard library's stream templates that only they use
    _ZNKSt19istreambuf_iterator _ZStls _ZNSt7__cxx1119basic_ostringstream
    _ZNSt7__cxx1115basic_stringbuf _ZNSt15basic_streambuf)
  set(_jsoncpp_split /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/../tools/build/split_functions.py
    --nm ${CMAKE_NM})
  foreach(_name ${_jsoncpp_stream_functions})
    list(APPEND _jsoncpp_split --drop ${_name})
  endforeach()
  foreach(_name basic_ios ios_base stringstream streambuf ostream istream locale)
    list(APPEND _jsoncpp_split --forbid ${_name})
  endforeach()
  set_target_properties(jsoncpp PROPERTIES CXX_COMPILER_LAUNCHER "${_jsoncpp_split};--half;main;--")
  add_library(jsoncpp_streams STATIC ${_jsoncpp_sources})
  _jsoncpp_stream_free(jsoncpp_streams)
  set_target_properties(jsoncpp_streams PROPERTIES CXX_COMPILER_LAUNCHER "${_jsoncpp_split};--half;rest;--")
  target_link_libraries(jsoncpp_streams PUBLIC jsoncpp)
  set_source_files_properties(${_jsoncpp_sources} PROPERTIES OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/../tools/build/split_functions.py;${CMAKE_CURRENT_LIST_FILE}")
endif()
