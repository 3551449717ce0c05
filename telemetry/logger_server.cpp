#include "telemetry/c_logger_server.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "platform/file_stream.h"
#include "platform/paths.h"
#include "telemetry/event_id.h"
#include "telemetry/event_names.h"
#include "telemetry/run_reports.h"
#include "telemetry/sdk_loader.h"
#include "telemetry/telemetry_event.h"

namespace {

const int kStartRecordKind = 1;
const int kActionRecordKind = 2;
const int kStatusRecordKind = 4;
const int kSensorEventKind = 6;
// How long the crash report waits for the logger's lock.
const DWORD kCrashLockWaitMs = 500;

}  // namespace

CLoggerServer::CLoggerServer(const std::wstring& archivePath, const std::wstring& libraryFolder, Load load) {
    auto unpackAndLoad = [this, archivePath, libraryFolder] {
        CFileStream file(CFileStream::kOpenRead, archivePath);
        std::string archive(static_cast<size_t>(file.GetSize()), '\0');
        if (archive.empty() || file.Read(&archive[0], static_cast<int>(archive.size())) !=
                                   static_cast<int>(archive.size())) {
            throw "ZEL archive unreadable";
        }
        UnpackAndLoadSdkLibrary(this, libraryFolder, archive);
    };
    if (load == Load::kOnItsOwnThread) {
        StartLoad(unpackAndLoad);
        return;
    }
    try {
        unpackAndLoad();
    } catch (...) {
        // No library: every operation fails.
        LogCurrentFailure("logger load");
    }
}

void CLoggerServer::StartLoad(std::function<void()> load) {
    auto run = [this, load] {
        try {
            load();
        } catch (...) {
            // No library: the queue is dropped, every operation fails.
            LogCurrentFailure("logger load");
        }
        FinishLoad();
    };
    loadEnded_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    loading_ = true;
    try {
        if (loadEnded_) {
            loader_ = std::thread(run);
            return;
        }
    } catch (...) {
        LogCurrentFailure("logger load thread");
    }
    // No thread (or nothing to wait on): the load runs here after all.
    run();
}

void CLoggerServer::FinishLoad() {
    CXMutexLock guard(lock_);
    for (const auto& write : queued_) {
        try {
            write();
        } catch (...) {
            LogCurrentFailure("logger FinishLoad");
        }
    }
    queued_.clear();
    loading_ = false;
    if (loadEnded_) SetEvent(loadEnded_.get());
}

void CLoggerServer::WaitForLoad() const {
    if (loadEnded_) WaitForSingleObject(loadEnded_.get(), INFINITE);
}

CLoggerServer::~CLoggerServer() {
    // The loader thread uses this object to its end.
    if (loader_.joinable()) loader_.join();
    try {
        CXMutexLock guard(lock_);
        data_.reset();
        client_.reset();
        if (core_ && core_->sdkHandle && core_->zelFree) core_->zelFree(core_->sdkHandle);
        core_.reset();
        intProperties_.clear();
        boolProperties_.clear();
        stringProperties_.clear();
    } catch (...) {
        LogCurrentFailure("logger end");
    }
    // The library stays loaded: its delivery thread may still be running.
}

void CLoggerServer::SetLibrary(const std::wstring& path, HMODULE module) {
    sdkLibraryPath_ = path;
    sdkModule_ = module;
}
void CLoggerServer::SetCore(std::unique_ptr<SdkCoreFunctions> core) { core_ = std::move(core); }
void CLoggerServer::SetClient(std::unique_ptr<SdkClientFunctions> client) { client_ = std::move(client); }
void CLoggerServer::SetData(std::unique_ptr<SdkDataFunctions> data) { data_ = std::move(data); }

bool CLoggerServer::Usable() const { return client_ && core_ && core_->sdkHandle; }

void CLoggerServer::WriteText(void* client, int tag, const std::string& text) {
    if (!text.empty()) client_->zelCLTWriteData(client, tag, text.data(), static_cast<int>(text.size()));
}

template <typename Write>
bool CLoggerServer::WriteRecord(int kind, Write write) {
    CXMutexLock guard(lock_);
    if (loading_) {
        // In call order, as it would have been written now.
        queued_.push_back([this, kind, write] { WriteLoaded(kind, write); });
        return true;
    }
    return WriteLoaded(kind, write);
}

template <typename Write>
bool CLoggerServer::WriteLoaded(int kind, const Write& write) {
    void* client = nullptr;
    if (!Usable() || client_->zelCLTCreate(core_->sdkHandle, kind, &client) != 0) return false;
    write(client);
    client_->zelCLTCommit(client);
    client_->zelCLTFree(client);
    return true;
}

