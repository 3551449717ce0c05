# Every fixed value of the installer is a cache variable here; the build
# turns them into generated/build_settings.h. Tests and the demo override
# hosts, addresses and ports to point at loopback fixtures.

macro(brisol_setting name default doc)
  set(${name} "${default}" CACHE STRING "${doc}")
endmacro()

brisol_setting(BRISOL_INSTALLER_NAME "BrisolPkg" "file name of the installer exe, without .exe")
brisol_setting(BRISOL_PRODUCT_VERSION "1.0.0.1" "ProductVersion of the installer's VERSIONINFO (four numbers)")
brisol_setting(BRISOL_APP_ID "84296733" "application id")
brisol_setting(BRISOL_SETUP_ID "{4E1D7A30-B85C-4F29-A6E3-0C9B21D58F74}" "setup identifier of the product")
brisol_setting(BRISOL_APP_KEY "7b1f04e2a9c83d6f5e0a2b7c19d4f8e3" "application key (32 hex digits)")
brisol_setting(BRISOL_APP_NAME "win_installer" "application name handed to the SDK library")
brisol_setting(BRISOL_PACKAGE_HOST "package.brisol.example" "package server host name")
brisol_setting(BRISOL_PACKAGE_ADDRESS "192.0.2.10" "package server fixed IPv4 address")
brisol_setting(BRISOL_PACKAGE_PORT "80" "package server port")
brisol_setting(BRISOL_PACKAGE_SCHEME "http" "http, or https: TLS with the certificate checked for BRISOL_PACKAGE_HOST (give the port too, e.g. 443)")
brisol_setting(BRISOL_PACKAGE_API_PATH "/installer/package/index" "package information API path")
brisol_setting(BRISOL_DOWNLOAD_HOST "download.brisol.example" "download server of the built-in address")
brisol_setting(BRISOL_DOWNLOAD_PORT "80" "download server port")
brisol_setting(BRISOL_DOWNLOAD_SCHEME "http" "scheme of the built-in download address: http or https")
brisol_setting(BRISOL_DOWNLOAD_PATH "/application/soft_package/pc/84296733/software/install.exe" "path of the built-in download address")
brisol_setting(BRISOL_HTTP_PORT "80" "port of plain HTTP requests that name none (probes, banner)")
brisol_setting(BRISOL_SITE_URL "http://www.brisol.example" "root address of the product web site")
brisol_setting(BRISOL_AGREEMENT_PATH "/user-agreement" "path of the user-agreement page on the product site")
brisol_setting(BRISOL_TELEMETRY_HOST "telemetry.brisol.example" "telemetry host name")
brisol_setting(BRISOL_TELEMETRY_PORT "80" "telemetry port")
brisol_setting(BRISOL_TELEMETRY_SCHEME "http" "http, or https: the SDK library delivers over TLS (give the port too, e.g. 443)")
brisol_setting(BRISOL_SENSOR_PATH "/sa?project=production" "telemetry sensor path")
brisol_setting(BRISOL_MID_VERSION "1" "machine identifier version")
brisol_setting(BRISOL_DNS_FALLBACK_SERVER "114.114.114.114" "DNS server of the own resolver")
brisol_setting(BRISOL_DNS_PORT "53" "DNS server port")
brisol_setting(BRISOL_RSA_PUBLIC_KEY "" "Base64 DER SubjectPublicKeyInfo; empty: generated into the build tree")
brisol_setting(BRISOL_RSA_PRIVATE_KEY "" "Base64 DER PKCS#1 RSAPrivateKey; empty: generated into the build tree")
brisol_setting(BRISOL_SIGNER_THUMBPRINTS "" "SHA-256 thumbprints (hex list) of the signers whose setup programs run without an MD5")
option(BRISOL_PIN_BUILD_CERTIFICATE "test programs and the test installer also pin the signing certificate generated into the build tree" OFF)
option(BRISOL_START_MARKS "the installer sends debug strings \"mark <name>\" on its way to the first paint (./run bench's breakdown)" OFF)
if(BRISOL_START_MARKS)
  add_compile_definitions(BRISOL_START_MARKS)
