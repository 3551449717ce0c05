#include "download/download_cache.h"

#include <windows.h>

#include <cstring>

#include "download/file_name_rules.h"
#include "download/ini_text.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/safe_file.h"

namespace {

const wchar_t kSection[] = L"General";
constexpr DWORD kValueChars = 1023;
// config.ini holds a few short keys; anything longer is not ours to edit.
constexpr DWORD kMaxIniBytes = 256 * 1024;
const char kByteOrderMark[] = "\xFF\xFE";

}  // namespace

DownloadCache::DownloadCache(const std::wstring& iniPath) : iniPath_(iniPath) {
    if (iniPath_.empty()) return;
    if (FileExists(iniPath_)) {
        SetCachedFile(Read(L"md5"), Read(L"path"), false);
    } else {
        Write(L"md5", L"");
        Write(L"path", L"");
    }
}

UniqueFileHandle DownloadCache::OpenFile() const {
    // No cache folder: a relative name would land in the current folder.
    if (iniPath_.empty()) return {};
    const std::wstring folder = DirectoryOfPath(iniPath_);
    if (!folder.empty() && !CreateFoldersNoLinks(folder)) return {};
    UniqueFileHandle file = OpenFileNoLinks(iniPath_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (file) return file;
    // It exists already: written into only when it is a plain file.
    return OpenFileNoLinks(iniPath_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
}

void DownloadCache::Write(const wchar_t* key, const std::wstring& value) const {
    // Read, changed and written back through the handle that was checked:
    // the profile functions open the path anew for every write, where a
    // folder link planted after the check would lead them elsewhere.
    UniqueFileHandle file = OpenFile();
    if (!file) return;
    std::string bytes(kMaxIniBytes, '\0');
    DWORD count = 0;
    if (!ReadFile(file.get(), &bytes[0], kMaxIniBytes, &count, nullptr) || count == kMaxIniBytes) return;
    bytes.resize(count);
    std::wstring text;
    if (bytes.size() >= 2 && bytes.compare(0, 2, kByteOrderMark, 2) == 0) {
        text.resize((bytes.size() - 2) / sizeof(wchar_t));
        if (!text.empty()) memcpy(&text[0], bytes.data() + 2, text.size() * sizeof(wchar_t));
    } else {
        text = AnsiToWide(bytes);  // written before in the ANSI code page
    }
    const std::wstring updated = SetIniValue(text, kSection, key, value);
    // UTF-16LE with its byte-order mark, so the profile functions keep
    // every character of a path.
    std::string out(kByteOrderMark, 2);
    out.append(reinterpret_cast<const char*>(updated.data()), updated.size() * sizeof(wchar_t));
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN)) return;
    if (WriteFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr) && written == out.size()) {
        SetEndOfFile(file.get());
    }
}

std::wstring DownloadCache::Read(const wchar_t* key) const {
    if (iniPath_.empty()) return {};
    wchar_t buffer[kValueChars + 1] = {};
    GetPrivateProfileStringW(kSection, key, L"", buffer, kValueChars, iniPath_.c_str());
    return buffer;
}

bool DownloadCache::InsideCacheFolder(const std::wstring& path) const {
    return !iniPath_.empty() && IsPlainFileName(FileNameOfPath(path)) &&
           SamePath(DirectoryOfPath(path), DirectoryOfPath(iniPath_));
}

bool DownloadCache::SetCachedFile(const std::wstring& md5, const std::wstring& path, bool writing) {
    if (md5.empty() || path.empty()) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (InsideCacheFolder(path) && AnsiToWide(FileMd5Hex(path)) == md5) {
        Store(md5, path, writing);
        return true;
    }
    if (!md5_.empty() || !path_.empty()) {
        Write(L"md5", L"");
        Write(L"path", L"");
        md5_.clear();
        path_.clear();
    }
    return false;
}

void DownloadCache::RememberVerifiedFile(const std::wstring& md5, const std::wstring& path) {
    if (md5.empty() || path.empty()) return;
    std::lock_guard<std::mutex> guard(lock_);
    Store(md5, path, true);
}

void DownloadCache::Store(const std::wstring& md5, const std::wstring& path, bool writing) {
    if (md5_ == md5 && path_ == path) return;
    md5_ = md5;
    path_ = path;
    if (writing) {
        Write(L"md5", md5);
        Write(L"path", path);
    }
}

void DownloadCache::SetLaunchAppName(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(lock_);
    launchAppName_ = path;
    Write(L"launch_appname", path);
}

std::wstring DownloadCache::md5() const {
    std::lock_guard<std::mutex> guard(lock_);
    return md5_;
}

std::wstring DownloadCache::path() const {
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

DownloadCache& GetDownloadCache() {
    static DownloadCache cache([] {
        const std::wstring folder = GetCacheFolder();
        return folder.empty() ? std::wstring() : folder + L"TELMAR\\config.ini";
    }());
    return cache;
}
