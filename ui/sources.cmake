list(APPEND BRISOL_PORTABLE_SOURCES
  ui/geometry.cpp
  ui/keyboard_rules.cpp
  ui/png_pixels.cpp
  ui/widget_rules.cpp
)
list(APPEND BRISOL_WIN32_SOURCES
  ui/accessible.cpp
  ui/base_view.cpp
  ui/base_window.cpp
  ui/drawing.cpp
  ui/layout.cpp
  ui/scaled_copy.cpp
  ui/skin_reports.cpp
  ui/skin_loading.cpp
  ui/skin_preparation.cpp
  ui/skin_resource_manager.cpp
  ui/ui_scale.cpp
  ui/widgets.cpp
)
list(APPEND BRISOL_PORTABLE_TESTS
  tests/ui/portable/geometry_test.cpp
  tests/ui/portable/keyboard_rules_test.cpp
  tests/ui/portable/png_pixels_test.cpp
  tests/ui/portable/widget_rules_test.cpp
)
