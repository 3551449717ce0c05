#include "tools/zel/zel_core.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include <json/json.h>

#include "net/tls_channel.h"
#include "platform/safe_file.h"
#include "platform/security_descriptor.h"
#include "tools/zel/json_line.h"
#include "tools/zel/outbox_lines.h"

namespace zel {

namespace {

constexpr NTSTATUS kStatusSuccess = 0;

// A name for a kernel object tied to folder (names cannot hold '\').
std::wstring ObjectName(const wchar_t* prefix, const std::wstring& folder) {
    uint32_t hash = 2166136261u;
    for (wchar_t c : folder) {
        hash ^= static_cast<uint32_t>(towlower(c));
        hash *= 16777619u;
    }
    wchar_t name[96];
    swprintf(name, 96, L"Local\\%ls-%08x", prefix, hash);
    return name;
}

class BcryptAlgorithm {
public:
    explicit BcryptAlgorithm(const wchar_t* id) {
        if (BCryptOpenAlgorithmProvider(&handle_, id, nullptr, 0) != kStatusSuccess) handle_ = nullptr;
    }
    ~BcryptAlgorithm() {
        if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    BcryptAlgorithm(const BcryptAlgorithm&) = delete;
    BcryptAlgorithm& operator=(const BcryptAlgorithm&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class BcryptKey {
public:
    BcryptKey() = default;
    ~BcryptKey() {
        if (handle_) BCryptDestroyKey(handle_);
    }
    BcryptKey(const BcryptKey&) = delete;
    BcryptKey& operator=(const BcryptKey&) = delete;
    BCRYPT_KEY_HANDLE* out() { return &handle_; }
    BCRYPT_KEY_HANDLE get() const { return handle_; }

private:
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr unsigned char kSealVersion = 0x01;

// A text with its length in front (4 bytes, big-endian), so that joined
// texts tell where each one ends.
std::string LengthPrefixed(const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    const char length[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
    return std::string(length, 4) + text;
}

// The GCM key of an application: SHA-256 of its id and key, each with its
// length, so that no two (id, key) pairs share a key.
bool SealKey(const std::string& appId, const std::string& appKey, BCRYPT_ALG_HANDLE aes,
             BcryptKey* key) {
    if (appId.empty() || appKey.empty()) return false;
    std::string digest;
    if (!Sha256("zel-seal-v1" + LengthPrefixed(appId) + LengthPrefixed(appKey), &digest)) return false;
    return BCryptGenerateSymmetricKey(aes, key->out(), nullptr, 0,
                                      reinterpret_cast<PUCHAR>(&digest[0]),
                                      static_cast<ULONG>(digest.size()), 0) == kStatusSuccess;
}

bool OpenGcm(BcryptAlgorithm& aes) {
    if (!aes.get()) return false;
    return BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE,
                             reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                             sizeof(BCRYPT_CHAIN_MODE_GCM), 0) == kStatusSuccess;
}

void InitAuthInfo(BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO* info, std::string& nonce,
                  const char* direction, std::string& tag) {
    std::memset(info, 0, sizeof(*info));
    info->cbSize = sizeof(*info);
    info->dwInfoVersion = BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION;
    info->pbNonce = reinterpret_cast<PUCHAR>(&nonce[0]);
    info->cbNonce = static_cast<ULONG>(nonce.size());
    info->pbAuthData = reinterpret_cast<PUCHAR>(const_cast<char*>(direction));
    info->cbAuthData = static_cast<ULONG>(std::strlen(direction));
    info->pbTag = reinterpret_cast<PUCHAR>(&tag[0]);
    info->cbTag = static_cast<ULONG>(tag.size());
}

class Socket {
public:
    Socket() = default;
    ~Socket() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET s_ = INVALID_SOCKET;
};

// The end of one delivery attempt: a collector that trickles its answer
// (or reads the request slowly) must not hold the delivery for longer.
class Deadline {
public:
    explicit Deadline(DWORD ms) : end_(GetTickCount64() + ms) {}
    // What is left, at least 0.
    DWORD Left() const {
        const ULONGLONG now = GetTickCount64();
        return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
    }

private:
    ULONGLONG end_;
};

// Waits until s can be written (or read) or has failed, at most until the
// deadline; true when it is ready.
bool WaitReady(SOCKET s, bool write, const Deadline& deadline) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    const DWORD left = deadline.Left();
    if (left == 0) return false;
    timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
    const int n = write ? select(0, nullptr, &ready, &failed, &wait) : select(0, &ready, nullptr, &failed, &wait);
    return n > 0 && FD_ISSET(s, &ready) && !FD_ISSET(s, &failed);
}

// Connects without blocking; the socket stays non-blocking, every later
// call waits through WaitReady.
bool ConnectWithin(const Endpoint& endpoint, const Deadline& deadline, Socket* sock) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);

    sock->s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock->s_ == INVALID_SOCKET) return false;
    u_long nonBlocking = 1;
    if (ioctlsocket(sock->s_, FIONBIO, &nonBlocking) != 0) return false;
    if (connect(sock->s_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        return false;
    }
    if (!WaitReady(sock->s_, true, deadline)) return false;
    int error = 0;
    int size = sizeof(error);
    return getsockopt(sock->s_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
}

bool SendAll(SOCKET s, const char* bytes, size_t count, const Deadline& deadline) {
    size_t sent = 0;
    while (sent < count) {
        if (!WaitReady(s, true, deadline)) return false;
        const int n = send(s, bytes + sent, static_cast<int>(count - sent), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One receive within the deadline: the count, 0 for the peer's end, -1
// for a failure or the deadline.
int ReceiveWithin(SOCKET s, char* buffer, size_t count, const Deadline& deadline) {
    for (;;) {
        if (!WaitReady(s, false, deadline)) {
            WSASetLastError(WSAETIMEDOUT);
            return -1;
        }
        const int n = recv(s, buffer, static_cast<int>(count), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        return n < 0 ? -1 : n;
    }
}

// The non-blocking socket under a TLS session, every wait within the
// delivery's deadline.
class DeadlineTransport : public ITlsTransport {
public:
    DeadlineTransport(SOCKET s, const Deadline& deadline) : s_(s), deadline_(deadline) {}
    size_t ReceiveRaw(char* buffer, size_t count) override {
        const int n = ReceiveWithin(s_, buffer, count, deadline_);
        if (n == 0) throw "Server can't send data";
        if (n < 0) throw "socket recv failed";
        return static_cast<size_t>(n);
    }
    void SendRaw(const char* bytes, size_t count) override {
        if (!SendAll(s_, bytes, count, deadline_)) throw "socket send failed";
    }

private:
    SOCKET s_;
    const Deadline& deadline_;
};

// The request and the start of the answer, over TLS or plain.
class Exchange {
public:
    Exchange(SOCKET s, const Deadline& deadline) : s_(s), deadline_(deadline), transport_(s, deadline) {}
    ~Exchange() {
        if (tls_) tls_->Shutdown();
    }
    // Throws when the handshake or the certificate fails.
    void StartTls(const std::string& host) { tls_.reset(new TlsChannel(transport_, host, nullptr)); }
    bool Send(const std::string& bytes) {
        if (!tls_) return SendAll(s_, bytes.data(), bytes.size(), deadline_);
        try {
            tls_->Write(bytes.data(), bytes.size());
            return true;
        } catch (...) {
            return false;
        }
    }
    int Receive(char* buffer, size_t count) {
        if (!tls_) return ReceiveWithin(s_, buffer, count, deadline_);
        try {
            return static_cast<int>(tls_->Read(buffer, count, false));
        } catch (...) {
            return -1;
        }
    }

private:
    SOCKET s_;
    const Deadline& deadline_;
    DeadlineTransport transport_;
    std::unique_ptr<TlsChannel> tls_;
};

}  // namespace

// ---- Text helpers

std::string Base64Encode(const std::string& bytes) {
    if (bytes.empty()) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    DWORD size = 0;
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size) || size == 0) {
        return {};
    }
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, &text[0], &size)) return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool Base64Decode(const std::string& text, std::string* bytes) {
    bytes->clear();
    if (text.empty()) return true;
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr)) {
        return false;
    }
    std::string decoded(size, '\0');
    if (size > 0 && !CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                                          reinterpret_cast<BYTE*>(&decoded[0]), &size, nullptr, nullptr)) {
        return false;
    }
    decoded.resize(size);
    // The decoder skips white space and ignores unused bits: only the one
    // text that encodes these bytes is canonical.
    if (decoded.empty() || Base64Encode(decoded) != text) return false;
    *bytes = std::move(decoded);
    return true;
}

bool IsValidUtf8(const std::string& text) {
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               nullptr, 0) > 0;
}

