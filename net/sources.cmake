# Network client: the parsers of network bytes are portable (built natively
# with sanitizers and fuzzed), the sockets and WinHTTP parts are Win32.
list(APPEND BRISOL_PORTABLE_SOURCES
  net/dns_message.cpp
  net/http_message.cpp
  net/proxy_list.cpp
  net/tls_records.cpp
)
list(APPEND BRISOL_WIN32_SOURCES
  net/dns_resolver.cpp
  net/network_check.cpp
  net/network_fallbacks.cpp
  net/probe_connect.cpp
  net/proxy_discovery.cpp
  net/socket_wait.cpp
  net/tcp_client.cpp
  net/tcp_http.cpp
  net/tls_channel.cpp
  net/worker_stop.cpp
)
list(APPEND BRISOL_PORTABLE_TESTS
  tests/net/portable/dns_message_test.cpp
  tests/net/portable/http_message_test.cpp
  tests/net/portable/proxy_list_test.cpp
  tests/net/portable/tls_records_test.cpp
)
