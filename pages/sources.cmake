list(APPEND BRISOL_PORTABLE_SOURCES
  pages/page_rules.cpp
)
list(APPEND BRISOL_WIN32_SOURCES
  pages/begin_view.cpp
  pages/custom_view.cpp
  pages/dialogs.cpp
  pages/finished_view.cpp
  pages/installer_state.cpp
  pages/page_builder.cpp
  pages/page_dialogs.cpp
  pages/page_reports.cpp
  pages/page_view.cpp
  pages/progress_view.cpp
)
list(APPEND BRISOL_PORTABLE_TESTS
  tests/pages/portable/page_rules_test.cpp
)
