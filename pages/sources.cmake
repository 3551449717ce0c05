list(APPEND BRISOL_PORTABLE_SOURCES
  pages/page_rules.cpp
)
list(APPEND BRISOL_PORTABLE_TESTS
  tests/pages/portable/page_rules_test.cpp
)
