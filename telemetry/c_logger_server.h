// The logger server behind ILoggerServer. The process uses the one made by
// GetLoggerServer; tests make their own from a chosen archive and folder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "platform/unique_handle.h"
#include "telemetry/logger_server.h"
#include "telemetry/sdk_tables.h"

class CLoggerServer : public ILoggerServer {
public:
    // Where the library is loaded. On its own thread, the start goes on
    // meanwhile: records and events are taken into an ordered queue as they
    // are called and written, in that order, once the library is loaded
    // (dropped when it does not load); the operations that need the
    // library's answer (the package exchange, the machine identifier,
    // Enable, Disable, OpenUrl) wait for the load to end.
    enum class Load { kHere, kOnItsOwnThread };

    // Loads the SDK library from the program's own embedded archive into
    // the cache folder's "Zel\", on a thread of its own. Never throws:
    // without the library every operation reports failure.
    CLoggerServer();
    // The same from archive (a zip file) into libraryFolder (trailing
    // backslash).
    CLoggerServer(const std::wstring& archive, const std::wstring& libraryFolder, Load load = Load::kHere);
    virtual ~CLoggerServer();

    CLoggerServer(const CLoggerServer&) = delete;
    CLoggerServer& operator=(const CLoggerServer&) = delete;

    bool WriteActionRecord(const std::string& viewCode, const std::string& actionCode,
                           const std::string& extra) noexcept override;
    bool WriteStatusRecord(int status, const std::string& text1, const std::string& text2,
                           const std::string& text3, const std::string& text4,
                           std::vector<std::string> files) noexcept override;
    bool SendEvent(const std::string& eventName) noexcept override;
    void ClearProperties() noexcept override;
    void SetIntProperty(const std::string& key, int32_t value) noexcept override;
    void SetBoolProperty(const std::string& key, bool value) noexcept override;
    void SetStringProperty(const std::string& key, const std::string& utf8Value) noexcept override;
    bool WriteStartRecord(int kind, const std::string& text1, const std::string& text2,
                          const std::string& text3) noexcept override;
    std::string BuildHttpData(const std::string& apiPath, const std::string& body) noexcept override;
    std::string DecryptData(const std::string& data) noexcept override;
    std::string GetMid() noexcept override;
    std::string GetMidEx(int variant) noexcept override;
    void Enable() noexcept override;
    bool Disable() noexcept override;
    bool OpenUrl(const std::string& url) noexcept override;
    int CallReserved(const std::string& text1, const std::string& text2, int value1, int value2,
                     int value3) noexcept override;

    // Filled by UnpackAndLoadSdkLibrary.
    void SetLibrary(const std::wstring& path, HMODULE module);
    void SetCore(std::unique_ptr<SdkCoreFunctions> core);
    void SetClient(std::unique_ptr<SdkClientFunctions> client);
    void SetData(std::unique_ptr<SdkDataFunctions> data);

    // Returns once the load has ended, whether the library loaded or not.
    void WaitForLoad() const;

    // What the load left (for tests and diagnostics; after WaitForLoad).
    const std::wstring& sdkLibraryPath() const { return sdkLibraryPath_; }
    HMODULE sdkModule() const { return sdkModule_; }
    bool hasCore() const { return core_ != nullptr; }
    bool hasClient() const { return client_ != nullptr; }
    bool hasData() const { return data_ != nullptr; }

    // The crash callback handed to the library; user is the logger.
    static void ZEL_CALL OnSdkCrashReport(void* user, const wchar_t* dumpPath);

private:
    // Runs load (which throws on failure) on a thread of its own.
    void StartLoad(std::function<void()> load);
    // The loader's last step: writes the queue in order, then lets every
    // operation reach the library directly.
    void FinishLoad();
    bool Usable() const;
    // Opens a client of kind, lets write fill it, commits and frees it;
    // while the library loads, queues that for later. write holds copies
    // of everything it writes.
    template <typename Write>
    bool WriteRecord(int kind, Write write);
    template <typename Write>
    bool WriteLoaded(int kind, const Write& write);
    void WriteText(void* client, int tag, const std::string& text);
    std::string CopyBuffer(char* buffer, int length);

    std::wstring sdkLibraryPath_;
    HMODULE sdkModule_ = nullptr;
    CXMutex lock_;
    std::unique_ptr<SdkCoreFunctions> core_;
    std::unique_ptr<SdkClientFunctions> client_;
    std::unique_ptr<SdkDataFunctions> data_;
    std::map<std::string, int32_t> intProperties_;
    std::map<std::string, bool> boolProperties_;
    std::map<std::string, std::string> stringProperties_;
    uint32_t eventCounter_ = 0;
    // Between Disable and Enable: the user left the programme.
    bool optedOut_ = false;
    // Set while the loader thread runs, under lock_.
    bool loading_ = false;
    std::vector<std::function<void()>> queued_;
    UniqueHandle loadEnded_;  // manual-reset event, set when the load ends
    std::thread loader_;
};
