// The process-wide package record.
#include <mutex>

#include "package/pkg_info.h"
#include "platform/failure_reason.h"

namespace {

std::mutex& PkgInfoCreation() {
    static std::mutex creation;
    return creation;
}

std::unique_ptr<CPkgInfo>& ThePkgInfo() {
    static std::unique_ptr<CPkgInfo> instance;
    return instance;
}

ILoggerServer*& PkgInfoLogger() {
    static ILoggerServer* logger = nullptr;
    return logger;
}

}  // namespace

IPkgInfo* GetPkgInfo() {
    std::lock_guard<std::mutex> lock(PkgInfoCreation());
    auto& instance = ThePkgInfo();
    if (!instance) {
        try {
            if (PkgInfoLogger() == nullptr) return nullptr;
            instance = std::make_unique<CPkgInfo>(DefaultPackageEndpoints(), PkgInfoLogger());
        } catch (...) {
            LogCurrentFailure("package record");
            return nullptr;
        }
    }
    return instance.get();
}

void SetPkgInfoLogger(ILoggerServer* logger) {
    std::lock_guard<std::mutex> lock(PkgInfoCreation());
    PkgInfoLogger() = logger;
}

void StopPkgInfoWorker() {
    std::lock_guard<std::mutex> lock(PkgInfoCreation());
    if (ThePkgInfo()) ThePkgInfo()->StopWorker();
}
