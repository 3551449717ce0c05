// The package record: which setup program to fetch, as the package server
// tells it, filled once by a worker that asks until it gets an answer.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "net/worker_stop.h"
#include "package/package_answer.h"
#include "platform/mutex.h"
#include "platform/thread.h"

enum PkgState { PKG_PENDING = 0, PKG_READY = 1, PKG_FAILED = 2 };

class IPkgInfo {
public:
    virtual int GetState() = 0;
    virtual int64_t GetSize() = 0;
    virtual int64_t GetOriginSize() = 0;
    // The setup program's length in bytes as the sealed answer gave it; 0
    // when it gave none (GetSize is the default then).
    virtual int64_t GetSignedSize() = 0;
    // The texts point into the record, which is written once; null when empty.
    virtual const char* GetVersion() = 0;
    virtual int GetUrlCount() = 0;
    virtual const char* GetUrl(int index) = 0;
    virtual const char* GetMd5() = 0;
    virtual void Clear() = 0;

protected:
    ~IPkgInfo() = default;
};

// Where the package server is: its name first, then its fixed address.
struct PackageEndpoints {
    std::string host;
    std::string address;
    uint16_t port = 80;
    DWORD pauseMs = 300;  // between two rounds of attempts
    // TLS to both, the certificate checked for host (also when the address
    // is the one asked).
    bool secure = false;
};
PackageEndpoints DefaultPackageEndpoints();

// What the worker and the record share. The worker holds its own reference,
// so a worker that has to be left behind at exit never touches freed memory.
class ILoggerServer;

struct PkgExchange {
    PkgExchange() = default;
    // stopEvent empty: as when CreateEventW failed.
    explicit PkgExchange(UniqueHandle stopEvent) : stop(std::move(stopEvent)) {}

    CXMutex lock;
    int state = PKG_PENDING;
    PackageRecord record;
    // Requested under lock. Without its event the pause between rounds
    // would vanish: the worker throws instead of flooding the server.
    WorkerStop stop;
};

class CReadPkgInfoThread : public CBrisolBasedThread {
public:
    // logger seals the request and opens the answer.
    CReadPkgInfoThread(std::shared_ptr<PkgExchange> exchange, PackageEndpoints endpoints,
                       ILoggerServer* logger);
    ~CReadPkgInfoThread() override;

    int Run() override;

    // Asks the worker to end; true when it ended within waitMs.
    bool Stop(DWORD waitMs);

private:
    // Sets the stop flag, ends the pause between rounds and aborts the
    // attempt in progress.
    void RequestStop();
    // work() under the exchange's lock, unless a stop was asked (throws).
    template <typename F>
    auto UnlessStopped(F work);
    std::string AskServer(const std::string& host, const std::string& request);

    std::shared_ptr<PkgExchange> exchange_;
    PackageEndpoints endpoints_;
    ILoggerServer* logger_;
};

class CPkgInfo : public IPkgInfo {
public:
    CPkgInfo(PackageEndpoints endpoints, ILoggerServer* logger);
    virtual ~CPkgInfo();

    int GetState() override;
    int64_t GetSize() override;
    int64_t GetOriginSize() override;
    int64_t GetSignedSize() override;
    const char* GetVersion() override;
    int GetUrlCount() override;
    const char* GetUrl(int index) override;
    const char* GetMd5() override;
    void Clear() override;

    // Ends the worker without waiting for its network time-outs. A worker
    // still blocked in the system after a short wait is left to the end of
    // the process; it holds no lock while it waits and owns what it uses.
    void StopWorker();

private:
    std::shared_ptr<PkgExchange> exchange_;
    std::unique_ptr<CReadPkgInfoThread> worker_;
};

// The logger the process-wide record seals and opens the exchange with;
// given once, before the record's first use.
void SetPkgInfoLogger(ILoggerServer* logger);
// The process-wide record, made on first use (which starts the worker);
// null before SetPkgInfoLogger or when making it failed (the next call
// tries again).
IPkgInfo* GetPkgInfo();
// Ends the process-wide record's worker, if there is one (quit path).
void StopPkgInfoWorker();
