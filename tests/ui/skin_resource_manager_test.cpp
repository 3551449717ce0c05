// The skin manager against the archive this program embeds (the installer's
// own Resource.zip) and against work folders prepared beforehand. Every
// test runs in its own process, so its work folder is new. Each runs twice:
// with the manager doing all its work itself, and with the loaders' work and
// the background made ahead by a preparation started just before it (as the
// installer starts one at its start): the events, files and pictures must
// be the same.
#include <gtest/gtest.h>


#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/work_folder.h"
#include "support/recording_logger.h"
#include "platform/unzip.h"
#include "ui/gdiplus.h"
#include "ui/skin_preparation.h"
#include "ui/skin_resource_manager.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

using testing_support::RecordedEvent;
using testing_support::RecordedEvents;
using namespace testing_support;

namespace {

// Each test arranges a work folder, builds a skin manager over it with CreateResourceManager and
// judges the result by outward signs: the telemetry events recorded, the files left in the folder
// and the images GetImage returns. The table of pictures is the expected content of the embedded
// archive and drives the size and pixel checks. An EventWatch ignores whatever was recorded before
// it, so it is created just ahead of the step under test. Manager owns the object and releases it
// at the end of its scope, which lets one test build several managers in turn over the same
// folder.
struct Picture {
    const wchar_t* name;
    UINT width;
    UINT height;
};

// Fifteen rows, matching the literal counts 15 and 14 in the tests: a picture added to the archive
// needs a row here and new counts there.
const Picture kPictures[] = {
    {L"custom_btn_back_hover.png", 32, 32},    {L"custom_btn_back_normal.png", 32, 32},
    {L"custom_btn_back_press.png", 32, 32},    {L"error_icon.png", 60, 60},
    {L"global_btn_close_hover.png", 32, 32},   {L"global_btn_close_normal.png", 32, 32},
    {L"inquire_icon.png", 60, 60},             {L"install_banner.png", 1200, 604},
    {L"logo.png", 240, 240},                   {L"main_bg.png", 1200, 800},
    {L"main_checkbox_deselect.png", 32, 32},   {L"main_checkbox_select.png", 32, 32},
    {L"main_word_custom_hover.png", 32, 32},   {L"main_word_custom_normal.png", 32, 32},
    {L"main_word_custom_press.png", 32, 32},
};

const std::string kPictureMissing = WideToUtf8(L"获取指定资源失败");
const std::string kUnpackFailed = WideToUtf8(L"资源解压失败");
const std::string kCreated = WideToUtf8(L"创建资源成功");

// Ends in a backslash, so callers append a file name directly; a call that wants the bare folder
// has to cut that last character.
std::wstring ImagesFolder() { return GetWorkFolder() + L"images\\"; }
std::wstring ArchivePath() { return GetWorkFolder() + L"Resource.zip"; }
std::wstring TestArchive(const wchar_t* name) { return BinDir() + L"ui_archives\\" + name; }

// Applies no filter of its own, so the tests' counts rest on what the finder yields. Without a
// finder the list is empty and a count reads 0.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    FileFinderPtr finder = FindFirstEntry(folder, L"*");
    if (!finder) return names;
    // FindFirstEntry has already filled in the first entry, so the name is taken before moving on;
    // a plain while loop would lose it.
    do {
        names.push_back(finder->data.cFileName);
    } while (NextEntry(finder.get()));
    return names;
}

// Events sent from now on, in order: "name" or "name:text" for the one
// string property the manager's events carry.
class EventWatch {
public:
    // Remembers how many events exist instead of clearing the shared log: with 5 already recorded,
    // Seen starts at index 5.
    EventWatch() : start_(RecordedEvents().size()) {}
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        const std::vector<RecordedEvent> all = RecordedEvents();
        for (size_t i = start_; i < all.size(); ++i) {
            std::string line = all[i].name;
            // Every string property is appended, so an unexpected extra one lengthens the line and
            // fails the comparison.
            for (const auto& property : all[i].strings) line += ":" + property.first + "=" + property.second;
            seen.push_back(line);
        }
        return seen;
    }

private:
    size_t start_;
};

// Has to keep the exact form Seen builds, name, colon, key, equals sign, value, or no expected
// list would match.
std::string Error(const std::string& text) { return "vResourceError:error_status=" + text; }
const std::string kStart = "vResourceMgrStart";
// Must stay below kCreated: these strings are initialised in order of declaration, and this one
// reads the other.
const std::string kStatusCreated = "vResourceStatus:resource_status=" + kCreated;