bool CLoggerServer::WriteActionRecord(const std::string& viewCode, const std::string& actionCode,
                                      const std::string& extra) noexcept {
    try {
        return WriteRecord(kActionRecordKind, [this, viewCode, actionCode, extra](void* client) {
            WriteText(client, 10, viewCode);
            WriteText(client, 11, actionCode);
            WriteText(client, 12, extra);
        });
    } catch (...) {
        LogCurrentFailure("logger WriteActionRecord");
        return false;
    }
}

bool CLoggerServer::WriteStatusRecord(int status, const std::string& text1, const std::string& text2,
                                      const std::string& text3, const std::string& text4,
                                      std::vector<std::string> files) noexcept {
    try {
        return WriteRecord(kStatusRecordKind, [this, status, text1, text2, text3, text4, files](void* client) {
            client_->zelCLTWriteInt(client, 50, status);
            WriteText(client, 51, text1);
            WriteText(client, 52, text2);
            WriteText(client, 53, text3);
            WriteText(client, 54, text4);
            // A file by its name only: its folder would tell the account
            // name and the user's folders.
            for (const std::string& file : files) {
                if (!file.empty() && FileExists(AnsiToWide(file))) {
                    WriteText(client, 55, WideToAnsi(FileNameOfPath(AnsiToWide(file))));
                }
            }
        });
    } catch (...) {
        LogCurrentFailure("logger WriteStatusRecord");
        return false;
    }
}

bool CLoggerServer::WriteStartRecord(int kind, const std::string& text1, const std::string& text2,
                                     const std::string& text3) noexcept {
    try {
        return WriteRecord(kStartRecordKind, [this, kind, text1, text2, text3](void* client) {
            client_->zelCLTWriteInt(client, 1, kind);
            WriteText(client, 2, text1);
            WriteText(client, 3, text2);
            WriteText(client, 4, text3);
        });
    } catch (...) {
        LogCurrentFailure("logger WriteStartRecord");
        return false;
    }
}

bool CLoggerServer::SendEvent(const std::string& eventName) noexcept {
    try {
        // The properties as they are now, also for an event that waits for
        // the library.
        CXMutexLock guard(lock_);
        return WriteRecord(kSensorEventKind, [this, eventName, ints = intProperties_, bools = boolProperties_,
                                              strings = stringProperties_](void* client) {
            const int32_t id = MakeEventId(static_cast<int64_t>(std::time(nullptr)), eventCounter_++);
            client_->zelCLTSensorWriteEvent(client, eventName.c_str(), id);
            for (const auto& p : ints) client_->zelCLTSensorWriteIntProperties(client, p.first.c_str(), p.second);
            for (const auto& p : bools) {
                client_->zelCLTSensorWriteBoolProperties(client, p.first.c_str(), p.second ? 1 : 0);
            }
            for (const auto& p : strings) {
                client_->zelCLTSensorWriteStringProperties(client, p.first.c_str(), p.second.c_str());
            }
        });
    } catch (...) {
        LogCurrentFailure("logger SendEvent");
        return false;
    }
}

void CLoggerServer::ClearProperties() noexcept {
    try {
        CXMutexLock guard(lock_);
        intProperties_.clear();
        boolProperties_.clear();
        stringProperties_.clear();
    } catch (...) {
        LogCurrentFailure("logger ClearProperties");
    }
}

// emplace keeps a value already there: the first value of a key wins.
void CLoggerServer::SetIntProperty(const std::string& key, int32_t value) noexcept {
    try {
        CXMutexLock guard(lock_);
        intProperties_.emplace(key, value);
    } catch (...) {
        LogCurrentFailure("logger SetIntProperty");
    }
}

void CLoggerServer::SetBoolProperty(const std::string& key, bool value) noexcept {
    try {
        CXMutexLock guard(lock_);
        boolProperties_.emplace(key, value);
    } catch (...) {
        LogCurrentFailure("logger SetBoolProperty");
    }
}

void CLoggerServer::SetStringProperty(const std::string& key, const std::string& utf8Value) noexcept {
    try {
        CXMutexLock guard(lock_);
        stringProperties_.emplace(key, utf8Value);
    } catch (...) {
        LogCurrentFailure("logger SetStringProperty");
    }
}

std::string CLoggerServer::CopyBuffer(char* buffer, int length) {
    std::string result;
    if (buffer && length > 0) result.assign(buffer, static_cast<size_t>(length));
    if (buffer && data_->zelDataFree) data_->zelDataFree(buffer);
    return result;
}