std::string JsonLine(const Json::Value& value) { return CompactJson(value); }

std::string HexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string WideToUtf8Text(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// ---- Crypto

bool Sha256(const std::string& bytes, std::string* digest) {
    BcryptAlgorithm sha(BCRYPT_SHA256_ALGORITHM);
    if (!sha.get()) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(sha.get(), &hash, nullptr, 0, nullptr, 0, 0) != kStatusSuccess) return false;
    digest->assign(32, '\0');
    const bool ok =
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                       static_cast<ULONG>(bytes.size()), 0) == kStatusSuccess &&
        BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(&(*digest)[0]), 32, 0) == kStatusSuccess;
    BCryptDestroyHash(hash);
    return ok;
}

bool RandomBytes(size_t count, std::string* bytes) {
    bytes->assign(count, '\0');
    return count == 0 || BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&(*bytes)[0]),
                                         static_cast<ULONG>(count),
                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == kStatusSuccess;
}

const char kRequestDirection[] = "zel-seal-v1 request";
const char kResponseDirection[] = "zel-seal-v1 response";

bool SealText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& plain, std::string* sealed) {
    BcryptAlgorithm aes(BCRYPT_AES_ALGORITHM);
    BcryptKey key;
    if (!OpenGcm(aes) || !SealKey(appId, appKey, aes.get(), &key)) return false;
    std::string nonce;
    if (!RandomBytes(kNonceSize, &nonce)) return false;
    std::string tag(kTagSize, '\0');
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    InitAuthInfo(&info, nonce, direction, tag);
    // GCM wants a buffer even for an empty text.
    std::string input = plain.empty() ? std::string(1, '\0') : plain;
    std::string cipher(input.size(), '\0');
    ULONG written = 0;
    if (BCryptEncrypt(key.get(), reinterpret_cast<PUCHAR>(&input[0]), static_cast<ULONG>(plain.size()),
                      &info, nullptr, 0, reinterpret_cast<PUCHAR>(&cipher[0]),
                      static_cast<ULONG>(cipher.size()), &written, 0) != kStatusSuccess ||
        written != plain.size()) {
        return false;
    }
    cipher.resize(plain.size());
    *sealed = Base64Encode(std::string(1, static_cast<char>(kSealVersion)) + nonce + cipher + tag);
    return true;
}