// Whether the managers of the running test take their work from a
// preparation.
bool g_prepared = false;

class SkinResourceManager : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { g_prepared = GetParam(); }
};

// The background placed as the begin page places it at scale 1.
std::unique_ptr<SkinPreparation> PreparationIfAsked() {
    if (!g_prepared) return nullptr;
    auto ahead = std::make_unique<SkinPreparation>(GetWorkFolder(), std::vector<std::wstring>{L"main_bg.png"});
    PictureAheadRequest background;
    background.name = L"main_bg.png";
    background.widgetRect = UiRect{0, 0, 600, 400};
    ahead->PlaceAhead({background});
    return ahead;
}

IResourceMgr* NewManager(SkinPreparation* ahead) {
    return CreateResourceManager(&testing_support::SuiteLogger(), ahead);
}

// Releases the manager (then its preparation) at the end of a test.
struct Manager {
    std::unique_ptr<SkinPreparation> ahead = PreparationIfAsked();
    IResourceMgr* mgr = NewManager(ahead.get());
    ~Manager() {
        if (mgr) mgr->Release();
    }
    UINT WidthOf(const wchar_t* name) const {
        Gdiplus::Image* image = mgr->GetImage(name);
        return image ? image->GetWidth() : 0;
    }
};

// A 2 x 1 24-bit BMP (rows padded to 4 bytes): blue, then red.
std::string TwoPixelBmp() {
    std::string bmp = "BM";
    auto put32 = [&bmp](uint32_t v) {
        // Lowest byte first, as BMP requires: 62 becomes 3E 00 00 00.
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto put16 = [&bmp](uint16_t v) {
        bmp.push_back(static_cast<char>(v));
        bmp.push_back(static_cast<char>(v >> 8));
    };
    // File size: 14 bytes of file header, 40 of info header and 8 of pixels, 62 in all. The pixels
    // therefore start at offset 54, written two fields on.
    put32(54 + 8);
    put32(0);
    put32(54);
    put32(40);
    put32(2);
    put32(1);
    put16(1);
    put16(24);
    put32(0);
    // Two pixels of 3 bytes make 6, padded to a row of 8.
    put32(8);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // The explicit length is needed because the literal holds zero bytes and would otherwise end
    // after the first one. Pixels are stored blue, green, red: FF 00 00 is blue, 00 00 FF is red,
    // then two bytes of padding.
    bmp += std::string("\xFF\0\0\0\0\xFF\0\0", 8);
    return bmp;
}

void CopyFileOver(const std::wstring& from, const std::wstring& to) {
    // On failure ASSERT_TRUE leaves just this helper; the calling test is marked failed but goes
    // on with its next line.
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << WideToUtf8(from);
}

}  // namespace

TEST_P(SkinResourceManager, AFreshWorkFolderGetsTheEmbeddedArchiveWithAllFifteenPictures) {
    ASSERT_FALSE(GetWorkFolder().empty());
    EventWatch events;
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    EXPECT_EQ(events.Seen(), (std::vector<std::string>{kStart, kStatusCreated}));
    EXPECT_GT(FileSizeOf(ArchivePath()), 0);
    EXPECT_EQ(FilesIn(ImagesFolder()).size(), 15u);
    for (const Picture& picture : kPictures) {
        Gdiplus::Image* image = m.mgr->GetImage(picture.name);
        ASSERT_NE(image, nullptr) << WideToUtf8(picture.name);
        EXPECT_EQ(image->GetLastStatus(), Gdiplus::Ok) << WideToUtf8(picture.name);
        EXPECT_EQ(image->GetWidth(), picture.width) << WideToUtf8(picture.name);
        EXPECT_EQ(image->GetHeight(), picture.height) << WideToUtf8(picture.name);
    }
    EXPECT_EQ(events.Seen().size(), 2u) << "no error for known names";
}

TEST_P(SkinResourceManager, ThePicturesHaveTransparentCornersWhereTheyAreRound) {
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    struct Case {
        const wchar_t* name;
        bool cornerTransparent;
    } const cases[] = {
        {L"logo.png", true},         {L"error_icon.png", true},         {L"inquire_icon.png", true},
        {L"main_checkbox_select.png", true}, {L"global_btn_close_hover.png", true},
        {L"main_bg.png", false},     {L"install_banner.png", false},
    };
    for (const Case& c : cases) {
        auto* bitmap = static_cast<Gdiplus::Bitmap*>(m.mgr->GetImage(c.name));
        ASSERT_NE(bitmap, nullptr);
        Gdiplus::Color corner, centre;
        bitmap->GetPixel(0, 0, &corner);
        bitmap->GetPixel(bitmap->GetWidth() / 2, bitmap->GetHeight() / 2, &centre);
        EXPECT_EQ(corner.GetA() == 0, c.cornerTransparent) << WideToUtf8(c.name);
        EXPECT_EQ(centre.GetA(), 255) << WideToUtf8(c.name);
    }
}

