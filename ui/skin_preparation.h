// The skin's work that needs no window, started as the program starts so
// that it runs on workers of its own while the start report is composed and
// the main window is made:
// - each picture named ahead, decoded straight from the embedded archive's
//   bytes and, once its place is known, scaled into the rectangle its first
//   paint will draw it in (a worker each);
// - from then on the resource manager's loaders, then the pixels of every
//   picture they found, decoded from its file (one worker; started only
//   then, so that its DLL loads and file calls do not hold up the main
//   thread's start of the window system and GDI+ that the scaling waits
//   for).
// The resource manager takes the loaders' outcome when it is made (and
// sends their reports then, in their order, as if it had run them itself),
// and a picture made ahead when that picture is first asked for and its
// file holds the very bytes it was decoded from. Whatever is not taken goes
// with the preparation. Workers never touch a window, and no GDI+ object is
// used by two threads at once: a worker's objects are handed over only once
// it has ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "ui/geometry.h"
#include "ui/skin_loading.h"

class CTaskThread;
class GdiplusSession;

// Where a picture made ahead will be drawn: the widget rectangle, the
// picture fitted into it or covering it as the widget does.
struct PictureAheadRequest {
    std::wstring name;
    UiRect widgetRect;
    bool cover = false;
};

// A picture made ahead from fileBytes: its pixels, and once placed its
// image and the copy scaled for its first paint.
struct PictureAhead {
    PictureAhead();
    ~PictureAhead();

    std::wstring name;
    std::string fileBytes;
    PictureParts made;

    // Set once, before placedEvent: where to scale it (none: not at all).
    bool placed = false;
    PictureAheadRequest place;
    UniqueHandle placedEvent;
};

class SkinPreparation {
public:
    // Starts a worker for each picture named ahead; the loaders will work on
    // workFolder.
    SkinPreparation(const std::wstring& workFolder, const std::vector<std::wstring>& ahead);
    // Waits for the workers.
    ~SkinPreparation();
    SkinPreparation(const SkinPreparation&) = delete;
    SkinPreparation& operator=(const SkinPreparation&) = delete;

    // Starts GDI+, lets each picture named ahead be scaled for the place of
    // its request (those without one are only decoded), and starts the
    // loaders' worker.
    void PlaceAhead(const std::vector<PictureAheadRequest>& places);
    // The loaders' outcome for workFolder (once; waits for their worker).
    SkinLoad TakeLoad(const std::wstring& workFolder);
    // The picture of that name made ahead from exactly the bytes of the file
    // at path (waits for its worker); none when it was not named ahead,
    // failed, was taken already or came from other bytes.
    std::unique_ptr<PictureAhead> TakePicture(const std::wstring& name, const std::wstring& path);

private:
    void StartPicturesAhead(const std::vector<std::wstring>& ahead);
    // The picture's worker goes on: scaling it where place says, or ending.
    void Release(PictureAhead& picture, const PictureAheadRequest* place);

    // The loaders' worker, once (in PlaceAhead, or here and now when the
    // manager asks first).
    void StartLoading();

    const std::wstring workFolder_;
    const std::vector<std::wstring> ahead_;
    bool loadStarted_ = false;
    // GDI+ for the workers' objects, for as long as any of them may live.
    std::unique_ptr<GdiplusSession> gdiplus_;
    SkinLoad load_;
    bool loadTaken_ = false;
    std::unique_ptr<CTaskThread> loading_;
    std::vector<std::unique_ptr<PictureAhead>> pictures_;
    std::vector<std::unique_ptr<CTaskThread>> picturing_;
};
