// The skin's file work, apart from the manager that hands the pictures out:
// the three loaders that find or unpack the pictures in the work folder,
// and the pictures' pixels decoded from their files. None of it touches a
// window or GDI+, so it may run on a worker ahead of the manager (see
// skin_preparation.h); what a loader would report is kept, in order, for
// the manager to send.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/png_pixels.h"

namespace Gdiplus {
class Bitmap;
class Image;
}

// A picture as far as it is made: its pixels decoded (none when they were
// not, or when the file is not of the plain kind DecodePngPixels reads),
// then its image, and a copy of the image scaled for scaledRect when one
// was made ahead.
struct PictureParts {
    PictureParts();
    PictureParts(PictureParts&&) noexcept;
    PictureParts& operator=(PictureParts&&) noexcept;
    ~PictureParts();

    std::unique_ptr<PngPixels> pixels;
    std::unique_ptr<Gdiplus::Image> image;
    std::unique_ptr<Gdiplus::Image> scaledCopy;
    UiRect scaledRect;
};

struct SkinImageEntry {
    std::wstring path;
    std::wstring name;
    PictureParts picture;
};

struct SkinLoad {
    SkinLoad();
    SkinLoad(SkinLoad&&) noexcept;
    SkinLoad& operator=(SkinLoad&&) noexcept;
    ~SkinLoad();

    // Sorted by name once a loader succeeded.
    std::vector<std::unique_ptr<SkinImageEntry>> entries;
    // The texts of the error events the loaders would have sent, in order.
    std::vector<const wchar_t*> errors;
    // What ended the loading early ("make dir failed", the archive file
    // that cannot be created), after the errors above; none otherwise.
    std::exception_ptr failure;
    bool loaded = false;
};

extern const wchar_t kSkinPictureMissing[];
extern const wchar_t kSkinUnpackFailed[];
extern const wchar_t kSkinNoWorkFolder[];

// The loaders in their order (the images folder, the work folder's
// archive, the embedded archive written out and unpacked), stopping at the
// first that finds the pictures.
SkinLoad LoadSkin(const std::wstring& workFolder);
// The pixels of every entry but those named in except, decoded from its file.
void DecodePixelsAhead(SkinLoad* load, const std::vector<std::wstring>& except);

// The embedded archive (resource "BinarySystem" 103) of this program's
// module: false when it is missing or empty or cannot be loaded; *bytes is
// null when it was loaded but cannot be locked.
bool FindSkinArchive(const void** bytes, unsigned long* size);

// The file's bytes; empty when it cannot be read whole.
std::string PictureFileBytes(const std::wstring& path);
// The pixels as a GDI+ bitmap of their own; none when GDI+ is out of memory.
std::unique_ptr<Gdiplus::Bitmap> BitmapOfPixels(const PngPixels& pixels);
