/*
 * Supplies telemetry tests with loopback servers, scratch folders, JSON queries, a zip writer and
 * process helpers. Collector reads whole HTTP requests and parses each body line, while
 * TricklingCollector keeps clients waiting on an answer that never completes; each runs a thread
 * started in its constructor and joined before destruction ends. Lines received by Collector and
 * lines read from an outbox file go through the same ParseJson, so Records and the field and
 * property lookups work on both. The folder from NewLibraryFolder ends in a backslash, which
 * OutboxPath relies on.
 */
#include "support/telemetry_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <zlib.h>

#include <atomic>
#include <sstream>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace testing_support {

namespace {

struct WinsockUser {
    WinsockUser() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
};

// The static local makes the startup run once, on first use, even when several threads get here
// together.
void NeedWinsock() { static WinsockUser user; }

// Returns a socket that is bound but not yet listening; the caller calls listen. Binding to port 0
// lets the system choose, and getsockname reads the choice back.
SOCKET LoopbackListener(int* port) {
    NeedWinsock();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    *port = ntohs(address.sin_port);
    return s;
}

// Writes the low bytes of value, lowest first: 0x04034b50 in 4 bytes becomes 50 4b 03 04, which
// starts with the letters PK.
void PutLe(std::string* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool ProcessIsRunning(int processId) {
    if (processId <= 0) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    if (!process) return false;
    // A process handle is signalled once the process has ended, so a zero wait that times out
    // means it still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace

// The socket listens before the thread starts, so a client may connect as soon as the constructor
// returns; the backlog holds it until accept.
Collector::Collector() {
    listener_ = LoopbackListener(&port_);
    listen(listener_, 16);
    thread_ = std::thread([this] { Serve(); });
}

// The order matters: Serve leaves its loop only when accept fails, so joining before the socket is
// closed would wait forever. A request being handled is finished first.
Collector::~Collector() {
    closesocket(listener_);  // ends accept
    thread_.join();
}

// Takes one connection at a time and one request from each, so requests are recorded in the order
// they are served.
void Collector::Serve() {
    for (;;) {
        SOCKET connection = accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET) return;
        Handle(connection);
        closesocket(connection);
    }
}

// Reads until the blank line and then as many body bytes as Content-Length names. A client that
// closes or stalls before that gets no answer and leaves no record.
void Collector::Handle(SOCKET connection) {
    DWORD timeout = 3000;
    // Applies to each recv, so a silent client holds up the thread, and with it the destructor's
    // join, for about 3 seconds.
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const size_t at = data.find("Content-Length: ");
                // 16 is the length of the searched text including its space. The match is
                // case-sensitive and must lie before the blank line, so the same words in a body
                // don't count. Without the header the length stays 0.
                if (at != std::string::npos && at < headerEnd) length = std::stoul(data.substr(at + 16));
            }
        }
        // With the blank line found at 100 and a length of 20, 124 bytes are needed: the 4 bytes
        // of the separator count too.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
        const int n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, n);
    }
    const std::string body = data.substr(headerEnd + 4, length);
    {
        // Recorded before the answer goes out, so a client that has its 200 can rely on Lines()
        // already holding what it sent.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(data.substr(0, data.find("\r\n")));
        std::istringstream lines(body);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty()) lines_.push_back(ParseJson(line));
        }
    }
    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(connection, answer, sizeof answer - 1, 0);
}

std::vector<Json::Value> Collector::Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> Collector::RequestLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// True as soon as at least count lines are there; more may have arrived. Each poll copies the list
// under the lock, so the server thread is not held up while waiting.
bool Collector::WaitForLines(size_t count, DWORD timeoutMs) {
    return testing_support::WaitUntil([&] { return Lines().size() >= count; }, timeoutMs);
}

// One thread polls all connections and sends each a single "H" per interval, so no status line
// ever completes. A client that times out only on silence keeps waiting while the interval is
// shorter than its timeout; only a limit on the total time ends the request.
TricklingCollector::TricklingCollector(DWORD intervalMs) : intervalMs_(intervalMs) {
    listener_ = LoopbackListener(&port_);
    listen(listener_, 16);
    thread_ = std::thread([this] {
        std::vector<SOCKET> open;
        u_long nonBlocking = 1;
        // A blocking accept would keep the loop from seeing stop_ and from feeding the connections
        // already open.
        ioctlsocket(listener_, FIONBIO, &nonBlocking);
        while (!stop_) {
            const SOCKET connection = accept(listener_, nullptr, nullptr);
            if (connection != INVALID_SOCKET) {
                ioctlsocket(connection, FIONBIO, &nonBlocking);
                open.push_back(connection);
                ++connections_;
            }
            char buffer[4096];
            for (SOCKET s : open) {
                // Empties what the client has sent, so a large request doesn't stall on a full
                // buffer. Nothing to read, a closed peer and an error all end the loop.
                while (recv(s, buffer, sizeof buffer, 0) > 0) {
                }
                send(s, "H", 1, 0);
            }
            Sleep(intervalMs_);
        }
        for (SOCKET s : open) closesocket(s);
    });
}

