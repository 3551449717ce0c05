list(APPEND BRISOL_PORTABLE_SOURCES
  package/package_answer.cpp
)
list(APPEND BRISOL_WIN32_SOURCES
  package/app_info.cpp
  package/pkg_info.cpp
  package/pkg_info_instance.cpp
)
list(APPEND BRISOL_PORTABLE_TESTS
  tests/package/portable/package_answer_test.cpp
)
