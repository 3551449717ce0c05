#include "ui/skin_resource_manager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure_reason.h"
#include "platform/work_folder.h"
#include "ui/gdiplus_session.h"
#include "ui/scaled_copy.h"
#include "ui/skin_loading.h"
#include "ui/skin_preparation.h"
#include "ui/skin_reports.h"

namespace {

class CResourceManager final : public IResourceMgr {
public:
    CResourceManager(ILoggerServer* logger, SkinPreparation* prepared);

    Gdiplus::Image* GetImage(const wchar_t* fileName) override;
    void Release() override { delete this; }

private:
    // Members go in reverse order: the images before GDI+ shuts down.
    ~CResourceManager();

    // The entry's image from what was made ahead: the picture itself with
    // its scaled copy, or its pixels.
    void TakeWhatWasMadeAhead(SkinImageEntry& entry);

    ILoggerServer* const logger_;
    SkinPreparation* const prepared_;
    GdiplusSession gdiplus_;
    std::vector<std::unique_ptr<SkinImageEntry>> entries_;
    // The work folder this process made at start; never a relative path.
    const std::wstring workFolder_ = GetWorkFolder();
};

CResourceManager::CResourceManager(ILoggerServer* logger, SkinPreparation* prepared)
    : logger_(logger), prepared_(prepared) {
    ReportResourceManagerStart(logger_);
    SkinLoad load = prepared_ ? prepared_->TakeLoad(workFolder_) : LoadSkin(workFolder_);
    // The loaders' reports, in their order, whether they ran here or ahead.
    for (const wchar_t* text : load.errors) ReportResourceError(logger_, text);
    if (load.failure) std::rethrow_exception(load.failure);
    entries_ = std::move(load.entries);
    ReportResourceStatus(logger_, load.loaded);
    if (!load.loaded) throw "load resource error";
}

CResourceManager::~CResourceManager() {
    for (const auto& entry : entries_) {
        if (entry->picture.scaledCopy) DropScaledCopy(entry->picture.image.get());
    }
}

void CResourceManager::TakeWhatWasMadeAhead(SkinImageEntry& entry) {
    if (prepared_) {
        if (auto ahead = prepared_->TakePicture(entry.name, entry.path)) entry.picture = std::move(ahead->made);
    }
    PictureParts& picture = entry.picture;
    if (picture.scaledCopy) KeepScaledCopy(picture.image.get(), picture.scaledRect, picture.scaledCopy.get());
    if (!picture.image && picture.pixels) picture.image = BitmapOfPixels(*picture.pixels);
    picture.pixels.reset();
}

Gdiplus::Image* CResourceManager::GetImage(const wchar_t* fileName) {
    if (!fileName) return nullptr;
    const std::wstring name = fileName;
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), name,
                                        [](const auto& entry, const std::wstring& n) { return entry->name < n; });
    if (found == entries_.end() || (*found)->name != name) {
        ReportResourceError(logger_, kSkinPictureMissing);
        return nullptr;
    }
    SkinImageEntry& entry = **found;
    std::unique_ptr<Gdiplus::Image>& image = entry.picture.image;
    if (!image) {
        TakeWhatWasMadeAhead(entry);
        // The skin's own pictures are decoded here; any other file goes to
        // GDI+. A file GDI+ cannot decode still gives an image object, which
        // carries the error; it is kept like any other. GDI+'s allocator
        // answers null when out of memory (the build checks it: -fcheck-new).
        if (!image) {
            PngPixels pixels;
            if (DecodePngPixels(PictureFileBytes(entry.path), &pixels)) image = BitmapOfPixels(pixels);
        }
        if (!image) image.reset(new Gdiplus::Image(entry.path.c_str()));
        if (!image) ReportResourceError(logger_, kSkinPictureMissing);
    }
    return image.get();
}

}  // namespace

IResourceMgr* CreateResourceManager(ILoggerServer* logger, SkinPreparation* prepared) {
    try {
        return new CResourceManager(logger, prepared);
    } catch (...) {
        LogCurrentFailure("resource manager");
        return nullptr;
    }
}
