// The config.ini record: the last verified download (its MD5 digest and
// path), kept across runs in the cache folder, and the program that
// started the installer. Read through the profile functions and written
// through a checked handle in the same form (UTF-16LE with a byte-order
// mark), section "General". The record is optional: without a cache folder it has
// no file (an empty iniPath) and only lives in memory.
#pragma once

#include <mutex>
#include <string>

#include "platform/unique_handle.h"

class DownloadCache {
public:
    // Loads iniPath: an existing file's entry is kept only while the file it
    // names still has its digest; a missing file is created with empty keys.
    // An empty iniPath reads and writes no file.
    explicit DownloadCache(const std::wstring& iniPath);

    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // Records md5 and path when path names a file directly inside the
    // config.ini's folder ("TELMAR\") and that file has exactly that digest
    // (written to config.ini when writing is on); otherwise empties the
    // record and the file's keys. False when nothing valid was recorded.
    // Any program of the user's can write config.ini: a path elsewhere is
    // never taken.
    bool SetCachedFile(const std::wstring& md5, const std::wstring& path, bool writing);
    // Records a file whose digest the caller has just computed from a
    // handle that denies writing (the downloader's check), and writes it to
    // config.ini, without reading the file once more.
    void RememberVerifiedFile(const std::wstring& md5, const std::wstring& path);
    // Stores the path of the program that started the installer and
    // writes it at once ("launch_appname").
    void SetLaunchAppName(const std::wstring& path);

    std::wstring md5() const;
    std::wstring path() const;
    const std::wstring& iniPath() const { return iniPath_; }

private:
    // config.ini opened for reading and writing, made when missing; none
    // when the file or a folder on the way is a link or it cannot be made:
    // nothing is written then.
    UniqueFileHandle OpenFile() const;
    bool InsideCacheFolder(const std::wstring& path) const;
    // Stores md5 and path when they differ from the record's.
    void Store(const std::wstring& md5, const std::wstring& path, bool writing);
    void Write(const wchar_t* key, const std::wstring& value) const;
    std::wstring Read(const wchar_t* key) const;

    mutable std::mutex lock_;
    std::wstring md5_;
    std::wstring path_;
    std::wstring launchAppName_;
    const std::wstring iniPath_;
};

// The process-wide record at GetCacheFolder() + "TELMAR\config.ini",
// loaded on the first call (thread-safe) and destroyed at process exit;
// without a cache folder it has no file.
DownloadCache& GetDownloadCache();