TEST_P(SkinResourceManager, EachPictureHasThePixelsGdiplusDecodesFromItsFile) {
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    for (const Picture& picture : kPictures) {
        auto* own = static_cast<Gdiplus::Bitmap*>(m.mgr->GetImage(picture.name));
        ASSERT_NE(own, nullptr) << WideToUtf8(picture.name);
        Gdiplus::Bitmap reference((ImagesFolder() + picture.name).c_str());
        ASSERT_EQ(reference.GetLastStatus(), Gdiplus::Ok) << WideToUtf8(picture.name);
        const std::vector<uint32_t> expected = PixelsOf(&reference);
        ASSERT_EQ(expected.size(), size_t{picture.width} * picture.height) << WideToUtf8(picture.name);
        EXPECT_TRUE(PixelsOf(own) == expected) << WideToUtf8(picture.name);
    }
}

TEST_P(SkinResourceManager, AFileOfAnotherKindIsDecodedByGdiplus) {
    { Manager first; ASSERT_NE(first.mgr, nullptr); }
    // GDI+ goes by the bytes, not the name.
    WriteFileBytes(ImagesFolder() + L"logo.png", TwoPixelBmp());
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    auto* bitmap = static_cast<Gdiplus::Bitmap*>(m.mgr->GetImage(L"logo.png"));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(PixelsOf(bitmap), (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
}

TEST_P(SkinResourceManager, TheSameNameGivesTheSameImageAndOtherCasingGivesNone) {
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    Gdiplus::Image* first = m.mgr->GetImage(L"logo.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m.mgr->GetImage(L"logo.png"), first);

    EventWatch events;
    EXPECT_EQ(m.mgr->GetImage(L"Logo.png"), nullptr);
    EXPECT_EQ(m.mgr->GetImage(L"LOGO.PNG"), nullptr);
    EXPECT_EQ(m.mgr->GetImage(L"nothing.png"), nullptr);
    EXPECT_EQ(m.mgr->GetImage(nullptr), nullptr);
    EXPECT_EQ(events.Seen(), (std::vector<std::string>(3, Error(kPictureMissing))));
}

TEST_P(SkinResourceManager, FourteenFilesInTheFolderAreReportedAndStillLoaded) {
    { Manager first; ASSERT_NE(first.mgr, nullptr); }
    ASSERT_TRUE(DeleteFilePath(ImagesFolder() + L"inquire_icon.png"));
    ASSERT_TRUE(DeleteFilePath(ArchivePath()));

    EventWatch events;
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    EXPECT_EQ(events.Seen(), (std::vector<std::string>{kStart, Error(kPictureMissing), kStatusCreated}));
    // The folder was enough: nothing was unpacked again.
    EXPECT_FALSE(FileExists(ArchivePath()));
    EXPECT_EQ(FilesIn(ImagesFolder()).size(), 14u);
    EXPECT_EQ(m.WidthOf(L"logo.png"), 240u);
    EXPECT_EQ(m.mgr->GetImage(L"inquire_icon.png"), nullptr);
}

TEST_P(SkinResourceManager, AnEmptyFolderAndNoArchiveReportTwiceThenTheResourceIsExtracted) {
    ASSERT_TRUE(CreateDirectoryTree(ImagesFolder()));
    EventWatch events;
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    EXPECT_EQ(events.Seen(), (std::vector<std::string>{kStart, Error(kPictureMissing), Error(kPictureMissing),
                                                       kStatusCreated}));
    EXPECT_EQ(FilesIn(ImagesFolder()).size(), 15u);
    EXPECT_EQ(m.WidthOf(L"logo.png"), 240u);
}

TEST_P(SkinResourceManager, SubFoldersOfTheImagesFolderArePassedOver) {
    ASSERT_TRUE(CreateDirectoryTree(ImagesFolder() + L"extra\\"));
    ASSERT_EQ(UnzipToFolder(ImagesFolder(), TestArchive(L"swapped.zip")), 0);
    EventWatch events;
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    // 15 files and a folder: no report of a wrong count.
    EXPECT_EQ(events.Seen(), (std::vector<std::string>{kStart, kStatusCreated}));
    EXPECT_EQ(m.mgr->GetImage(L"extra"), nullptr);
}

// Which loader wins: the pictures of the folder before an archive in the
// work folder, and that archive before the one in the resources. The
// swapped archive's logo.png is 60 pixels wide, the real one 240. Each case
// prepares the work folder and then builds a manager: the events, the logo
// and whether Resource.zip exists afterwards tell which loader ran.
TEST_P(SkinResourceManager, TheFolderThenTheWorkFoldersArchiveThenTheEmbeddedOne) {
    struct Case {
        const char* what;
        void (*prepare)();
        std::vector<std::string> events;
        UINT logoWidth;
        bool archiveAfter;
    } const cases[] = {
        {"pictures in the folder beat every archive",
         [] {
             CreateDirectoryTree(ImagesFolder());
             UnzipToFolder(ImagesFolder(), TestArchive(L"swapped.zip"));
         },
         {kStart, kStatusCreated}, 60, false},
        {"the work folder's archive beats the embedded one",
         [] { CopyFileW(TestArchive(L"swapped.zip").c_str(), ArchivePath().c_str(), FALSE); },
         {kStart, kStatusCreated}, 60, true},
        {"a broken archive is reported and the embedded one replaces it",
         [] { WriteFileBytes(ArchivePath(), "PK\x03\x04 not really a zip archive"); },
         {kStart, Error(kUnpackFailed), kStatusCreated}, 240, true},
        {"an empty archive is passed over", [] { WriteFileBytes(ArchivePath(), ""); },
         {kStart, kStatusCreated}, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteDirectoryTree(ImagesFolder().substr(0, ImagesFolder().size() - 1));
        DeleteFilePath(ArchivePath());
        c.prepare();
        EventWatch events;
        Manager m;
        ASSERT_NE(m.mgr, nullptr);
        EXPECT_EQ(events.Seen(), c.events);
        EXPECT_EQ(m.WidthOf(L"logo.png"), c.logoWidth);
        EXPECT_EQ(FileExists(ArchivePath()), c.archiveAfter);
        EXPECT_EQ(FilesIn(ImagesFolder()).size(), 15u);
    }
}

TEST_P(SkinResourceManager, EntriesThatLeaveTheFolderAreNeverWritten) {
    CopyFileOver(TestArchive(L"unsafe.zip"), ArchivePath());
    EventWatch events;
    Manager m;
    ASSERT_NE(m.mgr, nullptr);
    EXPECT_EQ(events.Seen(), (std::vector<std::string>{kStart, Error(kUnpackFailed), kStatusCreated}));
    EXPECT_FALSE(FileExists(GetWorkFolder() + L"escaped.png"));
    EXPECT_FALSE(DirectoryExists(ImagesFolder() + L"sub"));
    for (const std::wstring& name : FilesIn(ImagesFolder())) {
        EXPECT_EQ(name.find(L"escaped"), std::wstring::npos) << WideToUtf8(name);
    }
    EXPECT_EQ(m.WidthOf(L"logo.png"), 240u);
}

TEST_P(SkinResourceManager, AnImagesPathThatCannotBeMadeFailsTheConstruction) {
    // A file where the folder belongs.
    WriteFileBytes(GetWorkFolder() + L"images", "in the way");
    EventWatch events;
    std::unique_ptr<SkinPreparation> ahead = PreparationIfAsked();
    EXPECT_EQ(NewManager(ahead.get()), nullptr);
    EXPECT_EQ(events.Seen(), (std::vector<std::string>{kStart}));
}

TEST_P(SkinResourceManager, AProgramWithoutTheArchiveReportsAndGetsNoManager) {
    TempFolder dir;
    HANDLE probe = StartProcess(Quoted(BinDir() + L"skin_probe.exe") + L" " + Quoted(dir / L"events.txt") +
                                (g_prepared ? L" prepared" : L""));
    ASSERT_NE(probe, nullptr);
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(probe, 30000, &code));
    CloseHandle(probe);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadFileBytes(dir / L"events.txt"),
              kStart + "\n" + Error(kUnpackFailed) + "\nvResourceStatus:resource_status=" +
                  WideToUtf8(L"创建资源失败") + "\nnone\n");
}

INSTANTIATE_TEST_SUITE_P(, SkinResourceManager, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Prepared" : "Alone"; });
