# Code signing of our own programs. Two self-signed code-signing
# certificates are made once per build tree (never committed): "pinned",
# whose SHA-256 thumbprint the test programs and the installer's test
# variant pin (with BRISOL_PIN_BUILD_CERTIFICATE), and "other", which
# nothing pins, for the negative tests. The installer that ships pins
# BRISOL_SIGNER_THUMBPRINTS only: the build certificate's key lies
# unprotected in the build tree.
#
#   brisol_sign(<target>)        signs the target's exe with the pinned key
#   brisol_sign_other(<target>)  signs it with the other key
#   brisol_signer_pins           the product's list (platform/signer_pins.h)
#   brisol_signer_pins_test      the product's list and the pinned certificate

set(BRISOL_SIGNING_DIR "${CMAKE_BINARY_DIR}/signing")
find_program(BRISOL_OSSLSIGNCODE osslsigncode REQUIRED)

function(_brisol_make_certificate name subject)
  string(TOLOWER "${name}" _folder)
  set(_dir "${BRISOL_SIGNING_DIR}/${_folder}")
  if(NOT EXISTS "${_dir}/cert.der")
    find_program(OPENSSL openssl REQUIRED)
    file(MAKE_DIRECTORY "${_dir}")
    execute_process(COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
                            -subj "/CN=${subject}" -addext "keyUsage=critical,digitalSignature"
                            -addext "extendedKeyUsage=codeSigning"
                            -keyout "${_dir}/key.pem" -out "${_dir}/cert.pem"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "openssl req failed for the ${name} signing certificate")
    endif()
    execute_process(COMMAND ${OPENSSL} x509 -in "${_dir}/cert.pem" -outform DER -out "${_dir}/cert.der"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "openssl x509 failed for the ${name} signing certificate")
    endif()
  endif()
  # The thumbprint WinVerifyTrust's signer reports: SHA-256 of the DER.
  file(SHA256 "${_dir}/cert.der" _thumbprint)
  set(BRISOL_${name}_THUMBPRINT "${_thumbprint}" PARENT_SCOPE)
endfunction()

_brisol_make_certificate(PINNED "Brisol Build Signer")
_brisol_make_certificate(OTHER "Brisol Unpinned Signer")

string(TOLOWER "${BRISOL_SIGNER_THUMBPRINTS}" _product_pins)
set(_test_pins ${_product_pins})
if(BRISOL_PIN_BUILD_CERTIFICATE)
  list(APPEND _test_pins "${BRISOL_PINNED_THUMBPRINT}")
endif()

# Object libraries: their object is linked into the program itself, so that
# no archive on the link line can bring in the other list.
function(_brisol_signer_pins target pins)
  list(JOIN pins "," _pins)
  add_library(${target} OBJECT "${CMAKE_SOURCE_DIR}/platform/signer_pins.cpp")
  brisol_floor_includes(${target} platform)
  target_compile_definitions(${target} PRIVATE "BRISOL_SIGNER_PINS=\"${_pins}\"")
endfunction()
_brisol_signer_pins(brisol_signer_pins "${_product_pins}")
_brisol_signer_pins(brisol_signer_pins_test "${_test_pins}")

function(_brisol_sign_with target name)
  string(TOLOWER "${name}" _folder)
  set(_dir "${BRISOL_SIGNING_DIR}/${_folder}")
  # osslsigncode writes a new file; it replaces the unsigned one.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${BRISOL_OSSLSIGNCODE} sign -h sha256 -certs "${_dir}/cert.pem" -key "${_dir}/key.pem"
            -in "$<TARGET_FILE:${target}>" -out "$<TARGET_FILE:${target}>.signed" > /dev/null
    COMMAND ${CMAKE_COMMAND} -E rename "$<TARGET_FILE:${target}>.signed" "$<TARGET_FILE:${target}>"
    VERBATIM)
endfunction()

function(brisol_sign target)
  _brisol_sign_with(${target} PINNED)
endfunction()

function(brisol_sign_other target)
  _brisol_sign_with(${target} OTHER)
endfunction()
