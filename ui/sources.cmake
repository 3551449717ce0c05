list(APPEND BRISOL_WIN32_SOURCES
  ui/skin_resource_manager.cpp
)
