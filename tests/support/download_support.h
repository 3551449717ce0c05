// Pieces of the download suites: served files and the file server, the
// reference package server at the address the build names, and the events
// the engine sent through the logger the tests give it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "support/peer_fixture.h"
#include "support/recording_logger.h"
#include "support/telemetry_support.h"

class IDownloader;

namespace testing_support {

// The logger the suites hand to the engine: a real one, sealing through a
// real copy of Zel.dll, that also keeps every event.
ILoggerServer* EngineLogger();
// Events sent through EngineLogger() since the start (or Forget).
std::vector<RecordedEvent> Events(const std::string& name = "");
void ForgetEvents();
// The "error_status" of every "vSoftDownloadError" so far.
std::vector<std::string> ErrorStatuses();

// Polls as the install runner does, about every 50 ms, until the
// downloader is ready or failed (or the time is up): its last state.
int RunToEnd(IDownloader* downloader, DWORD timeoutMs = 30000);

// size bytes of a fixed pseudo-random pattern.
std::string TestBytes(size_t size, unsigned seed = 1);

// Files the file server serves, in a folder it can read.
class ServedFiles {
public:
    ServedFiles();
    // Writes the file; its path as the server names it.
    std::string Add(const std::string& name, const std::string& bytes);
    // The folder as the server names it.
    std::string root() const;
    // A file added, as this program names it.
    std::wstring LocalPath(const std::string& name) const;

private:
    testing_support::TempFolder folder_;
};

// file_server.py's configuration with no routes yet.
Json::Value FileServerConfig(const std::string& address = "127.0.0.1", int port = 0);
// "http://address:port" of a running server.
std::string BaseUrl(const PeerFixture& server, const std::string& address = "127.0.0.1");
// The requests the server logged, once at least count have arrived.
std::vector<Json::Value> Requests(const PeerFixture& server, size_t count = 1, DWORD timeoutMs = 5000);
// The Range header of every GET logged.
std::vector<std::string> RangesAsked(const PeerFixture& server, size_t count);

// A package description with these URLs; with the setup program's size
// when size is not 0 (the download then holds every HEAD to it).
Json::Value Package(const std::vector<std::string>& urls, const std::string& md5 = "",
                    const std::string& version = "3.1.4.2", int64_t size = 0);
// The reference package server where the build's package host points
// (package.brisol.example is 127.0.0.80 in the test namespace).
Json::Value PackageServerConfig(const Json::Value& package, const std::string& mode = "ok");

// Winsock, GlobalSettings and a test inside the harness; the engine, the
// network code and the package record report to EngineLogger().
class DownloadTest : public testing_support::NetTest {
protected:
    void SetUp() override;
    ILoggerServer* NetworkLogger() override { return EngineLogger(); }
};

}  // namespace testing_support
