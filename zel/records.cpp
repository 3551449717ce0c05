#include "zel/records.h"

#include <cstring>
#include <string>

#include <json/json.h>

#include "platform/encoding.h"
#include "zel/api_state.h"
#include "zel/delivery_thread.h"
#include "zel/outbox.h"
#include "zel/json_line.h"
#include "zel/text.h"

namespace zel {

namespace {

const char* RecordName(int kind) {
    switch (kind) {
        case kZelStartRecord: return "start";
        case kZelActionRecord: return "action";
        case kZelStatusRecord: return "status";
        case kZelSensorEvent: return "event";
        default: return nullptr;
    }
}

// Bytes as a member of item: UTF-8 as a string (textName), other bytes in
// Base64 (base64Name).
void SetBytes(Json::Value& item, const char* textName, const char* base64Name, const std::string& bytes) {
    if (IsValidUtf8(bytes)) {
        item[textName] = bytes;
    } else {
        item[base64Name] = Base64Encode(bytes);
    }
}

// ---- Records of bounded size

// Longest text value a record keeps when the whole line would not fit.
constexpr size_t kBoundedValueBytes = 1024;
const char* const kTextMembers[] = {"text", "base64", "string", "string_base64"};

// The first bytes of a value: whole UTF-8 characters of a text, whole
// groups of four of a Base64 text.
std::string Shortened(const std::string& value, bool base64) {
    std::string cut = value.substr(0, kBoundedValueBytes);
    if (base64) return cut.substr(0, cut.size() / 4 * 4);
    while (!cut.empty() && !IsValidUtf8(cut)) cut.pop_back();
    return cut;
}

// Long values cut, each marked with "truncated" and its original length.
void ShortenValues(Json::Value& items) {
    for (Json::Value& item : items) {
        for (const char* name : kTextMembers) {
            if (!item.isMember(name)) continue;
            const std::string value = item[name].asString();
            if (value.size() <= kBoundedValueBytes) continue;
            item[name] = Shortened(value, std::strstr(name, "base64") != nullptr);
            item["truncated"] = static_cast<Json::UInt64>(value.size());
        }
    }
}

// The record as one line of at most kLineLimit bytes: a record too long
// for that keeps shortened values, and then as many items as fit, with
// the count of those left out in "items_dropped".
std::string BoundedLine(Json::Value record, const char* itemsName) {
    std::string line = CompactJson(record);
    if (line.size() <= kLineLimit) return line;
    Json::Value& items = record[itemsName];
    ShortenValues(items);
    Json::ArrayIndex dropped = 0;
    while ((line = CompactJson(record)).size() > kLineLimit && items.size() > 0) {
        // Halving first keeps the number of rewrites small for many items.
        const Json::ArrayIndex keep = items.size() > 64 ? items.size() / 2 : items.size() - 1;
        Json::Value kept(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < keep; ++i) kept.append(items[i]);
        dropped += items.size() - keep;
        items = kept;
        record["items_dropped"] = dropped;
    }
    return line;
}

// item holds the typed value; the key is added here.
int AddProperty(Client& client, const char* key, Json::Value item) {
    if (client.committed || client.kind != kZelSensorEvent || !key || !*key) return 1;
    const std::string k(key);
    if (!IsValidUtf8(k)) return 1;
    item["key"] = k;
    client.properties.append(item);
    return 0;
}

Json::Value Typed(const char* name, const Json::Value& value) {
    Json::Value item(Json::objectValue);
    item[name] = value;
    return item;
}

}  // namespace

Client* AsClient(void* client) {
    auto* c = static_cast<Client*>(client);
    return (c && c->magic == kClientMagic) ? c : nullptr;
}

int CreateClient(Handle* handle, int kind, void** client) {
    if (!RecordName(kind)) return 1;
    auto* created = new Client();
    created->owner = handle;
    created->kind = kind;
    *client = created;
    return 0;
}

int WriteInt(Client& client, int tag, int value) {
    // An event has properties, not fields: its line would not carry them.
    if (client.committed || client.kind == kZelSensorEvent) return 1;
    Json::Value item(Json::objectValue);
    item["tag"] = tag;
    item["int"] = value;
    client.fields.append(item);
    return 0;
}

int WriteData(Client& client, int tag, const void* bytes, int length) {
    if (client.committed || client.kind == kZelSensorEvent || length < 0 || (length > 0 && !bytes)) return 1;
    Json::Value item(Json::objectValue);
    item["tag"] = tag;
    SetBytes(item, "text", "base64", std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)));
    client.fields.append(item);
    return 0;
}

int WriteEvent(Client& client, const char* name, int eventId) {
    if (client.committed || client.kind != kZelSensorEvent || !name || !*name) return 1;
    const std::string text(name);
    if (!IsValidUtf8(text)) return 1;
    client.event = text;
    client.eventId = eventId;
    return 0;
}

int WriteIntProperty(Client& client, const char* key, int value) {
    return AddProperty(client, key, Typed("int", value));
}

int WriteBoolProperty(Client& client, const char* key, int value) {
    return AddProperty(client, key, Typed("bool", value != 0));
}

int WriteStringProperty(Client& client, const char* key, const char* value) {
    Json::Value item(Json::objectValue);
    SetBytes(item, "string", "string_base64", value ? std::string(value) : std::string());
    return AddProperty(client, key, item);
}

int Commit(Client& client) {
    if (client.committed || !LiveHandle(client.owner)) return 1;
    if (client.kind == kZelSensorEvent && client.event.empty()) return 1;
    const Settings settings = CurrentSettings();
    Json::Value record(Json::objectValue);
    record["v"] = 1;
    record["record"] = RecordName(client.kind);
    record["kind"] = client.kind;
    record["time_ms"] = static_cast<Json::Int64>(NowMs());
    record["pid"] = static_cast<Json::UInt>(GetCurrentProcessId());
    if (IsValidUtf8(settings.appId)) record["app_id"] = settings.appId;
    if (IsValidUtf8(settings.appName)) record["app"] = settings.appName;
    record["mid"] = CurrentMid(0);
    const bool event = client.kind == kZelSensorEvent;
    if (event) {
        record["event"] = client.event;
        record["event_id"] = client.eventId;
        record["properties"] = client.properties;
    } else {
        record["fields"] = client.fields;
    }
    std::string line = BoundedLine(std::move(record), event ? "properties" : "fields");
    bool full = false;
    bool wasEmpty = false;
    QueueLine(std::move(line), &full, &wasEmpty);
    client.committed = true;
    // The line stays queued until it is written, so a failed write here is
    // no lost record: the next write takes it along.
    if (full || !DeliveryRuns()) {
        WritePending();
    } else if (wasEmpty) {
        SetEvent(Lib().wake);
    }
    return 0;
}

void FreeClient(Client& client) {
    client.magic = 0;
    delete &client;
}

}  // namespace zel
