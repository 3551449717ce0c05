# jsoncpp as a static library from the Debian source package that
# ./run setup fetched into BRISOL_DEPS_DIR. Its own CMakeLists sets
# output-folder cache variables, so it is not added as a subdirectory.
file(GLOB _jsoncpp_dir LIST_DIRECTORIES true "${BRISOL_DEPS_DIR}/libjsoncpp-*")
list(FILTER _jsoncpp_dir EXCLUDE REGEX "\\.(tar|dsc)")
if(NOT _jsoncpp_dir)
  message(FATAL_ERROR "jsoncpp sources missing in ${BRISOL_DEPS_DIR}: run ./run setup")
endif()
add_library(jsoncpp STATIC
  ${_jsoncpp_dir}/src/lib_json/json_reader.cpp
  ${_jsoncpp_dir}/src/lib_json/json_value.cpp
  ${_jsoncpp_dir}/src/lib_json/json_writer.cpp)
target_include_directories(jsoncpp SYSTEM PUBLIC ${_jsoncpp_dir}/include)
target_compile_options(jsoncpp PRIVATE -w)
