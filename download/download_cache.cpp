#include "download/download_cache.h"

#include <windows.h>

#include "download/file_name_rules.h"
#include "platform/encoding.h"
#include "platform/file_digest.h"
#include "platform/paths.h"
#include "platform/safe_file.h"

namespace {

const wchar_t kSection[] = L"General";
constexpr DWORD kValueChars = 1023;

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

bool DownloadCache::PrepareFile() const {
    // No cache folder: a relative name would land in the current folder.
    if (iniPath_.empty()) return false;
    const std::wstring folder = DirectoryOfPath(iniPath_);
    if (!folder.empty() && !CreateFoldersNoLinks(folder)) return false;
    UniqueFileHandle file = OpenFileNoLinks(iniPath_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (file) {
        static const BYTE kByteOrderMark[] = {0xFF, 0xFE};
        DWORD written = 0;
        return WriteFile(file.get(), kByteOrderMark, sizeof kByteOrderMark, &written, nullptr) &&
               written == sizeof kByteOrderMark;
    }
    // It exists already: write into it only when it is a plain file.
    return static_cast<bool>(
        OpenFileNoLinks(iniPath_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
}

void DownloadCache::Write(const wchar_t* key, const std::wstring& value) const {
    if (!PrepareFile()) return;
    WritePrivateProfileStringW(kSection, key, value.c_str(), iniPath_.c_str());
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
