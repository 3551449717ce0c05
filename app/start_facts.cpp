#include "app/start_facts.h"

#include <algorithm>
#include <limits>

std::string SoftPackageName(const std::string& utf8ProgramPath) {
    const size_t slash = utf8ProgramPath.rfind('\\');
    if (slash == std::string::npos) return {};
    const std::string name = utf8ProgramPath.substr(slash + 1);
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}

std::string FileNamePart(const std::string& utf8Path) {
    const size_t slash = utf8Path.rfind('\\');
    return slash == std::string::npos ? utf8Path : utf8Path.substr(slash + 1);
}

int32_t DownloadTimeSeconds(int64_t createdSeconds, int64_t writtenSeconds) {
    if (writtenSeconds <= createdSeconds) return 0;
    const int64_t span = writtenSeconds - createdSeconds;
    return static_cast<int32_t>(std::min<int64_t>(span, std::numeric_limits<int32_t>::max()));
}
