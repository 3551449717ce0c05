#include "app/install_runner_rules.h"
#include "pages/page_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace install_runner {
namespace {

TEST(SetupCommandLine, IsTheQuotedPathThenTheSwitchesThenTheQuotedFolder) {
    EXPECT_EQ(BuildSetupCommandLine(L"C:\\cache\\TELMAR\\install.exe", L"D:\\Programs\\Recovery", true),
              L"\"C:\\cache\\TELMAR\\install.exe\" /SILENT /VERYSILENT /SP- /noicons -nowelcome "
              L"/DIR=\"D:\\Programs\\Recovery\"");
}

TEST(SetupCommandLine, DeclinedProgrammeAddsNoExperienceRightBeforeNoWelcome) {
    const std::wstring line = BuildSetupCommandLine(L"C:\\a.exe", L"C:\\b", false);
    EXPECT_EQ(line, L"\"C:\\a.exe\" /SILENT /VERYSILENT /SP- /noicons -noexperience -nowelcome /DIR=\"C:\\b\"");
    EXPECT_NE(line.find(L"-noexperience -nowelcome "), std::wstring::npos);
}

TEST(SetupCommandLine, FolderWithBlanksAndChineseStaysWholeInsideTheQuotes) {
    const std::wstring folder = L"E:\\My Programs\\澄明 数据恢复";
    const std::wstring line = BuildSetupCommandLine(L"C:\\x y\\s.exe", folder, true);
    EXPECT_EQ(line.substr(0, 14), L"\"C:\\x y\\s.exe\"");
    const std::wstring tail = L"/DIR=\"" + folder + L"\"";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

// The setup program's C runtime reads a backslash before a quote as an
// escaped quote: no folder may reach the closing quote with one.
TEST(SetupCommandLine, FolderLosesTrailingSeparatorsAndARootStaysTheRoot) {
    const struct {
        const wchar_t* typed;
        const wchar_t* dir;
    } cases[] = {
        {L"D:\\Data\\产品\\", L"D:\\Data\\产品"},
        {L"D:\\Data\\产品\\\\", L"D:\\Data\\产品"},
        {L"D:\\Data\\产品/", L"D:\\Data\\产品"},
        {L"D:\\Data\\产品", L"D:\\Data\\产品"},
        {L"D:\\", L"D:\\."},
        {L"D:/", L"D:\\."},
        {L"D:\\\\", L"D:\\."},
        {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"\\", L"\\."},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetupDirArgument(c.typed), c.dir) << c.typed;
        const std::wstring line = BuildSetupCommandLine(L"C:\\w\\setup.exe", c.typed, true);
        const std::wstring tail = std::wstring(L" /DIR=\"") + c.dir + L"\"";
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << c.typed;
        EXPECT_NE(line[line.size() - 2], L'\\') << c.typed;
    }
}

TEST(DownloadState, EachPollResultMeansWhatTheRunnerDoes) {
    const struct {
        int state;
        DownloadPhase phase;
    } cases[] = {
        {0, DownloadPhase::Working}, {1, DownloadPhase::Working}, {2, DownloadPhase::Working},
        {3, DownloadPhase::Failed},  {5, DownloadPhase::Failed},  {4, DownloadPhase::Ready},
        {6, DownloadPhase::Unknown}, {-1, DownloadPhase::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyDownloadState(c.state), c.phase) << c.state;
}

ProgressInputs Downloading(int percent) {
    ProgressInputs inputs;
    inputs.hasDownloader = true;
    inputs.downloadPercent = percent;
    return inputs;
}

ProgressInputs SetupRunning(uint32_t startMs, uint32_t nowMs) {
    ProgressInputs inputs = Downloading(100);
    inputs.setupStarted = true;
    inputs.hasSetupProcess = true;
    inputs.setupStartMs = startMs;
    inputs.nowMs = nowMs;
    return inputs;
}

TEST(ProgressPercent, DownloadFillsZeroToEighty) {
    const struct {
        int download;
        int shown;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {50, 40}, {99, 79}, {100, 80}, {-3, 0}, {250, 80}};
    for (const auto& c : cases) EXPECT_EQ(ProgressPercent(Downloading(c.download)), c.shown) << c.download;
    EXPECT_EQ(ProgressPercent(ProgressInputs{}), 0) << "no downloader yet";
}

TEST(ProgressPercent, SetupTimeAddsWholeSecondsUpToNinetyNine) {
    const struct {
        uint32_t elapsedMs;
        int shown;
    } cases[] = {{0, 80}, {999, 80}, {1000, 81}, {5000, 85}, {5999, 85}, {18999, 98},
                 {19000, 99}, {60000, 99}, {3600000, 99}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent(SetupRunning(1000, 1000 + c.elapsedMs)), c.shown) << c.elapsedMs;
    }
}

TEST(ProgressPercent, ClockWrapDuringTheSetupStillCountsForward) {
    EXPECT_EQ(ProgressPercent(SetupRunning(0xFFFFF000u, 500u)), 84);  // 4596 ms across the wrap
    EXPECT_EQ(ProgressPercent(SetupRunning(0xFFFFFC18u, 2000u)), 83);  // started 1000 ms before it
}

TEST(ProgressPercent, HundredOnlyAfterTheSetupEndedWithZero) {
    ProgressInputs ended = SetupRunning(0, 40000);
    ended.hasSetupProcess = false;
    EXPECT_EQ(ProgressPercent(ended), 0);
    ended.setupFinished = true;
    EXPECT_EQ(ProgressPercent(ended), 100);
    ProgressInputs running = SetupRunning(0, 40000);
    running.setupFinished = true;  // the flag alone, process still held
    EXPECT_EQ(ProgressPercent(running), 99);
}

TEST(ProgressText, ShowsTheSameNumberAsTheBar) {
    EXPECT_EQ(ProgressText(0), L"正在安装，请不要关闭：0%");
    EXPECT_EQ(ProgressText(40), L"正在安装，请不要关闭：40%");
    EXPECT_EQ(ProgressText(100), L"正在安装，请不要关闭：100%");
}

TEST(ErrorStatus, ExitCodesAreUnsignedDecimalAndStartFailuresArePrefixed) {
    EXPECT_EQ(ExitCodeStatus(2), "2");
    EXPECT_EQ(ExitCodeStatus(3221225477u), "3221225477");
    EXPECT_EQ(ExitCodeStatus(0xFFFFFFFFu), "4294967295");
    EXPECT_EQ(StartFailureStatus(2), "start:2");
    EXPECT_EQ(StartFailureStatus(32), "start:32");
    EXPECT_NE(StartFailureStatus(2), ExitCodeStatus(2));
}

}  // namespace
}  // namespace install_runner
