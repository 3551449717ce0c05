// The working parts of the Zel library, shared by Zel.dll and Zel.exe:
// the outbox of committed records, its delivery over HTTP, the message
// seal of the package exchange and the machine identifier.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace zel {

// ---- Text helpers
std::string Base64Encode(const std::string& bytes);
// False for anything but canonical padded Base64.
bool Base64Decode(const std::string& text, std::string* bytes);
bool IsValidUtf8(const std::string& text);
// value as one line of JSON (no newline); its texts must be valid UTF-8.
std::string JsonLine(const Json::Value& value);
std::string HexOf(const std::string& bytes);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8Text(const std::wstring& text);

// ---- Crypto (bcrypt)
bool Sha256(const std::string& bytes, std::string* digest);
bool RandomBytes(size_t count, std::string* bytes);

// The seal: AES-256-GCM under SHA-256("zel-seal-v1" || length || appId ||
// length || appKey) (lengths as 4 bytes, big-endian),
// a 12-byte random nonce per message, the direction text as associated
// data, and Base64 of 0x01 || nonce || ciphertext || tag as the sealed text.
extern const char kRequestDirection[];   // client to server
extern const char kResponseDirection[];  // server to client
bool SealText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& plain, std::string* sealed);
// False for anything that does not open under this key and direction.
bool OpenText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& sealed, std::string* plain);

// The package-service request: request line, headers and the JSON body
// {"app_id":..., "challenge":<hex of challenge>, "data":<sealed>}.
bool BuildSealedRequest(const std::string& appId, const std::string& appKey,
                        const std::string& urlVersion, const std::string& apiPath,
                        const std::string& body, const std::string& challenge, std::string* request);

// ---- Machine identifier: 32 hex digits of a hash of the machine GUID.
std::string MachineId(int version, int variant);

// ---- The library's folder lies among the user's own folders, which a
// program running with the user's rights may change while the library runs
// elevated.
// Opens folder (with a trailing backslash) so that it can be neither renamed
// nor deleted while the handle is open; null for a link or a folder that
// resolves elsewhere.
HANDLE HoldFolder(const std::wstring& folder);
// CreateFileW that never follows a link: refuses (INVALID_HANDLE_VALUE) a
// reparse point, a folder, a file with more than one name and a file whose
// final path is not path (a folder on the way swapped for a link). A file
// made with CREATE_NEW is opened with DELETE access too, so that a caller
// can delete it through its handle.
HANDLE OpenFileInHeldFolder(const std::wstring& path, DWORD access, DWORD share, DWORD disposition);

// ---- Outbox: one JSON line per committed record, in a file of folder,
// which it holds (HoldFolder) while it lives.
constexpr int64_t kOutboxLimit = 256 * 1024;
constexpr size_t kBatchLimit = 64 * 1024;
// The longest line a record may take: one line fits into a batch.
constexpr size_t kLineLimit = kBatchLimit;

class Outbox {
public:
    explicit Outbox(const std::wstring& folder);  // with a trailing backslash
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    const std::wstring& path() const { return path_; }
    // Appends lines (no newline inside any, none longer than kLineLimit:
    // others are left out), dropping the oldest whole lines when the file
    // would grow past kOutboxLimit. False when the file could not be written.
    bool Append(const std::vector<std::string>& lines);
    bool Append(const std::string& line) { return Append(std::vector<std::string>{line}); }
    // Whole lines from the start, at most about maxBytes (at least one).
    std::string ReadBatch(size_t maxBytes, int* lineCount);
    // Drops the first bytes of the file when they still equal sent.
    bool DropDelivered(const std::string& sent);
    std::string ReadAll();

private:
    class Lock;
    std::wstring path_;
    HANDLE folder_ = nullptr;
    HANDLE mutex_ = nullptr;
};

// The name of the mutex that serialises the outbox file of folder. This
// mutex and the delivery mutex are shared between the elevated installer's
// library and a Zel.exe that may run without elevation (SharedMutexSecurity).
std::wstring OutboxMutexName(const std::wstring& folder);

// Tells which outbox a program's delivery lock belongs to.
HANDLE CreateDeliveryMutex(const std::wstring& folder);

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

// Folder of a module (trailing backslash).
std::wstring ModuleFolder(HMODULE module);

}  // namespace zel
