#include "ui/skin_preparation.h"

#include <algorithm>

#include "platform/encoding.h"
#include "platform/failure_reason.h"
#include "platform/start_mark.h"
#include "platform/task_thread.h"
#include "platform/unzip.h"
#include "ui/gdiplus_session.h"
#include "ui/scaled_copy.h"

namespace {

// The picture decoded from the embedded archive's entry, then, once placed,
// made a bitmap and scaled for its first paint. What fails is left out: the
// picture is then made from its file when it is first asked for.
void MakePictureAhead(const std::string& archive, PictureAhead* picture) {
    try {
        std::string bytes = ZipEntryBytes(archive, WideToUtf8(picture->name));
        auto pixels = std::make_unique<PngPixels>();
        if (DecodePngPixels(bytes, pixels.get())) {
            picture->made.pixels = std::move(pixels);
            picture->fileBytes = std::move(bytes);
        }
        StartMark("picture decoded");
    } catch (...) {
        LogCurrentFailure("picture ahead");
    }
    WaitForSingleObject(picture->placedEvent.get(), INFINITE);
    PictureParts& made = picture->made;
    if (!made.pixels || !picture->placed) return;
    try {
        std::unique_ptr<Gdiplus::Bitmap> image = BitmapOfPixels(*made.pixels);
        if (!image) return;
        const PictureAheadRequest& place = picture->place;
        const PngPixels& pixels = *made.pixels;
        made.scaledRect = place.cover ? CoverImage(pixels.width, pixels.height, place.widgetRect)
                                      : FitImage(pixels.width, pixels.height, place.widgetRect);
        made.scaledCopy = MakeScaledCopy(image.get(), made.scaledRect);
        made.image = std::move(image);
        made.pixels.reset();
        StartMark("picture ahead");
    } catch (...) {
        LogCurrentFailure("picture ahead");
        made.scaledCopy.reset();
        made.image.reset();
    }
}

}  // namespace

PictureAhead::PictureAhead() = default;
PictureAhead::~PictureAhead() = default;

SkinPreparation::SkinPreparation(const std::wstring& workFolder, const std::vector<std::wstring>& ahead)
    : workFolder_(workFolder), ahead_(ahead) {
    try {
        StartPicturesAhead(ahead);
    } catch (...) {
        // Those not started are made when they are first asked for.
        LogCurrentFailure("skin ahead");
    }
}

void SkinPreparation::StartLoading() {
    if (loadStarted_) return;
    loadStarted_ = true;
    // A picture made ahead is not decoded from its file as well.
    const auto load = [this] {
        load_ = LoadSkin(workFolder_);
        StartMark("skin files ahead");
        DecodePixelsAhead(&load_, ahead_);
        StartMark("skin pixels ahead");
    };
    try {
        loading_ = std::make_unique<CTaskThread>(load);
        if (!loading_->started()) loading_.reset();
    } catch (...) {
        LogCurrentFailure("skin worker");
    }
    // Without a worker the loaders run here, as the manager would run them.
    if (!loading_) load();
}

void SkinPreparation::StartPicturesAhead(const std::vector<std::wstring>& ahead) {
    const void* bytes = nullptr;
    unsigned long size = 0;
    if (!FindSkinArchive(&bytes, &size) || !bytes) return;
    auto archive = std::make_shared<const std::string>(static_cast<const char*>(bytes), size);
    for (const std::wstring& name : ahead) {
        auto picture = std::make_unique<PictureAhead>();
        picture->name = name;
        picture->placedEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!picture->placedEvent) continue;
        PictureAhead* made = picture.get();
        pictures_.push_back(std::move(picture));
        // Never run here: it would wait for a place that only comes later.
        picturing_.push_back(nullptr);
        auto thread = std::make_unique<CTaskThread>([archive, made] { MakePictureAhead(*archive, made); });
        if (thread->started()) {
            picturing_.back() = std::move(thread);
        } else {
            pictures_.back().reset();
        }
    }
}

SkinPreparation::~SkinPreparation() {
    // The workers end before the objects they fill.
    for (auto& picture : pictures_) {
        if (picture) Release(*picture, nullptr);
    }
    loading_.reset();
    picturing_.clear();
}

void SkinPreparation::Release(PictureAhead& picture, const PictureAheadRequest* place) {
    if (WaitForSingleObject(picture.placedEvent.get(), 0) == WAIT_OBJECT_0) return;
    if (place && gdiplus_ && gdiplus_->started()) {
        picture.place = *place;
        picture.placed = true;
    }
    SetEvent(picture.placedEvent.get());
}

void SkinPreparation::PlaceAhead(const std::vector<PictureAheadRequest>& places) {
    try {
        if (!gdiplus_) gdiplus_ = std::make_unique<GdiplusSession>();
    } catch (...) {
        LogCurrentFailure("skin ahead");
    }
    StartMark("gdi+ ahead");
    for (auto& picture : pictures_) {
        if (!picture) continue;
        const auto place = std::find_if(places.begin(), places.end(),
                                        [&](const PictureAheadRequest& p) { return p.name == picture->name; });
        Release(*picture, place == places.end() ? nullptr : &*place);
    }
    StartLoading();
}

SkinLoad SkinPreparation::TakeLoad(const std::wstring& workFolder) {
    StartLoading();
    loading_.reset();
    if (loadTaken_ || workFolder != workFolder_) return LoadSkin(workFolder);
    loadTaken_ = true;
    return std::move(load_);
}

std::unique_ptr<PictureAhead> SkinPreparation::TakePicture(const std::wstring& name, const std::wstring& path) {
    for (size_t i = 0; i < pictures_.size(); ++i) {
        if (!pictures_[i] || pictures_[i]->name != name) continue;
        Release(*pictures_[i], nullptr);
        picturing_[i].reset();
        std::unique_ptr<PictureAhead> picture = std::move(pictures_[i]);
        if (!picture->made.pixels && !picture->made.image) return nullptr;
        if (picture->fileBytes != PictureFileBytes(path)) return nullptr;
        return picture;
    }
    return nullptr;
}
