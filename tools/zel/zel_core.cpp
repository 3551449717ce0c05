#include "tools/zel/zel_core.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>

namespace zel {

namespace {

constexpr NTSTATUS kStatusSuccess = 0;

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    const char* at = std::strchr(kBase64Alphabet, c);
    return (c != 0 && at) ? static_cast<int>(at - kBase64Alphabet) : -1;
}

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

// The GCM key of an application: SHA-256 of its id and key.
bool SealKey(const std::string& appId, const std::string& appKey, BCRYPT_ALG_HANDLE aes,
             BcryptKey* key) {
    if (appId.empty() || appKey.empty()) return false;
    std::string digest;
    if (!Sha256("zel-seal-v1|" + appId + "|" + appKey, &digest)) return false;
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

bool ConnectWithin(const Endpoint& endpoint, DWORD timeoutMs, Socket* sock) {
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
    ioctlsocket(sock->s_, FIONBIO, &nonBlocking);
    if (connect(sock->s_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        return false;
    }
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(sock->s_, &writable);
    FD_SET(sock->s_, &failed);
    timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    if (select(0, nullptr, &writable, &failed, &wait) != 1 || FD_ISSET(sock->s_, &failed)) return false;
    int error = 0;
    int size = sizeof(error);
    getsockopt(sock->s_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    if (error != 0) return false;
    nonBlocking = 0;
    ioctlsocket(sock->s_, FIONBIO, &nonBlocking);
    const DWORD ioTimeout = timeoutMs;
    setsockopt(sock->s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ioTimeout), sizeof(ioTimeout));
    setsockopt(sock->s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ioTimeout), sizeof(ioTimeout));
    return true;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// ---- Text helpers

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += (i + 1 < bytes.size()) ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Base64Decode(const std::string& text, std::string* bytes) {
    bytes->clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding) return false;  // '=' only at the very end
            v[k] = Base64Value(c);
            if (v[k] < 0) return false;
        }
        const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        bytes->push_back(static_cast<char>((n >> 16) & 0xFF));
        if (padding < 2) bytes->push_back(static_cast<char>((n >> 8) & 0xFF));
        if (padding < 1) bytes->push_back(static_cast<char>(n & 0xFF));
    }
    return true;
}

bool IsValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more) return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[k] & 0x3F);
        }
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += more + 1;
    }
    return true;
}

std::string JsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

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
                        const std::string& body, std::string* request) {
    if (apiPath.empty() || apiPath[0] != '/') return false;
    for (char c : urlVersion + apiPath) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;  // no room to split the line
    }
    std::string sealed;
    if (!SealText(appId, appKey, kRequestDirection, body, &sealed)) return false;
    const std::string content = "{\"app_id\":" + JsonQuoted(IsValidUtf8(appId) ? appId : std::string()) +
                                ",\"data\":\"" + sealed + "\"}";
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

class Outbox::Lock {
public:
    explicit Lock(HANDLE mutex) : mutex_(mutex) {
        // An owner that died mid-write leaves the mutex abandoned: still ours.
        if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    }
    ~Lock() {
        if (mutex_) ReleaseMutex(mutex_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    HANDLE mutex_;
};

namespace {

// The folder belongs to the user while the installer runs elevated: a link
// planted under the outbox's name must not make us write another file.
HANDLE OpenOutboxFile(const std::wstring& path, DWORD access, DWORD disposition) {
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

std::string ReadWhole(HANDLE file) {
    std::string out;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > 64 * kOutboxLimit) return out;
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(file, &out[0], static_cast<DWORD>(out.size()), &read, nullptr)) read = 0;
    out.resize(read);
    return out;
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

Outbox::Outbox(const std::wstring& folder)
    : path_(folder + L"zel_outbox.jsonl"),
      mutex_(CreateMutexW(nullptr, FALSE, ObjectName(L"ZelOutbox", folder).c_str())) {}

Outbox::~Outbox() {
    if (mutex_) CloseHandle(mutex_);
}

bool Outbox::Append(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        if (line.empty() || line.find('\n') != std::string::npos) return false;
        // Lines past the limit would not fit even alone: the oldest go.
        if (static_cast<int64_t>(bytes.size() + line.size()) + 1 > kOutboxLimit / 2) bytes.clear();
        if (static_cast<int64_t>(line.size()) + 1 > kOutboxLimit / 2) return false;
        bytes += line + "\n";
    }
    if (bytes.empty()) return true;
    Lock lock(mutex_);
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    if (size.QuadPart + static_cast<int64_t>(bytes.size()) > kOutboxLimit) {
        // Full: keep the newest lines that fit in half the limit.
        std::string all = ReadWhole(file);
        size_t start = all.size() > static_cast<size_t>(kOutboxLimit / 2) ? all.size() - kOutboxLimit / 2 : 0;
        if (start > 0) {
            const size_t newline = all.find('\n', start - 1);
            start = newline == std::string::npos ? all.size() : newline + 1;
        }
        ok = Rewrite(file, all.substr(start));
    } else if (size.QuadPart > 0) {
        // A writer that died mid-line must not glue its half line to ours.
        char last = '\n';
        DWORD read = 0;
        SetFilePointer(file, -1, nullptr, FILE_END);
        if (ReadFile(file, &last, 1, &read, nullptr) && read == 1 && last != '\n') bytes.insert(0, "\n");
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
    *lineCount = 0;
    std::string all = ReadAll();
    size_t end = 0;
    while (end < all.size()) {
        const size_t newline = all.find('\n', end);
        if (newline == std::string::npos) break;  // a half-written last line waits
        if (*lineCount > 0 && newline + 1 > maxBytes) break;
        end = newline + 1;
        ++*lineCount;
    }
    return all.substr(0, end);
}

bool Outbox::DropDelivered(const std::string& sent) {
    Lock lock(mutex_);
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    const std::string all = ReadWhole(file);
    bool ok = false;
    if (all.compare(0, sent.size(), sent) == 0) ok = Rewrite(file, all.substr(sent.size()));
    CloseHandle(file);
    return ok;
}

std::string Outbox::ReadAll() {
    Lock lock(mutex_);
    HANDLE file = OpenOutboxFile(path_, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string all = ReadWhole(file);
    CloseHandle(file);
    return all;
}

HANDLE CreateDeliveryMutex(const std::wstring& folder) {
    return CreateMutexW(nullptr, FALSE, ObjectName(L"ZelDelivery", folder).c_str());
}

// ---- Delivery

bool PostLines(const Endpoint& endpoint, const std::string& body, DWORD timeoutMs) {
    if (endpoint.host.empty() || endpoint.port <= 0 || endpoint.port > 65535) return false;
    Socket sock;
    if (!ConnectWithin(endpoint, timeoutMs, &sock)) return false;
    std::string host = endpoint.host;
    if (endpoint.port != 80) host += ":" + std::to_string(endpoint.port);
    const std::string path = endpoint.path.empty() ? "/" : endpoint.path;
    const std::string request = "POST " + path + " HTTP/1.1\r\n"
                                "Host: " + host + "\r\n"
                                "Content-Type: application/x-ndjson; charset=utf-8\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n"
                                "Connection: close\r\n"
                                "\r\n" + body;
    if (!SendAll(sock.s_, request)) return false;
    std::string answer;
    char buffer[512];
    while (answer.find("\r\n") == std::string::npos && answer.size() < 4096) {
        const int n = recv(sock.s_, buffer, sizeof buffer, 0);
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
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2 - 1);
    std::wstring folder(path, n);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

}  // namespace zel
