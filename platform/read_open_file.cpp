#include "platform/read_open_file.h"

#include <windows.h>

#include <vector>

namespace {

constexpr size_t kReadSize = 1 << 20;

}  // namespace

int64_t ReadOpenFileFromStart(void* file, const std::function<bool(const unsigned char*, unsigned long)>& take) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return -1;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return -1;
    // Large reads: a remembered setup program of some hundred megabytes is
    // hashed while the installer starts, and each read costs a call.
    std::vector<unsigned char> buffer(size.QuadPart < static_cast<int64_t>(kReadSize)
                                          ? static_cast<size_t>(size.QuadPart) + 1
                                          : kReadSize);
    int64_t remaining = size.QuadPart;
    while (remaining > 0) {
        const DWORD want = remaining < static_cast<int64_t>(buffer.size()) ? static_cast<DWORD>(remaining)
                                                                            : static_cast<DWORD>(buffer.size());
        DWORD got = 0;
        // Shorter than its length: not read to its end.
        if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got == 0) return -1;
        if (!take(buffer.data(), got)) return -1;
        remaining -= got;
    }
    return size.QuadPart;
}
