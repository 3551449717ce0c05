# Sources of the installer, relative to the repository root. The portable
# ones use no Win32 and are also built natively (tests/native).
# Each subsystem folder appends its own files in its sources.cmake.
set(BRISOL_PORTABLE_SOURCES
  app/install_runner_rules.cpp
  app/start_facts.cpp
  platform/os_version_class.cpp
  platform/path_rules.cpp
  platform/strings.cpp
  platform/thumbprint_list.cpp
  platform/version.cpp
  platform/web_address.cpp
  platform/zip_entry_name.cpp
)

set(BRISOL_WIN32_SOURCES
  app/app_reports.cpp
  app/global_settings.cpp
  app/install_runner.cpp
  app/installer.cpp
  app/first_page.cpp
  app/main_window.cpp
  app/setup_run.cpp
  app/single_instance.cpp
  platform/encoding.cpp
  platform/file_digest.cpp
  platform/failure_reason.cpp
  platform/file_stream.cpp
  platform/module_file_path.cpp
  platform/paths.cpp
  platform/private_folder.cpp
  platform/process.cpp
  platform/read_open_file.cpp
  platform/safe_file.cpp
  platform/security_descriptor.cpp
  platform/sha256.cpp
  platform/shell_open.cpp
  platform/signature_check.cpp
  platform/system_dlls.cpp
  platform/system_info.cpp
  platform/thread.cpp
  platform/unzip.cpp
)

# Made before the entry point runs; only programs that want a work folder
# link it.
set(BRISOL_WORK_FOLDER_SOURCES platform/work_folder.cpp)

# Tests that need no Win32, run in both builds.
set(BRISOL_PORTABLE_TESTS
  tests/platform/portable/path_rules_test.cpp
  tests/app/portable/start_facts_test.cpp
  tests/platform/portable/strings_test.cpp
  tests/platform/portable/json_number_stream_test.cpp
  tests/platform/portable/os_version_class_test.cpp
  tests/platform/portable/thumbprint_list_test.cpp
  tests/platform/portable/version_test.cpp
  tests/platform/portable/web_address_test.cpp
  tests/app/portable/install_runner_rules_test.cpp
)

get_filename_component(_brisol_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
foreach(_subsystem net download package telemetry ui pages)
  include(${_brisol_root}/${_subsystem}/sources.cmake OPTIONAL)
endforeach()
