#include "support/download_support.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "download/downloader.h"
#include "package/pkg_info.h"
#include "platform/encoding.h"
#include "platform/strings.h"
#include "telemetry/c_logger_server.h"
#include "support/telemetry_support.h"

namespace testing_support {

namespace {

// The real logger with a record of the events sent through it.
class KeepingLogger final : public ILoggerServer {
public:
    KeepingLogger() : real_(testing_support::ZelArchive(), testing_support::NewLibraryFolder()) {}

    bool WriteActionRecord(const std::string& a, const std::string& b, const std::string& c) noexcept override {
        return real_.WriteActionRecord(a, b, c);
    }
    bool WriteStatusRecord(int status, const std::string& a, const std::string& b, const std::string& c,
                           const std::string& d, std::vector<std::string> files) noexcept override {
        return real_.WriteStatusRecord(status, a, b, c, d, std::move(files));
    }
    bool SendEvent(const std::string& eventName) noexcept override {
        kept_.SendEvent(eventName);
        return real_.SendEvent(eventName);
    }
    void ClearProperties() noexcept override {
        kept_.ClearProperties();
        real_.ClearProperties();
    }
    void SetIntProperty(const std::string& key, int32_t value) noexcept override {
        kept_.SetIntProperty(key, value);
        real_.SetIntProperty(key, value);
    }
    void SetBoolProperty(const std::string& key, bool value) noexcept override {
        kept_.SetBoolProperty(key, value);
        real_.SetBoolProperty(key, value);
    }
    void SetStringProperty(const std::string& key, const std::string& value) noexcept override {
        kept_.SetStringProperty(key, value);
        real_.SetStringProperty(key, value);
    }
    bool WriteStartRecord(int kind, const std::string& a, const std::string& b,
                          const std::string& c) noexcept override {
        return real_.WriteStartRecord(kind, a, b, c);
    }
    std::string BuildHttpData(const std::string& apiPath, const std::string& body) noexcept override {
        return real_.BuildHttpData(apiPath, body);
    }
    std::string DecryptData(const std::string& data) noexcept override { return real_.DecryptData(data); }
    std::string GetMid() noexcept override { return real_.GetMid(); }
    std::string GetMidEx(int variant) noexcept override { return real_.GetMidEx(variant); }
    void Enable() noexcept override { real_.Enable(); }
    bool Disable() noexcept override { return real_.Disable(); }
    bool OpenUrl(const std::string&) noexcept override { return false; }
    int CallReserved(const std::string& a, const std::string& b, int x, int y, int z) noexcept override {
        return real_.CallReserved(a, b, x, y, z);
    }

    std::vector<RecordedEvent> events() { return kept_.events(); }
    void forget() { kept_.Forget(); }

private:
    CLoggerServer real_;
    testing_support::RecordingLogger kept_;
};

KeepingLogger& Logger() {
    static KeepingLogger logger;
    return logger;
}

}  // namespace

ILoggerServer* EngineLogger() { return &Logger(); }

std::vector<RecordedEvent> Events(const std::string& name) {
    std::vector<RecordedEvent> events;
    for (const RecordedEvent& event : Logger().events()) {
        if (name.empty() || event.name == name) events.push_back(event);
    }
    return events;
}

void ForgetEvents() { Logger().forget(); }

std::vector<std::string> ErrorStatuses() {
    std::vector<std::string> statuses;
    for (const RecordedEvent& event : Events("vSoftDownloadError")) {
        const auto it = event.strings.find("error_status");
        statuses.push_back(it == event.strings.end() ? std::string() : it->second);
    }
    return statuses;
}

int RunToEnd(IDownloader* downloader, DWORD timeoutMs) {
    int state = DOWNLOAD_RUNNING;
    testing_support::WaitUntil(
        [&] {
            state = downloader->Poll();
            if (state == DOWNLOAD_READY || state == DOWNLOAD_FAILED) return true;
            Sleep(40);
            return false;
        },
        timeoutMs);
    return state;
}

std::string TestBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    uint32_t state = 2463534242u + seed;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

ServedFiles::ServedFiles() : folder_(L"Z:\\tmp\\") {}

std::string ServedFiles::Add(const std::string& name, const std::string& bytes) {
    const std::wstring path = LocalPath(name);
    testing_support::WriteFileBytes(path, bytes);
    return testing_support::UnixPathOf(path);
}

std::wstring ServedFiles::LocalPath(const std::string& name) const { return folder_ / AnsiToWide(name); }

std::string ServedFiles::root() const { return testing_support::UnixPathOf(folder_.path()); }

Json::Value FileServerConfig(const std::string& address, int port) {
    Json::Value config;
    config["address"] = address;
    config["port"] = port;
    config["routes"] = Json::Value(Json::objectValue);
    return config;
}

std::string BaseUrl(const PeerFixture& server, const std::string& address) {
    return "http://" + address + ":" + FormatInt64(server.port());
}

std::vector<Json::Value> Requests(const PeerFixture& server, size_t count, DWORD timeoutMs) {
    std::vector<Json::Value> requests;
    testing_support::WaitUntil(
        [&] {
            requests.clear();
            if (!server.Has("requests.jsonl")) return count == 0;
            for (const std::string& line : SplitNarrow(server.Read("requests.jsonl", 0), "\n")) {
                requests.push_back(testing_support::ParseJson(line));
            }
            return requests.size() >= count;
        },
        timeoutMs);
    return requests;
}

std::vector<std::string> RangesAsked(const PeerFixture& server, size_t count) {
    std::vector<std::string> ranges;
    for (const Json::Value& request : Requests(server, count)) {
        if (request["method"].asString() == "GET") ranges.push_back(request["range"].asString());
    }
    return ranges;
}

Json::Value Package(const std::vector<std::string>& urls, const std::string& md5, const std::string& version,
                    int64_t size) {
    Json::Value package;
    package["info"]["package_name"] = "澄明数据恢复专家";
    package["info"]["version"] = version;
    if (size != 0) package["info"]["size"] = static_cast<Json::Int64>(size);
    package["info"]["origin_size"] = 4194304;
    if (!md5.empty()) package["info"]["md5"] = md5;
    package["urls"] = Json::Value(Json::arrayValue);
    int id = 1;
    for (const std::string& url : urls) {
        Json::Value entry;
        entry["id"] = id;
        entry["url"] = url;
        entry["rank"] = 10 - id;  // kept in the order given
        ++id;
        package["urls"].append(entry);
    }
    return package;
}

Json::Value PackageServerConfig(const Json::Value& package, const std::string& mode) {
    Json::Value config;
    config["address"] = "127.0.0.80";
    config["port"] = settings::kPackagePort;
    config["mode"] = mode;
    config["package"] = package;
    return config;
}

void DownloadTest::SetUp() {
    NetTest::SetUp();
    SetPkgInfoLogger(EngineLogger());
}

}  // namespace testing_support
