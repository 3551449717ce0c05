list(APPEND BRISOL_WIN32_SOURCES
  package/app_info.cpp
)
