# zlib from Debian's mingw package; minizip and jsoncpp from Debian's source
# packages that ./run setup fetched into BRISOL_DEPS_DIR; GoogleTest from
# Debian's sources.

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(BRISOL_DEPS_DIR "${CMAKE_BINARY_DIR}/../deps" CACHE PATH "fetched source packages")
file(GLOB _minizip_dir LIST_DIRECTORIES true "${BRISOL_DEPS_DIR}/minizip-*")
list(FILTER _minizip_dir EXCLUDE REGEX "\\.(tar|dsc)")
if(NOT _minizip_dir)
  message(FATAL_ERROR "minizip sources missing in ${BRISOL_DEPS_DIR}: run ./run setup")
endif()

add_library(minizip STATIC
  ${_minizip_dir}/unzip.c ${_minizip_dir}/ioapi.c ${_minizip_dir}/iowin32.c)
target_include_directories(minizip SYSTEM PUBLIC ${_minizip_dir})
target_compile_options(minizip PRIVATE -w)
target_link_libraries(minizip PUBLIC ZLIB::ZLIB)

include(${CMAKE_CURRENT_LIST_DIR}/JsonCpp.cmake)

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
