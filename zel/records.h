// Records and sensor events: a client collects the fields or properties of
// one record, which its commit queues as one bounded line of JSON.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

namespace zel {

struct Handle;

constexpr uint32_t kClientMagic = 0x5A454C43;  // "ZELC"

struct Client {
    uint32_t magic = kClientMagic;
    Handle* owner = nullptr;
    int kind = 0;
    bool committed = false;
    Json::Value fields{Json::arrayValue};
    std::string event;  // the name of a sensor event
    int eventId = 0;
    Json::Value properties{Json::arrayValue};
};

// The client behind a pointer a program handed back; null when it is none.
Client* AsClient(void* client);

// A status each, 0 for success, as the exports return it.
int CreateClient(Handle* owner, int kind, void** client);
int WriteInt(Client& client, int tag, int value);
int WriteData(Client& client, int tag, const void* bytes, int length);
int WriteEvent(Client& client, const char* name, int eventId);
int WriteIntProperty(Client& client, const char* key, int value);
int WriteBoolProperty(Client& client, const char* key, int value);
int WriteStringProperty(Client& client, const char* key, const char* value);
int Commit(Client& client);
void FreeClient(Client& client);

}  // namespace zel
