list(APPEND BRISOL_PORTABLE_SOURCES
  telemetry/event_id.cpp
  telemetry/telemetry_event.cpp
)
list(APPEND BRISOL_WIN32_SOURCES
  telemetry/logger_server.cpp
  telemetry/run_reports.cpp
  telemetry/sdk_archive.cpp
  telemetry/sdk_loader.cpp
)
list(APPEND BRISOL_PORTABLE_TESTS
  tests/telemetry/portable/event_id_test.cpp
  tests/telemetry/portable/telemetry_event_test.cpp
  tests/telemetry/portable/zip_entry_name_test.cpp
)
