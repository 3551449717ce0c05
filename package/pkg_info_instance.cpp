// The process-wide package record. Apart from the rest so that only the
// programs that carry the SDK library link it.
#include <mutex>

#include "package/pkg_info.h"
#include "platform/failure_reason.h"
#include "telemetry/logger_server.h"

namespace {

std::mutex& PkgInfoCreation() {
    static std::mutex creation;
    return creation;
}

std::unique_ptr<CPkgInfo>& ThePkgInfo() {
    static std::unique_ptr<CPkgInfo> instance;
    return instance;
}

}  // namespace

IPkgInfo* GetPkgInfo() {
    std::lock_guard<std::mutex> lock(PkgInfoCreation());
    auto& instance = ThePkgInfo();
    if (!instance) {
        try {
            instance = std::make_unique<CPkgInfo>(DefaultPackageEndpoints(), GetLoggerServer());
        } catch (...) {
            LogCurrentFailure("package record");
            return nullptr;
        }
    }
    return instance.get();
}

void StopPkgInfoWorker() {
    std::lock_guard<std::mutex> lock(PkgInfoCreation());
    if (ThePkgInfo()) ThePkgInfo()->StopWorker();
}