std::string CLoggerServer::BuildHttpData(const std::string& apiPath, const std::string& body) noexcept {
    try {
        WaitForLoad();
        CXMutexLock guard(lock_);
        if (!data_ || !data_->zelBuildHttpData) return {};
        int length = 0;
        char* buffer = data_->zelBuildHttpData(apiPath.c_str(), body.data(), static_cast<int>(body.size()),
                                               &length, 0, "/v1.1");
        return CopyBuffer(buffer, length);
    } catch (...) {
        LogCurrentFailure("logger BuildHttpData");
        return {};
    }
}

std::string CLoggerServer::DecryptData(const std::string& data) noexcept {
    try {
        WaitForLoad();
        CXMutexLock guard(lock_);
        if (!data_ || !data_->zelDecryptData) return {};
        int length = 0;
        char* buffer = data_->zelDecryptData(data.data(), static_cast<int>(data.size()), &length);
        return CopyBuffer(buffer, length);
    } catch (...) {
        LogCurrentFailure("logger DecryptData");
        return {};
    }
}

std::string CLoggerServer::GetMid() noexcept {
    try {
        WaitForLoad();
        CXMutexLock guard(lock_);
        // Whoever left the programme is not identified by any path.
        if (optedOut_) return {};
        const char* mid = (data_ && data_->zelMid) ? data_->zelMid() : nullptr;
        return mid ? std::string(mid) : std::string();
    } catch (...) {
        LogCurrentFailure("logger GetMid");
        return {};
    }
}

std::string CLoggerServer::GetMidEx(int variant) noexcept {
    try {
        WaitForLoad();
        CXMutexLock guard(lock_);
        // Whoever left the programme is not identified by any path.
        if (optedOut_) return {};
        const char* mid = (data_ && data_->zelMidEx) ? data_->zelMidEx(variant) : nullptr;
        return mid ? std::string(mid) : std::string();
    } catch (...) {
        LogCurrentFailure("logger GetMidEx");
        return {};
    }
}

void CLoggerServer::Enable() noexcept {
    try {
        WaitForLoad();
        CXMutexLock guard(lock_);
        optedOut_ = false;
        try {
            if (!core_) throw "ZEL not init";
            if (!core_->sdkHandle) InitializeSdk(core_.get());
        } catch (...) {
            // Records and events keep failing, as while disabled.
            LogCurrentFailure("logger Enable");
        }
    } catch (...) {
        LogCurrentFailure("logger Enable");
    }
}

bool CLoggerServer::Disable() noexcept {
    try {
        WaitForLoad();
        CXMutexLock guard(lock_);
        optedOut_ = true;
        if (core_ && core_->sdkHandle && core_->zelFree) {
            core_->zelFree(core_->sdkHandle);
            core_->sdkHandle = nullptr;
        }
    } catch (...) {
        LogCurrentFailure("logger Disable");
    }
    return true;
}

bool CLoggerServer::OpenUrl(const std::string& url) noexcept {
    try {
        WaitForLoad();
        if (!data_ || !data_->zelOpenUrl || url.empty()) return false;
        data_->zelOpenUrl(url.c_str());
        return true;
    } catch (...) {
        LogCurrentFailure("logger OpenUrl");
        return false;
    }
}

int CLoggerServer::CallReserved(const std::string&, const std::string&, int, int, int) noexcept { return 0; }

void ZEL_CALL CLoggerServer::OnSdkCrashReport(void* user, const wchar_t* dumpPath) {
    try {
        auto* logger = static_cast<CLoggerServer*>(user);
        if (!logger || !dumpPath) return;
        // Another thread may hold a lock for good (it is the one that
        // crashed, or it was stopped with it): the records are worth a
        // short wait, not a hung process. The senders' lock comes first,
        // as in every send.
        std::unique_lock<std::recursive_timed_mutex> composing(EventCompositionLock(), std::defer_lock);
        if (!composing.try_lock_for(std::chrono::milliseconds(kCrashLockWaitMs))) return;
        if (!logger->lock_.TryLock(kCrashLockWaitMs)) return;
        struct Unlock {
            CXMutex& mutex;
            ~Unlock() { mutex.Unlock(); }
        } unlock{logger->lock_};
        logger->WriteStatusRecord(1, "0001", "0001", "", "", {WideToAnsi(dumpPath)});
        logger->WriteStatusRecord(4, "0001", "0002", "", "", {});
        SendTelemetryEvent(logger, TelemetryEvent(event_name::kSoftDump));
        SendTelemetryEvent(logger, QuitEvent(QuitKind::kCrash));
    } catch (...) {
        LogCurrentFailure("logger OnSdkCrashReport");
    }
}

