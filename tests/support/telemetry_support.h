// Pieces of the telemetry suites: a loopback collector that receives what
// Zel.dll delivers, folders for loaded libraries, the outbox, and zip
// archives written by hand.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <json/json.h>

#include "support/test_support.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A telemetry collector on 127.0.0.1: answers every POST with 200 and
// keeps each line of its body as JSON.
class Collector {
public:
    Collector();
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    int port() const { return port_; }
    std::vector<Json::Value> Lines();
    std::vector<std::string> RequestLines();  // "POST /path HTTP/1.1" of each request
    // Waits until at least count lines arrived.
    bool WaitForLines(size_t count, DWORD timeoutMs);

private:
    void Serve();
    void Handle(SOCKET connection);

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Json::Value> lines_;
    std::vector<std::string> requests_;
};

// A collector on 127.0.0.1 that reads the request and then answers one
// byte every intervalMs, never a whole line, until it goes away.
class TricklingCollector {
public:
    explicit TricklingCollector(DWORD intervalMs);
    ~TricklingCollector();
    TricklingCollector(const TricklingCollector&) = delete;
    TricklingCollector& operator=(const TricklingCollector&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_; }
    // Ends every connection now (and accepts no more).
    void Stop();

private:
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    DWORD intervalMs_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A folder for a library that stays loaded until the process ends (so the
// folder cannot be removed at once): under %TEMP%\zel-tests\, whose older
// folders are removed when a new one is made.
std::wstring NewLibraryFolder();

// The build's folders.
std::wstring ZelFolder();           // bin\zel\ (Zel.dll, Zel.exe)
std::wstring ZelArchive();          // generated\Zel.zip
std::wstring VariantArchive(const std::wstring& name);  // bin\zel_variants\<name>.zip
std::wstring VariantFolder(const std::wstring& name);

// The outbox Zel.dll keeps in its folder, one JSON value per line.
std::wstring OutboxPath(const std::wstring& folder);
std::vector<Json::Value> OutboxLines(const std::wstring& folder);
// Committed lines reach the file a moment after the commit: waits until
// the outbox holds count lines (or the time is up); its lines.
std::vector<Json::Value> WaitForOutboxLines(const std::wstring& folder, size_t count, DWORD timeoutMs = 5000);

Json::Value ParseJson(const std::string& text);

// The records of one kind ("event", "status", ...) among lines; for
// "event" optionally only those named eventName.
std::vector<Json::Value> Records(const std::vector<Json::Value>& lines, const std::string& record,
                                 const std::string& eventName = "");
// The value of a field tag of a record: its int, its text, or "" when absent.
std::vector<std::string> FieldTexts(const Json::Value& record, int tag);
bool FieldInt(const Json::Value& record, int tag, int* value);
// A property of an event as written: its JSON value ("int", "bool" or "string").
Json::Value Property(const Json::Value& event, const std::string& key);
std::vector<std::string> PropertyKeys(const Json::Value& event);

// A zip archive of stored entries, names exactly as given.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries);

// Copies a file; false when it could not.
bool CopyInto(const std::wstring& from, const std::wstring& to);

// Renames a folder (paths without a trailing backslash) from outside Wine,
// as a program of the user would while the folder is in use; true once the
// new name shows.
bool MoveFolderFromOutside(const std::wstring& from, const std::wstring& to);

// Runs a program with a command line and waits for it; its exit code.
DWORD RunProgram(const std::wstring& commandLine, DWORD timeoutMs);

}  // namespace testing_support
