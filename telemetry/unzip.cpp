#include "telemetry/unzip.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include <unzip.h>
// After unzip.h, which brings the zlib macros it needs.
#include <iowin32.h>

#include "platform/encoding.h"
#include "telemetry/sha256.h"
#include "telemetry/zip_entry_name.h"

namespace {

constexpr int kNameBufferSize = 260;
constexpr unsigned kPieceSize = 2048;
constexpr int kCaseSensitive = 1;

// The archive, open by its wide path, read only; closed with the object.
class ZipReader {
public:
    explicit ZipReader(const std::wstring& archive) {
        zlib_filefunc64_def access;
        fill_win32_filefunc64W(&access);
        zip_ = unzOpen2_64(archive.c_str(), &access);
    }
    ~ZipReader() {
        if (zip_) {
            unzCloseCurrentFile(zip_);
            unzClose(zip_);
        }
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    unzFile get() const { return zip_; }

    std::vector<std::string> EntryNames() {
        std::vector<std::string> names;
        for (int status = unzGoToFirstFile(zip_); status == UNZ_OK; status = unzGoToNextFile(zip_)) {
            char name[kNameBufferSize] = {};
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
                break;
            }
            names.push_back(name);
        }
        return names;
    }

    // Opens the named entry for reading; its size through size.
    bool OpenEntry(const std::string& name, uint64_t* size) {
        unz_file_info64 info;
        if (unzLocateFile(zip_, name.c_str(), kCaseSensitive) != UNZ_OK ||
            unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size == 0 || unzOpenCurrentFile(zip_) != UNZ_OK) {
            return false;
        }
        *size = info.uncompressed_size;
        return true;
    }

    // Reads the open entry to its end, handing each piece to sink.
    template <typename Sink>
    bool ReadEntry(uint64_t size, Sink sink) {
        char piece[kPieceSize];
        uint64_t done = 0;
        while (done < size) {
            const int n = unzReadCurrentFile(zip_, piece, kPieceSize);
            if (n <= 0 || !sink(piece, static_cast<size_t>(n))) break;
            done += static_cast<uint64_t>(n);
        }
        // Closing checks the entry's CRC-32.
        return unzCloseCurrentFile(zip_) == UNZ_OK && done == size;
    }

private:
    unzFile zip_ = nullptr;
};

bool SameBytesOnDisk(const std::wstring& path, const std::string& bytes) {
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in) return false;
    std::string disk(bytes.size() + 1, '\0');
    const size_t read = fread(&disk[0], 1, disk.size(), in);
    fclose(in);
    return read == bytes.size() && disk.compare(0, read, bytes) == 0;
}

// The entry is written beside its destination and then put in its place,
// so a program reading the destination at the same time (another copy of
// the installer checking the library) sees the old file or the new one,
// never half of one. A file that already holds these bytes is left alone.
int ExtractEntry(ZipReader& zip, const std::string& name, const std::wstring& destination) {
    uint64_t size = 0;
    if (!zip.OpenEntry(name, &size)) return -1;
    std::string bytes;
    const bool read = zip.ReadEntry(size, [&bytes](const char* piece, size_t count) {
        bytes.append(piece, count);
        return true;
    });
    if (!read) return -1;
    if (SameBytesOnDisk(destination, bytes)) return 0;

    const std::wstring temporary = destination + L"." + std::to_wstring(GetCurrentProcessId()) + L".part";
    FILE* out = _wfopen(temporary.c_str(), L"wb");
    if (!out) return -1;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = fclose(out) == 0;
    if (!written || !closed ||
        !MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return -1;
    }
    return 0;
}

int Unzip(const std::wstring& folder, const std::wstring& archive, bool stopAtFailure) {
    if (folder.empty() || archive.empty()) return -1;
    ZipReader zip(archive);
    if (!zip.get()) return -1;
    const std::vector<std::string> names = zip.EntryNames();
    if (names.empty()) return -1;
    int result = 0;
    for (const std::string& name : names) {
        // A name with a folder part or a drive would land outside folder.
        const int entry = IsPlainZipEntryName(name) ? ExtractEntry(zip, name, folder + AnsiToWide(name)) : -1;
        if (entry != 0) {
            result = -1;
            if (stopAtFailure) break;
        }
    }
    return result;
}

}  // namespace

int UnzipToFolder(const std::wstring& folder, const std::wstring& archive) {
    return Unzip(folder, archive, true);
}

void UnzipAllToFolder(const std::wstring& folder, const std::wstring& archive) {
    Unzip(folder, archive, false);
}

std::string ZipEntrySha256(const std::wstring& archive, const std::string& entryName) {
    if (archive.empty()) return {};
    ZipReader zip(archive);
    uint64_t size = 0;
    if (!zip.get() || !zip.OpenEntry(entryName, &size)) return {};
    CSha256 sha;
    if (!zip.ReadEntry(size, [&sha](const char* bytes, size_t count) { return sha.Add(bytes, count); })) {
        return {};
    }
    return sha.Finish();
}