bool OpenText(const std::string& appId, const std::string& appKey, const char* direction,
              const std::string& sealed, std::string* plain) {
    plain->clear();
    std::string raw;
    if (!Base64Decode(sealed, &raw) || raw.size() < 1 + kNonceSize + kTagSize ||
        static_cast<unsigned char>(raw[0]) != kSealVersion) {
        return false;
    }
    BcryptAlgorithm aes(BCRYPT_AES_ALGORITHM);
    BcryptKey key;
    if (!OpenGcm(aes) || !SealKey(appId, appKey, aes.get(), &key)) return false;
    std::string nonce = raw.substr(1, kNonceSize);
    std::string tag = raw.substr(raw.size() - kTagSize);
    std::string cipher = raw.substr(1 + kNonceSize, raw.size() - 1 - kNonceSize - kTagSize);
    const size_t length = cipher.size();
    if (cipher.empty()) cipher.push_back('\0');
    std::string output(cipher.size(), '\0');
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    InitAuthInfo(&info, nonce, direction, tag);
    ULONG written = 0;
    if (BCryptDecrypt(key.get(), reinterpret_cast<PUCHAR>(&cipher[0]), static_cast<ULONG>(length), &info,
                      nullptr, 0, reinterpret_cast<PUCHAR>(&output[0]), static_cast<ULONG>(output.size()),
                      &written, 0) != kStatusSuccess ||
        written != length) {
        return false;
    }
    output.resize(length);
    *plain = output;
    return true;
}

