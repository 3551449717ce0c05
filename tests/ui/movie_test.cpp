// The animated image against a real HTTP peer on loopback port 80: the
// picture it fetches, its frames and delays, the repaint posted per frame,
// pausing, and the static picture when the fetch fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/peer_fixture.h"

#include "app/messages.h"
#include "support/gallery.h"
#include "platform/thumbprint_list.h"
#include "ui/gdi_objects.h"
#include "ui/widgets.h"
#include "support/ui_fixture.h"

using namespace testing_support;
using testing_support::BinDir;
using testing_support::ReadFileBytes;
using testing_support::WaitUntil;

namespace {

// A peer on address:80 answering every request with the picture.
Json::Value PictureServer(const char* address, const std::string& picture) {
    Json::Value config;
    config["address"] = address;
    config["port"] = 80;
    config["repeat_last"] = true;
    Json::Value step;
    step["send_hex"] =
        LowerHex("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(picture.size()) + "\r\n\r\n" + picture);
    Json::Value connection;
    connection["steps"].append(step);
    config["connections"].append(connection);
    return config;
}

class MovieTest : public testing_support::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        window = std::make_unique<GalleryWindow>(skin, true);
        ShowAndPaint(window->hwnd, 50);
    }
    void TearDown() override {
        window.reset();
        WSACleanup();
        UiTest::TearDown();
    }
    // One paint of the widget, which starts its worker.
    static void DrawOnce(CMovieResource* movie) {
        WindowDc screen(nullptr);
        UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
        UniqueGdiObject bitmap(CreateCompatibleBitmap(screen.get(), 600, 400));
        SelectedObject selected(memory.get(), bitmap.get());
        movie->Draw(memory.get());
    }
    size_t FramesPosted() const {
        return static_cast<size_t>(
            std::count(window->received.begin(), window->received.end(), static_cast<UINT>(MSG_ANIMATION_FRAME)));
    }
    std::unique_ptr<GalleryWindow> window;
};

}  // namespace

TEST_F(MovieTest, AFetchedAnimationAdvancesItsFramesAndPostsARepaintForEach) {
    const std::string picture = ReadFileBytes(BinDir() + L"ui_archives\\animation.gif");
    ASSERT_GT(picture.size(), 20u);
    testing_support::PeerFixture server("http_fixture.py", PictureServer("127.0.0.31", picture));
    ASSERT_TRUE(server.ready());
    auto movie = std::make_unique<CMovieResource>(window->hwnd, "127.0.0.31", "/banner.gif",
                                                  skin->GetImage(L"install_banner.png"), 3, nullptr);
    movie->Place(0, 0, 300, 100);
    // Nothing is fetched before the first paint.
    Sleep(100);
    EXPECT_FALSE(server.Has("conn-0.bin"));
    DrawOnce(movie.get());
    ASSERT_TRUE(WaitUntil([&] { return movie->HasRemotePicture(); }, 5000));
    EXPECT_NE(server.Read("conn-0.bin").find("GET /banner.gif"), std::string::npos);
    EXPECT_EQ(movie->FrameCount(), 3u);
    // A 3 x 1 picture fitted into 300 x 100.
    EXPECT_EQ(movie->pictureRect, (UiRect{0, 0, 300, 100}));

    window->received.clear();
    PumpMessages(400);
    EXPECT_GE(FramesPosted(), 4u) << "frames of 50 ms each";
    DrawOnce(movie.get());

    movie->paused = true;
    PumpMessages(120);
    window->received.clear();
    PumpMessages(300);
    EXPECT_EQ(FramesPosted(), 0u) << "a paused movie posts nothing";
    const size_t frame = movie->CurrentFrame();
    EXPECT_LT(frame, 3u);

    // The destructor ends the worker without waiting out a delay.
    const ULONGLONG start = GetTickCount64();
    movie.reset();
    EXPECT_LT(GetTickCount64() - start, 1000u);
}

TEST_F(MovieTest, AFailedFetchKeepsTheStaticPictureAndEndsTheWorker) {
    Gdiplus::Image* banner = skin->GetImage(L"install_banner.png");
    // Nothing listens on this address.
    CMovieResource movie(window->hwnd, "127.0.0.32", "/banner.gif", banner, 3, nullptr);
    movie.Place(0, 0, 600, 320);
    DrawOnce(&movie);
    EXPECT_EQ(WaitForSingleObject(movie.threadHandle(), 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(movie.HasRemotePicture());
    EXPECT_EQ(movie.FrameCount(), 0u);
    EXPECT_EQ(movie.pictureRect, (UiRect{0, 9, 600, 311}));
}