TricklingCollector::~TricklingCollector() { Stop(); }

// May be called again, as the destructor does after an explicit Stop: the thread is joined and the
// socket closed only once. The listener is closed after the join because the thread still uses it,
// and the join can take a full interval.
void TricklingCollector::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    listener_ = INVALID_SOCKET;
}

// Clears out folders of ended test programs, then creates a new one named process id, tick count,
// counter. The counter keeps two calls within the same tick apart.
std::wstring NewLibraryFolder() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring parent = WithTrailingSlash(temp) + L"zel-tests\\";
    CreateDirectoryTree(parent);
    // Folders of test programs that have ended (named by process id).
    if (FileFinderPtr entry = FindFirstEntry(parent, L"*")) {
        do {
            // _wtoi stops at the first hyphen, so 1234-98765-0 gives process id 1234. Folders of
            // test programs still running at the same time are therefore kept.
            if (EntryIsDirectory(entry.get()) && !ProcessIsRunning(_wtoi(entry->data.cFileName))) {
                DeleteDirectoryTree(EntryPath(entry.get()));
            }
        } while (NextEntry(entry.get()));
    }
    const std::wstring folder = parent + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++) + L"\\";
    CreateDirectoryTree(folder);
    return folder;
}

std::wstring ZelFolder() { return testing_support::BinDir() + L"zel\\"; }
std::wstring ZelArchive() { return testing_support::BinDir() + L"..\\generated\\Zel.zip"; }
std::wstring VariantArchive(const std::wstring& name) {
    return testing_support::BinDir() + L"zel_variants\\" + name + L".zip";
}
std::wstring VariantFolder(const std::wstring& name) {
    return testing_support::BinDir() + L"zel_variants\\" + name + L"\\";
}

std::wstring OutboxPath(const std::wstring& folder) { return folder + L"zel_outbox.jsonl"; }

std::vector<Json::Value> OutboxLines(const std::wstring& folder) {
    std::vector<Json::Value> lines;
    std::istringstream in(testing_support::ReadFileBytes(OutboxPath(folder)));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(ParseJson(line));
    }
    return lines;
}

// The file is read afresh after the wait, so the result can hold more than count lines, or fewer
// when the time ran out.
std::vector<Json::Value> WaitForOutboxLines(const std::wstring& folder, size_t count, DWORD timeoutMs) {
    testing_support::WaitUntil([&] { return OutboxLines(folder).size() >= count; }, timeoutMs);
    return OutboxLines(folder);
}

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors)) {
        // Bad text comes back as a JSON string rather than an error, so it still counts as a line;
        // Records passes over it because it isn't an object.
        value = Json::Value("unparsable: " + text);
    }
    return value;
}

// Both names must match exactly; an empty eventName accepts every event. The order of the lines is
// kept.
std::vector<Json::Value> Records(const std::vector<Json::Value>& lines, const std::string& record,
                                 const std::string& eventName) {
    std::vector<Json::Value> found;
    for (const Json::Value& line : lines) {
        if (!line.isObject() || line["record"].asString() != record) continue;
        if (!eventName.empty() && line["event"].asString() != eventName) continue;
        found.push_back(line);
    }
    return found;
}

// A tag may occur several times: every text under it is returned, in order. Fields with this tag
// but no "text" are passed over.
std::vector<std::string> FieldTexts(const Json::Value& record, int tag) {
    std::vector<std::string> texts;
    for (const Json::Value& field : record["fields"]) {
        if (field["tag"].asInt() == tag && field.isMember("text")) texts.push_back(field["text"].asString());
    }
    return texts;
}

// Takes the first integer under the tag; when there is none, *value keeps what the caller put
// there.
bool FieldInt(const Json::Value& record, int tag, int* value) {
    for (const Json::Value& field : record["fields"]) {
        if (field["tag"].asInt() == tag && field.isMember("int")) {
            *value = field["int"].asInt();
            return true;
        }
    }
    return false;
}

// Returns the value itself, whichever of the three type names holds it. A null result means that
// no entry with this key has a value of those types.
Json::Value Property(const Json::Value& event, const std::string& key) {
    for (const Json::Value& p : event["properties"]) {
        if (p["key"].asString() != key) continue;
        for (const char* type : {"int", "bool", "string"}) {
            if (p.isMember(type)) return p[type];
        }
    }
    return Json::Value();
}

