# Code signing of our own programs. Two self-signed code-signing
# certificates are made once per build tree (never committed): "pinned",
# whose SHA-256 thumbprint the test and demo builds put into
# BRISOL_SIGNER_THUMBPRINTS, and "other", which no build pins, for the
# negative tests.
#
#   brisol_sign(<target>)        signs the target's exe with the pinned key
#   brisol_sign_other(<target>)  signs it with the other key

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

set(BRISOL_SIGNER_THUMBPRINTS_VALUE ${BRISOL_SIGNER_THUMBPRINTS})
if(BRISOL_PIN_BUILD_CERTIFICATE)
  list(APPEND BRISOL_SIGNER_THUMBPRINTS_VALUE "${BRISOL_PINNED_THUMBPRINT}")
endif()
string(TOLOWER "${BRISOL_SIGNER_THUMBPRINTS_VALUE}" BRISOL_SIGNER_THUMBPRINTS_VALUE)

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
