// The config.ini record: the last verified download (its MD5 digest and
// path), kept across runs in the cache folder, and the program that
// started the installer. Read and written through the profile functions,
// section "General".
#pragma once

#include <mutex>
#include <string>

class DownloadCache {
public:
    // Loads iniPath: an existing file's entry is kept only while the file it
    // names still has its digest; a missing file is created with empty keys.
    explicit DownloadCache(const std::wstring& iniPath);

    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // Records md5 and path when the file at path has exactly that digest
    // (written to config.ini when writing is on); otherwise empties the
    // record and the file's keys. False when nothing valid was recorded.
    bool SetCachedFile(const std::wstring& md5, const std::wstring& path, bool writing);
    // Stores the path of the program that started the installer and
    // writes it at once ("launch_appname").
    void SetLaunchAppName(const std::wstring& path);

    std::wstring md5() const;
    std::wstring path() const;
    const std::wstring& iniPath() const { return iniPath_; }

private:
    // A missing config.ini is made as UTF-16LE with a byte-order mark, so
    // the profile functions keep every character of a path. False when the
    // file is a link or cannot be made: nothing is written then.
    bool PrepareFile() const;
    void Write(const wchar_t* key, const std::wstring& value) const;
    std::wstring Read(const wchar_t* key) const;

    mutable std::mutex lock_;
    std::wstring md5_;
    std::wstring path_;
    std::wstring launchAppName_;
    const std::wstring iniPath_;
};

// The process-wide record at GetCacheFolder() + "TELMAR\config.ini",
// loaded on the first call (thread-safe) and destroyed at process exit.
DownloadCache& GetDownloadCache();
