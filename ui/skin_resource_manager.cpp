#include "ui/skin_resource_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "platform/file_stream.h"
#include "platform/paths.h"
#include "platform/unzip.h"
#include "platform/work_folder.h"
#include "ui/skin_reports.h"
#include "ui/gdiplus.h"
#include "ui/png_pixels.h"

namespace {

constexpr int kSkinResourceId = 103;
constexpr size_t kPictureCount = 15;
// Larger picture files are left to GDI+ (the skin's largest is 43 KB).
constexpr uint64_t kMaxPictureFileBytes = 16u << 20;
constexpr wchar_t kPictureMissing[] = L"获取指定资源失败";
constexpr wchar_t kUnpackFailed[] = L"资源解压失败";
constexpr wchar_t kNoWorkFolder[] = L"创建缓存路径失败";

// The file's bytes; empty when it cannot be read whole.
std::string FileBytes(const std::wstring& path) {
    CFileStream file(CFileStream::kOpenRead, path);
    const int64_t size = file.GetSize();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxPictureFileBytes) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    if (file.Read(&bytes[0], static_cast<int>(size)) != static_cast<int>(size)) return {};
    return bytes;
}

// The picture as a GDI+ bitmap of the pixels decoded here, when it is of
// the skin's plain PNG kind; null otherwise (or when GDI+ is out of memory).
std::unique_ptr<Gdiplus::Image> BitmapOfPlainPng(const std::wstring& path) {
    PngPixels pixels;
    if (!DecodePngPixels(FileBytes(path), &pixels)) return nullptr;
    const INT width = static_cast<INT>(pixels.width), height = static_cast<INT>(pixels.height);
    std::unique_ptr<Gdiplus::Bitmap> bitmap(new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok) {
        return nullptr;
    }
    const size_t rowBytes = pixels.width * 4u;
    for (uint32_t y = 0; y < pixels.height; ++y) {
        std::memcpy(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                    pixels.bgra.data() + y * rowBytes, rowBytes);
    }
    bitmap->UnlockBits(&data);
    return bitmap;
}

struct SkinImageEntry {
    std::wstring path;
    std::wstring name;
    std::unique_ptr<Gdiplus::Image> image;
};

// GDI+ for the process, from the manager's construction to its release.
class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;  // version 1, no callback, thread and codecs on
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
    }
    ~GdiplusSession() {
        if (token_) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    ULONG_PTR token_ = 0;
};

class CResourceManager final : public IResourceMgr {
public:
    explicit CResourceManager(ILoggerServer* logger);

    Gdiplus::Image* GetImage(const wchar_t* fileName) override;
    void Release() override { delete this; }

private:
    // Members go in reverse order: the images before GDI+ shuts down.
    ~CResourceManager() = default;

    bool LoadImagesFromFolder();
    bool UnzipSkinArchive();
    bool ExtractSkinArchive();

    ILoggerServer* const logger_;
    GdiplusSession gdiplus_;
    std::vector<std::unique_ptr<SkinImageEntry>> entries_;
    // The work folder this process made at start; never a relative path.
    const std::wstring workFolder_ = GetWorkFolder();
};

CResourceManager::CResourceManager(ILoggerServer* logger) : logger_(logger) {
    ReportResourceManagerStart(logger_);
    bool loaded = false;
    if (workFolder_.empty()) {
        ReportResourceError(logger_, kNoWorkFolder);
    } else {
        loaded = LoadImagesFromFolder() || UnzipSkinArchive() || ExtractSkinArchive();
    }
    ReportResourceStatus(logger_, loaded);
    if (!loaded) throw "load resource error";
}

bool CResourceManager::LoadImagesFromFolder() {
    const std::wstring folder = workFolder_ + L"images\\";
    if (!DirectoryExists(folder)) {
        if (!CreateDirectoryTree(folder)) throw "make dir failed";
        return false;
    }
    entries_.clear();
    FileFinderPtr finder = FindFirstEntry(folder, L"*");
    if (finder) {
        do {
            if (EntryIsDirectory(finder.get())) continue;
            auto entry = std::make_unique<SkinImageEntry>();
            entry->path = EntryPath(finder.get());
            entry->name = FileNameOfPath(entry->path);
            entries_.push_back(std::move(entry));
        } while (NextEntry(finder.get()));
        CloseFinder(finder);
    }
    if (entries_.size() != kPictureCount) ReportResourceError(logger_, kPictureMissing);
    if (entries_.empty()) {
        ReportResourceError(logger_, kPictureMissing);
        return false;
    }
    // std::wstring compares UTF-16 code units, as the lookup does.
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& a, const auto& b) { return a->name < b->name; });
    return true;
}

bool CResourceManager::UnzipSkinArchive() {
    const std::wstring archive = workFolder_ + L"Resource.zip";
    if (!FileExists(archive) || FileSizeOf(archive) == 0) return false;
    // Only plain entry names are written, and only into images\ itself.
    if (UnzipToFolder(workFolder_ + L"images\\", archive) == 0) return LoadImagesFromFolder();
    ReportResourceError(logger_, kUnpackFailed);
    return false;
}

bool CResourceManager::ExtractSkinArchive() {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSkinResourceId), L"BinarySystem");
    const DWORD size = found ? SizeofResource(module, found) : 0;
    HGLOBAL loaded = size ? LoadResource(module, found) : nullptr;
    if (!loaded) {
        ReportResourceError(logger_, kUnpackFailed);
        return false;
    }
    bool written = false;
    if (const void* bytes = LockResource(loaded)) {
        CFileStream stream(CFileStream::kCreate, workFolder_ + L"Resource.zip");
        if (stream.Write(bytes, static_cast<int>(size)) < 1) ReportResourceError(logger_, kUnpackFailed);
        written = true;
    } else {
        ReportResourceError(logger_, kUnpackFailed);
    }
    FreeResource(loaded);
    return written && UnzipSkinArchive();
}

Gdiplus::Image* CResourceManager::GetImage(const wchar_t* fileName) {
    if (!fileName) return nullptr;
    const std::wstring name = fileName;
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), name,
                                        [](const auto& entry, const std::wstring& n) { return entry->name < n; });
    if (found == entries_.end() || (*found)->name != name) {
        ReportResourceError(logger_, kPictureMissing);
        return nullptr;
    }
    SkinImageEntry& entry = **found;
    if (!entry.image) {
        // The skin's own pictures are decoded here; any other file goes to
        // GDI+. A file GDI+ cannot decode still gives an image object, which
        // carries the error; it is kept like any other. GDI+'s allocator
        // answers null when out of memory (the build checks it: -fcheck-new).
        entry.image = BitmapOfPlainPng(entry.path);
        if (!entry.image) entry.image.reset(new Gdiplus::Image(entry.path.c_str()));
        if (!entry.image) ReportResourceError(logger_, kPictureMissing);
    }
    return entry.image.get();
}

}  // namespace

IResourceMgr* CreateResourceManager(ILoggerServer* logger) {
    try {
        return new CResourceManager(logger);
    } catch (...) {
        LogCurrentFailure("resource manager");
        return nullptr;
    }
}