bool BuildSealedRequest(const std::string& appId, const std::string& appKey,
                        const std::string& urlVersion, const std::string& apiPath,
                        const std::string& body, const std::string& challenge, std::string* request) {
    if (apiPath.empty() || apiPath[0] != '/') return false;
    for (char c : urlVersion + apiPath) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;  // no room to split the line
    }
    std::string sealed;
    if (!SealText(appId, appKey, kRequestDirection, body, &sealed)) return false;
    Json::Value envelope(Json::objectValue);
    envelope["app_id"] = IsValidUtf8(appId) ? appId : std::string();
    envelope["challenge"] = HexOf(challenge);
    envelope["data"] = sealed;
    const std::string content = JsonLine(envelope);
    *request = "POST " + urlVersion + apiPath + " HTTP/1.0\r\n"
               "Content-Type: application/json\r\n"
               "Content-Length: " + std::to_string(content.size()) + "\r\n"
               "Connection: close\r\n"
               "\r\n" + content;
    return true;
}

// ---- Machine identifier

std::string MachineId(int version, int variant) {
    std::wstring guid;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        wchar_t value[128] = {};
        DWORD size = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            guid = value;
        }
        RegCloseKey(key);
    }
    if (guid.empty()) {
        // No machine GUID: the system volume's serial number still tells
        // machines apart and says nothing about the user.
        DWORD serial = 0;
        if (!GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return {};
        guid = L"volume-" + std::to_wstring(serial);
    }
    std::string digest;
    if (!Sha256("zel-mid|" + std::to_string(version) + "|" + std::to_string(variant) + "|" +
                    WideToUtf8Text(guid),
                &digest)) {
        return {};
    }
    return HexOf(digest.substr(0, 16));
}

// ---- Outbox

// A writer holds the file's mutex for one file access; any program of the
// user may open the mutex too, so the wait for it is bounded and a caller
// that did not get it leaves the file alone.
constexpr DWORD kOutboxLockWaitMs = 2000;

class Outbox::Lock {
public:
    explicit Lock(HANDLE mutex) {
        // An owner that died mid-write leaves the mutex abandoned: still ours.
        const DWORD result = mutex ? WaitForSingleObject(mutex, kOutboxLockWaitMs) : WAIT_FAILED;
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) mutex_ = mutex;
    }
    ~Lock() {
        if (mutex_) ReleaseMutex(mutex_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool owned() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_ = nullptr;
};

namespace {

HANDLE OpenOutboxFile(const std::wstring& path, DWORD access, DWORD disposition) {
    return OpenFileInHeldFolder(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition);
}

int64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}

// count bytes from offset (fewer at the end of the file).
std::string ReadRange(HANDLE file, int64_t offset, size_t count) {
    std::string out(count, '\0');
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    DWORD read = 0;
    if (count == 0 || !SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(file, &out[0], static_cast<DWORD>(count), &read, nullptr)) {
        read = 0;
    }
    out.resize(read);
    return out;
}

// The file, or as much of its start as a file of ours can hold.
std::string ReadHead(HANDLE file) {
    const int64_t size = SizeOf(file);
    return size <= 0 ? std::string() : ReadRange(file, 0, static_cast<size_t>(size < kOutboxLimit ? size : kOutboxLimit));
}

// The newest whole lines of the file that fit into keepBytes, whatever
// the file's size: only its end is read.
std::string NewestLinesOf(HANDLE file, size_t keepBytes) {
    const int64_t size = SizeOf(file);
    // One byte more than kept tells whether the kept part starts a line.
    const int64_t offset = size > static_cast<int64_t>(keepBytes) + 1 ? size - keepBytes - 1 : 0;
    return NewestWholeLines(ReadRange(file, offset, static_cast<size_t>(size - offset)), offset == 0, keepBytes);
}

bool Rewrite(HANDLE file, const std::string& bytes) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD written = 0;
    if (!bytes.empty() && !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return false;
    }
    return SetEndOfFile(file) != FALSE;
}

}  // namespace

