#include "platform/unzip.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include <unzip.h>
// After unzip.h, which brings the zlib macros it needs.
#include <iowin32.h>

#include "platform/encoding.h"
#include "platform/safe_file.h"
#include "platform/sha256.h"
#include "platform/zip_entry_name.h"

namespace {

constexpr int kNameBufferSize = 260;
constexpr unsigned kPieceSize = 2048;
constexpr int kCaseSensitive = 1;

// Archive bytes held in memory, read through minizip's file callbacks.
struct MemoryArchive {
    const std::string* bytes;
    uint64_t position = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return new MemoryArchive{static_cast<const std::string*>(opaque)};
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* archive = static_cast<MemoryArchive*>(stream);
    const uint64_t left = archive->bytes->size() - archive->position;
    const uLong count = left < size ? static_cast<uLong>(left) : size;
    std::memcpy(buffer, archive->bytes->data() + archive->position, count);
    archive->position += count;
    return count;
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) {
    return static_cast<MemoryArchive*>(stream)->position;
}

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* archive = static_cast<MemoryArchive*>(stream);
    const uint64_t size = archive->bytes->size();
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = archive->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    if (offset > size - base) return -1;
    archive->position = base + offset;
    return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf stream) {
    delete static_cast<MemoryArchive*>(stream);
    return 0;
}

int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// An archive, read only, from its wide path or from memory (which must
// outlive the reader); closed with the object.
class ZipReader {
public:
    explicit ZipReader(const std::wstring& archive) {
        zlib_filefunc64_def access;
        fill_win32_filefunc64W(&access);
        zip_ = unzOpen2_64(archive.c_str(), &access);
    }
    explicit ZipReader(const std::string& bytes) {
        zlib_filefunc64_def access = {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell,
                                      MemorySeek, MemoryClose, MemoryError,
                                      const_cast<std::string*>(&bytes)};
        zip_ = unzOpen2_64("memory", &access);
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
    UniqueFileHandle file =
        OpenFileNoLinks(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return false;
    std::string disk(bytes.size() + 1, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), &disk[0], static_cast<DWORD>(disk.size()), &read, nullptr)) return false;
    return read == bytes.size() && disk.compare(0, read, bytes) == 0;
}

// The entry is written beside its destination under a name nobody can
// prepare (the folder may belong to the user while we run elevated), then
// put in its place: a program reading the destination at the same time
// (another copy of the installer checking the library) sees the old file
// or the new one, never half of one. A file that already holds these
// bytes is left alone.
// The entry's uncompressed bytes; false when it cannot be read whole.
bool ReadEntryBytes(ZipReader& zip, const std::string& name, std::string* bytes) {
    uint64_t size = 0;
    if (!zip.get() || !zip.OpenEntry(name, &size)) return false;
    return zip.ReadEntry(size, [bytes](const char* piece, size_t count) {
        bytes->append(piece, count);
        return true;
    });
}

int ExtractEntry(ZipReader& zip, const std::string& name, const std::wstring& folder, FolderWriter& writer) {
    std::string bytes;
    if (!ReadEntryBytes(zip, name, &bytes)) return -1;
    const std::wstring destination = folder + AnsiToWide(name);
    if (SameBytesOnDisk(destination, bytes)) return 0;
    return writer.ReplaceFileContents(AnsiToWide(name), bytes) ? 0 : -1;
}

int Unzip(const std::wstring& folder, ZipReader& zip, bool stopAtFailure) {
    if (folder.empty() || !zip.get()) return -1;
    const std::vector<std::string> names = zip.EntryNames();
    if (names.empty()) return -1;
    FolderWriter writer(folder);
    int result = 0;
    for (const std::string& name : names) {
        // A name with a folder part or a drive would land outside folder;
        // a device name would open the device.
        const int entry = IsPlainZipEntryName(name) ? ExtractEntry(zip, name, folder, writer) : -1;
        if (entry != 0) {
            result = -1;
            if (stopAtFailure) break;
        }
    }
    return result;
}

int Unzip(const std::wstring& folder, const std::wstring& archive, bool stopAtFailure) {
    if (folder.empty() || archive.empty()) return -1;
    ZipReader zip(archive);
    return Unzip(folder, zip, stopAtFailure);
}

std::string EntrySha256(ZipReader& zip, const std::string& entryName) {
    uint64_t size = 0;
    if (!zip.get() || !zip.OpenEntry(entryName, &size)) return {};
    CSha256 sha;
    if (!zip.ReadEntry(size, [&sha](const char* bytes, size_t count) { return sha.Add(bytes, count); })) {
        return {};
    }
    return sha.Finish();
}

}  // namespace

int UnzipToFolder(const std::wstring& folder, const std::wstring& archive) {
    return Unzip(folder, archive, true);
}

void UnzipAllToFolder(const std::wstring& folder, const std::wstring& archive) {
    Unzip(folder, archive, false);
}

void UnzipAllToFolder(const std::wstring& folder, const std::string& archiveBytes) {
    if (archiveBytes.empty()) return;
    ZipReader zip(archiveBytes);
    Unzip(folder, zip, false);
}

std::string ZipEntrySha256(const std::wstring& archive, const std::string& entryName) {
    if (archive.empty()) return {};
    ZipReader zip(archive);
    return EntrySha256(zip, entryName);
}

std::string ZipEntrySha256(const std::string& archiveBytes, const std::string& entryName) {
    if (archiveBytes.empty()) return {};
    ZipReader zip(archiveBytes);
    return EntrySha256(zip, entryName);
}

std::string ZipEntryBytes(const std::string& archiveBytes, const std::string& entryName) {
    if (archiveBytes.empty()) return {};
    ZipReader zip(archiveBytes);
    std::string bytes;
    return ReadEntryBytes(zip, entryName, &bytes) ? bytes : std::string();
}
