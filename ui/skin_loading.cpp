#include "ui/skin_loading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/failure_reason.h"
#include "platform/file_stream.h"
#include "platform/paths.h"
#include "platform/unzip.h"
#include "ui/gdiplus.h"

const wchar_t kSkinPictureMissing[] = L"获取指定资源失败";
const wchar_t kSkinUnpackFailed[] = L"资源解压失败";
const wchar_t kSkinNoWorkFolder[] = L"创建缓存路径失败";

namespace {

constexpr int kSkinResourceId = 103;
constexpr size_t kPictureCount = 15;
// Larger picture files are left to GDI+ (the skin's largest is 43 KB).
constexpr uint64_t kMaxPictureFileBytes = 16u << 20;

class SkinLoader {
public:
    SkinLoader(const std::wstring& workFolder, SkinLoad* load) : workFolder_(workFolder), load_(load) {}

    bool LoadImagesFromFolder();
    bool UnzipSkinArchive();
    bool ExtractSkinArchive();

private:
    void Report(const wchar_t* text) { load_->errors.push_back(text); }

    const std::wstring& workFolder_;
    SkinLoad* const load_;
};

bool SkinLoader::LoadImagesFromFolder() {
    const std::wstring folder = workFolder_ + L"images\\";
    if (!DirectoryExists(folder)) {
        if (!CreateDirectoryTree(folder)) throw "make dir failed";
        return false;
    }
    auto& entries = load_->entries;
    entries.clear();
    FileFinderPtr finder = FindFirstEntry(folder, L"*");
    if (finder) {
        do {
            if (EntryIsDirectory(finder.get())) continue;
            auto entry = std::make_unique<SkinImageEntry>();
            entry->path = EntryPath(finder.get());
            entry->name = FileNameOfPath(entry->path);
            entries.push_back(std::move(entry));
        } while (NextEntry(finder.get()));
        CloseFinder(finder);
    }
    if (entries.size() != kPictureCount) Report(kSkinPictureMissing);
    if (entries.empty()) {
        Report(kSkinPictureMissing);
        return false;
    }
    // std::wstring compares UTF-16 code units, as the lookup does.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
    return true;
}

bool SkinLoader::UnzipSkinArchive() {
    const std::wstring archive = workFolder_ + L"Resource.zip";
    if (!FileExists(archive) || FileSizeOf(archive) == 0) return false;
    // Only plain entry names are written, and only into images\ itself.
    if (UnzipToFolder(workFolder_ + L"images\\", archive) == 0) return LoadImagesFromFolder();
    Report(kSkinUnpackFailed);
    return false;
}

bool SkinLoader::ExtractSkinArchive() {
    const void* bytes = nullptr;
    unsigned long size = 0;
    if (!FindSkinArchive(&bytes, &size) || !bytes) {
        Report(kSkinUnpackFailed);
        return false;
    }
    {
        CFileStream stream(CFileStream::kCreate, workFolder_ + L"Resource.zip");
        if (stream.Write(bytes, static_cast<int>(size)) < 1) Report(kSkinUnpackFailed);
    }
    return UnzipSkinArchive();
}

}  // namespace

PictureParts::PictureParts() = default;
PictureParts::PictureParts(PictureParts&&) noexcept = default;
PictureParts& PictureParts::operator=(PictureParts&&) noexcept = default;
PictureParts::~PictureParts() = default;

SkinLoad::SkinLoad() = default;
SkinLoad::SkinLoad(SkinLoad&&) noexcept = default;
SkinLoad& SkinLoad::operator=(SkinLoad&&) noexcept = default;
SkinLoad::~SkinLoad() = default;

SkinLoad LoadSkin(const std::wstring& workFolder) {
    SkinLoad load;
    if (workFolder.empty()) {
        load.errors.push_back(kSkinNoWorkFolder);
        return load;
    }
    try {
        SkinLoader loader(workFolder, &load);
        load.loaded = loader.LoadImagesFromFolder() || loader.UnzipSkinArchive() || loader.ExtractSkinArchive();
    } catch (...) {
        load.failure = std::current_exception();
        load.loaded = false;
    }
    return load;
}

void DecodePixelsAhead(SkinLoad* load, const std::vector<std::wstring>& except) {
    for (auto& entry : load->entries) {
        if (std::find(except.begin(), except.end(), entry->name) != except.end()) continue;
        try {
            auto pixels = std::make_unique<PngPixels>();
            if (DecodePngPixels(PictureFileBytes(entry->path), pixels.get())) entry->picture.pixels = std::move(pixels);
        } catch (...) {
            // Decoded when it is first asked for, with that step's reports.
            LogCurrentFailure("pixels ahead");
        }
    }
}

bool FindSkinArchive(const void** bytes, unsigned long* size) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSkinResourceId), L"BinarySystem");
    *size = found ? SizeofResource(module, found) : 0;
    HGLOBAL loaded = *size ? LoadResource(module, found) : nullptr;
    if (!loaded) return false;
    // A module's resource stays loaded with the module (FreeResource does
    // nothing on 32-bit Windows).
    *bytes = LockResource(loaded);
    return true;
}

std::string PictureFileBytes(const std::wstring& path) {
    CFileStream file(CFileStream::kOpenRead, path);
    const int64_t size = file.GetSize();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxPictureFileBytes) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    if (file.Read(&bytes[0], static_cast<int>(size)) != static_cast<int>(size)) return {};
    return bytes;
}

std::unique_ptr<Gdiplus::Bitmap> BitmapOfPixels(const PngPixels& pixels) {
    const INT width = static_cast<INT>(pixels.width), height = static_cast<INT>(pixels.height);
    // GDI+'s allocator answers null when out of memory (-fcheck-new).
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