endif()

foreach(_scheme BRISOL_PACKAGE_SCHEME BRISOL_DOWNLOAD_SCHEME BRISOL_TELEMETRY_SCHEME)
  if(NOT ${_scheme} MATCHES "^https?$")
    message(FATAL_ERROR "${_scheme} must be http or https: ${${_scheme}}")
  endif()
endforeach()
if(NOT BRISOL_PRODUCT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "BRISOL_PRODUCT_VERSION must have four numbers: ${BRISOL_PRODUCT_VERSION}")
endif()
string(REPLACE "." "," BRISOL_PRODUCT_VERSION_COMMAS "${BRISOL_PRODUCT_VERSION}")

# The setup id names the uninstall key ("{id}_is1"); without its braces it
# is part of the single-instance mutex and window class names.
string(REPEAT "[0-9A-Fa-f]" 4 _hex4)
if(NOT BRISOL_SETUP_ID MATCHES "^{${_hex4}${_hex4}-${_hex4}-${_hex4}-${_hex4}-${_hex4}${_hex4}${_hex4}}$")
  message(FATAL_ERROR "BRISOL_SETUP_ID must be a GUID in braces: ${BRISOL_SETUP_ID}")
endif()
string(REGEX REPLACE "^{(.*)}$" "\\1" BRISOL_SETUP_GUID "${BRISOL_SETUP_ID}")

# The RSA key pair is not part of the sources: made once per build tree.
set(_keys "${CMAKE_BINARY_DIR}/keys")
if(BRISOL_RSA_PUBLIC_KEY STREQUAL "" OR BRISOL_RSA_PRIVATE_KEY STREQUAL "")
  if(NOT EXISTS "${_keys}/public.b64" OR NOT EXISTS "${_keys}/private.b64")
    find_program(OPENSSL openssl REQUIRED)
    file(MAKE_DIRECTORY "${_keys}")
    execute_process(COMMAND ${OPENSSL} genrsa -traditional -out "${_keys}/private.pem" 2048
                    RESULT_VARIABLE _rc ERROR_QUIET)
    if(_rc)
      message(FATAL_ERROR "openssl genrsa failed")
    endif()
    execute_process(COMMAND ${OPENSSL} rsa -in "${_keys}/private.pem" -traditional -outform DER
                    COMMAND base64 -w0 OUTPUT_FILE "${_keys}/private.b64" ERROR_QUIET)
    execute_process(COMMAND ${OPENSSL} rsa -in "${_keys}/private.pem" -pubout -outform DER
                    COMMAND base64 -w0 OUTPUT_FILE "${_keys}/public.b64" ERROR_QUIET)
  endif()
  file(READ "${_keys}/public.b64" _pub)
  file(READ "${_keys}/private.b64" _pri)
  string(STRIP "${_pub}" BRISOL_RSA_PUBLIC_KEY_VALUE)
  string(STRIP "${_pri}" BRISOL_RSA_PRIVATE_KEY_VALUE)
else()
  set(BRISOL_RSA_PUBLIC_KEY_VALUE "${BRISOL_RSA_PUBLIC_KEY}")
  set(BRISOL_RSA_PRIVATE_KEY_VALUE "${BRISOL_RSA_PRIVATE_KEY}")
  file(MAKE_DIRECTORY "${_keys}")
  file(WRITE "${_keys}/private.b64" "${BRISOL_RSA_PRIVATE_KEY}")
endif()
# The private key signs package answers on the (reference) package server
# only; the installer carries the public key alone.
set(BRISOL_PACKAGE_SIGNING_KEY_FILE "${_keys}/private.b64")

include("${CMAKE_CURRENT_LIST_DIR}/CodeSigning.cmake")

configure_file("${CMAKE_SOURCE_DIR}/app/build_settings.h.in"
               "${CMAKE_BINARY_DIR}/generated/build_settings.h" @ONLY)
file(WRITE "${CMAKE_BINARY_DIR}/installer-name.txt" "${BRISOL_INSTALLER_NAME}.exe")