// Keys come in the order of the event and duplicates stay, so a test can check both.
std::vector<std::string> PropertyKeys(const Json::Value& event) {
    std::vector<std::string> keys;
    for (const Json::Value& p : event["properties"]) keys.push_back(p["key"].asString());
    return keys;
}

// Writes local headers with their data, then the central directory, then the end record. One entry
// "a.txt" holding "hi" takes 30 + 5 + 2 = 37 bytes, its directory entry 46 + 5 = 51 and the end
// record 22, 110 in all. Names are written exactly as given, repeated ones included.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out, directory;
    for (const auto& entry : entries) {
        const std::string& name = entry.first;
        const std::string& data = entry.second;
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // Taken before the header is appended, since the directory must point at the header's
        // first byte: 0 for the first entry, 37 for one after the "a.txt" example.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        PutLe(&out, 0x04034b50, 4);
        PutLe(&out, 10, 2);  // version needed
        PutLe(&out, 0, 2);   // flags
        PutLe(&out, 0, 2);   // stored
        PutLe(&out, 0, 4);   // time, date
        PutLe(&out, crc, 4);
        // Compressed and uncompressed size are equal because the data is stored as it is.
        PutLe(&out, static_cast<uint32_t>(data.size()), 4);
        PutLe(&out, static_cast<uint32_t>(data.size()), 4);
        PutLe(&out, static_cast<uint32_t>(name.size()), 2);
        PutLe(&out, 0, 2);
        out += name + data;

        PutLe(&directory, 0x02014b50, 4);
        PutLe(&directory, 20, 2);
        PutLe(&directory, 10, 2);
        PutLe(&directory, 0, 2);
        PutLe(&directory, 0, 2);
        PutLe(&directory, 0, 4);
        PutLe(&directory, crc, 4);
        PutLe(&directory, static_cast<uint32_t>(data.size()), 4);
        PutLe(&directory, static_cast<uint32_t>(data.size()), 4);
        PutLe(&directory, static_cast<uint32_t>(name.size()), 2);
        PutLe(&directory, 0, 2);  // extra
        PutLe(&directory, 0, 2);  // comment
        PutLe(&directory, 0, 2);  // disk
        PutLe(&directory, 0, 2);  // internal attributes
        PutLe(&directory, 0, 4);  // external attributes
        PutLe(&directory, offset, 4);
        directory += name;
    }
    // Must be read before the directory is appended; afterwards it would give the directory's end
    // instead of its start.
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    PutLe(&out, 0x06054b50, 4);
    PutLe(&out, 0, 2);
    PutLe(&out, 0, 2);
    // Entries on this disk and entries in total, the same for an archive in one piece.
    PutLe(&out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(&out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(&out, static_cast<uint32_t>(directory.size()), 4);
    PutLe(&out, directoryOffset, 4);
    PutLe(&out, 0, 2);
    return out;
}

// The host's /bin/mv does the move, not a Win32 call of this process. Success is judged by the
// target appearing within 5 seconds, so the target must not exist beforehand or the wait ends at
// once.
bool MoveFolderFromOutside(const std::wstring& from, const std::wstring& to) {
    const std::string unixFrom = testing_support::UnixPathOf(from);
    const std::string unixTo = testing_support::UnixPathOf(to);
    if (unixFrom.empty() || unixTo.empty()) return false;
    // Wine starts a Unix program but hands back no handle to wait on.
    HANDLE process = testing_support::StartProcess(
        AnsiToWide("/bin/mv \"" + unixFrom + "\" \"" + unixTo + "\""));
    if (process != nullptr) CloseHandle(process);
    return testing_support::WaitUntil(
        [&] { return GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000);
}

bool CopyInto(const std::wstring& from, const std::wstring& to) {
    // An existing target is overwritten; to names the file itself, not a folder.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

// Three codes stand apart from the program's own: 0xFFFFFFFF when it did not start, 0xFFFFFFFD
// when it ran out of time and was terminated, and 0xFFFFFFFE as the preset that a successful wait
// replaces.
DWORD RunProgram(const std::wstring& commandLine, DWORD timeoutMs) {
    HANDLE process = testing_support::StartProcess(commandLine);
    if (!process) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (!testing_support::WaitForExit(process, timeoutMs, &code)) {
        TerminateProcess(process, 0xFFFFFFFD);
        code = 0xFFFFFFFD;
    }
    CloseHandle(process);
    return code;
}

}  // namespace testing_support
