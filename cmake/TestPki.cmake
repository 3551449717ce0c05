# The test PKI of the TLS suites (tests/doubles/pki/make_test_pki.sh): a root
# CA and the server certificates it signs, made once per build tree into
# ${CMAKE_BINARY_DIR}/tls and never committed. The test harness trusts the
# root in the test prefix only (tests/doubles/programs/trust_test_root.cpp).
set(BRISOL_TEST_PKI_DIR "${CMAKE_BINARY_DIR}/tls")
if(NOT EXISTS "${BRISOL_TEST_PKI_DIR}/root.der")
  find_program(OPENSSL openssl REQUIRED)
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/tests/doubles/pki/make_test_pki.sh" "${BRISOL_TEST_PKI_DIR}"
                  RESULT_VARIABLE _rc)
  if(_rc)
    message(FATAL_ERROR "the test PKI could not be made (tests/doubles/pki/make_test_pki.sh)")
  endif()
endif()