HANDLE HoldFolder(const std::wstring& folder) {
    // No FILE_SHARE_DELETE: while this handle is open nobody can rename or
    // delete the folder, so its path keeps naming this very folder. The
    // handle asks for FILE_LIST_DIRECTORY because an open for attributes
    // only takes no part in the sharing checks and would block nothing.
    // Without its trailing backslash: a name ending in one is resolved
    // through a link in its place.
    std::wstring name = folder;
    while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    HANDLE held = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(held, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsOpenedAt(held, folder)) {
        CloseHandle(held);
        return nullptr;
    }
    return held;
}

namespace {

// One CreateFileW, kept only when the file is a single-named plain file at
// path itself. A file this call made elsewhere (through a swapped folder) is
// deleted again through its own handle, never by name.
HANDLE OpenCheckedOnce(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    const bool creates = disposition == CREATE_NEW;
    HANDLE file = CreateFileW(path.c_str(), creates ? access | DELETE : access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1 ||
        !IsOpenedAt(file, path)) {
        if (creates) {
            FILE_DISPOSITION_INFO dispose{TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
        }
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

HANDLE OpenFileInHeldFolder(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    if (disposition != OPEN_ALWAYS) return OpenCheckedOnce(path, access, share, disposition);
    // OPEN_ALWAYS as an open of what exists, else a new file: only a file
    // made by this call is ever deleted when the check refuses it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE file = OpenCheckedOnce(path, access, share, OPEN_EXISTING);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
        file = OpenCheckedOnce(path, access, share, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

Outbox::Outbox(const std::wstring& folder)
    : path_(folder + L"zel_outbox.jsonl"),
      folder_(HoldFolder(folder)),
      mutex_(CreateSharedMutex(OutboxMutexName(folder).c_str())) {}

Outbox::~Outbox() {
    if (mutex_) CloseHandle(mutex_);
    if (folder_) CloseHandle(folder_);
}

bool Outbox::Append(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        // A line no file of ours can hold is left out, not its neighbours.
        if (line.empty() || line.size() > kLineLimit || line.find('\n') != std::string::npos) continue;
        bytes += line + "\n";
    }
    // More than the file may hold: the newest lines that fit in half of it.
    if (static_cast<int64_t>(bytes.size()) > kOutboxLimit / 2) {
        bytes = NewestWholeLines(bytes, true, kOutboxLimit / 2);
    }
    if (bytes.empty()) return true;
    Lock lock(mutex_);
    if (!lock.owned()) return false;
    if (!folder_) return false;
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    const int64_t size = SizeOf(file);
    if (size + static_cast<int64_t>(bytes.size()) > kOutboxLimit) {
        // Full (or grown by someone else past any limit): keep the newest
        // whole lines so that with ours the file fills half of the limit.
        ok = Rewrite(file, NewestLinesOf(file, kOutboxLimit / 2 - bytes.size()));
    } else if (size > 0) {
        // A writer that died mid-line must not glue its half line to ours.
        if (ReadRange(file, size - 1, 1) != "\n") bytes.insert(0, "\n");
    }
    if (ok) {
        SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD written = 0;
        ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size();
    }
    CloseHandle(file);
    return ok;
}

std::string Outbox::ReadBatch(size_t maxBytes, int* lineCount) {
    std::string all = ReadAll();
    all.resize(WholeLinePrefix(all, maxBytes, lineCount));
    return all;
}

bool Outbox::DropDelivered(const std::string& sent) {
    Lock lock(mutex_);
    if (!lock.owned()) return false;
    if (!folder_) return false;
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = false;
    if (ReadRange(file, 0, sent.size()) == sent) {
        const int64_t rest = SizeOf(file) - static_cast<int64_t>(sent.size());
        ok = Rewrite(file, rest <= kOutboxLimit ? ReadRange(file, sent.size(), static_cast<size_t>(rest))
                                                : NewestLinesOf(file, kOutboxLimit / 2));
    }
    CloseHandle(file);
    return ok;
}

std::string Outbox::ReadAll() {
    Lock lock(mutex_);
    if (!lock.owned()) return {};
    if (!folder_) return {};
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string all = ReadHead(file);
    CloseHandle(file);
    return all;
}

std::wstring OutboxMutexName(const std::wstring& folder) { return ObjectName(L"ZelOutbox", folder); }

HANDLE CreateDeliveryMutex(const std::wstring& folder) {
    return CreateSharedMutex(ObjectName(L"ZelDelivery", folder).c_str());
}

// ---- Delivery

bool PostLines(const Endpoint& endpoint, const std::string& body, DWORD timeoutMs) {
    if (endpoint.host.empty() || endpoint.port <= 0 || endpoint.port > 65535) return false;
    const Deadline deadline(timeoutMs);
    Socket sock;
    if (!ConnectWithin(endpoint, deadline, &sock)) return false;
    Exchange exchange(sock.s_, deadline);
    if (endpoint.secure) {
        try {
            exchange.StartTls(endpoint.host);
        } catch (...) {
            return false;  // a refused certificate or handshake: the lines wait in the outbox
        }
    }
    std::string host = endpoint.host;
    if (endpoint.port != (endpoint.secure ? 443 : 80)) host += ":" + std::to_string(endpoint.port);
    const std::string path = endpoint.path.empty() ? "/" : endpoint.path;
    const std::string request = "POST " + path + " HTTP/1.1\r\n"
                                "Host: " + host + "\r\n"
                                "Content-Type: application/x-ndjson; charset=utf-8\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n"
                                "Connection: close\r\n"
                                "\r\n" + body;
    if (!exchange.Send(request)) return false;
    std::string answer;
    char buffer[512];
    while (answer.find("\r\n") == std::string::npos && answer.size() < 4096) {
        const int n = exchange.Receive(buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, n);
    }
    // "HTTP/1.x 2xx"
    return answer.size() >= 12 && answer.compare(0, 7, "HTTP/1.") == 0 && answer[8] == ' ' && answer[9] == '2';
}

int DeliverBatch(Outbox& outbox, const Endpoint& endpoint, DWORD timeoutMs) {
    int lines = 0;
    const std::string batch = outbox.ReadBatch(kBatchLimit, &lines);
    if (lines == 0) return 0;
    if (!PostLines(endpoint, batch, timeoutMs)) return -1;
    outbox.DropDelivered(batch);
    return lines;
}

std::wstring ModuleFolder(HMODULE module) {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2 - 1);
    // The long form: the final path of every open is compared with it.
    wchar_t longPath[MAX_PATH * 2] = {};
    const DWORD longLength = n ? GetLongPathNameW(path, longPath, MAX_PATH * 2) : 0;
    if (longLength > 0 && longLength < MAX_PATH * 2) {
        std::copy(longPath, longPath + longLength + 1, path);
        n = longLength;
    }
    std::wstring folder(path, n);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

}  // namespace zel
