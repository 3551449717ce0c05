# Download engine: the URL, header, file-name and range rules are portable
# (built natively with sanitizers and fuzzed); the workers and the
# downloader are Win32.
list(APPEND BRISOL_PORTABLE_SOURCES
  download/file_name_rules.cpp
  download/header_lines.cpp
  download/ini_text.cpp
  download/range_answer.cpp
  download/range_plan.cpp
  download/resume_record.cpp
  download/url_parts.cpp
)
list(APPEND BRISOL_WIN32_SOURCES
  download/download_cache.cpp
  download/download_reports.cpp
  download/download_thread.cpp
  download/downloader.cpp
  download/query_url_info_thread.cpp
)
list(APPEND BRISOL_PORTABLE_TESTS
  tests/download/portable/download_rules_test.cpp
)
