// Delivery of the outbox to the collector: NDJSON over one HTTP POST.
#pragma once

#include <windows.h>

#include <string>

namespace zel {

class Outbox;

struct Endpoint {
    std::string host;
    int port = 0;
    std::string path;
    bool secure = false;  // TLS, never plain HTTP instead
};

// One HTTP POST of body (NDJSON) to the endpoint, all of it (connect, send,
// answer) within timeoutMs; true for a 2xx answer.
bool PostLines(const Endpoint& endpoint, const std::string& body, DWORD timeoutMs);

// Delivers one batch of the outbox; the number of lines delivered, 0 when
// there was nothing, -1 when the collector could not be reached.
int DeliverBatch(Outbox& outbox, const Endpoint& endpoint, DWORD timeoutMs);

}  // namespace zel
