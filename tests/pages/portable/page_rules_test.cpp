// The pages' rules that need no window, as tables of cases.
#include "pages/page_rules.h"

#include <gtest/gtest.h>

#include "app/messages.h"

TEST(PageRules, FormatSizePicksTheUnitByRange) {
    const double kilo = 1024.0, mega = kilo * 1024, giga = mega * 1024, tera = giga * 1024;
    const struct {
        double bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0.0 B"},
        {1024, L"1024.0 B"},
        {1025, L"1.0 KB"},
        {1536, L"1.5 KB"},
        {mega - 1, L"1024.0 KB"},
        {mega, L"1.0 MB"},  // the boundaries take the larger unit
        {4194304, L"4.0 MB"},
        {giga, L"1.0 GB"},
        {2.5 * giga, L"2.5 GB"},
        {tera, L"1.0 TB"},
        {3 * tera, L"3.0 TB"},
        {5000 * tera, L"5000.0 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(PageRules, ChosenFolderGetsTheProductSubFolderOnce) {
    const struct {
        const wchar_t* folder;
        const wchar_t* path;
    } cases[] = {
        {L"D:\\", L"D:\\Brisol\\澄明数据恢复专家"},
        {L"D:\\Tools", L"D:\\Tools\\Brisol\\澄明数据恢复专家"},
        {L"D:/Tools/", L"D:/Tools/Brisol\\澄明数据恢复专家"},
        {L"D:\\Tools\\Brisol\\澄明数据恢复专家\\sub", L"D:\\Tools\\Brisol\\澄明数据恢复专家\\sub"},
        {L"D:\\Tools\\brisol\\澄明数据恢复专家", L"D:\\Tools\\brisol\\澄明数据恢复专家\\Brisol\\澄明数据恢复专家"},
    };
    for (const auto& c : cases) EXPECT_EQ(InstallPathForFolder(c.folder), c.path) << c.folder;
}

TEST(PageRules, AgreementAddressEndsWithTheMachineId) {
    EXPECT_EQ(AgreementAddress(L"http://www.brisol.example", L"/user-agreement", L"ab12"),
              L"http://www.brisol.example/user-agreement?_mid=ab12");
    EXPECT_EQ(AgreementAddress(L"http://www.brisol.example", L"/user-agreement", L""),
              L"http://www.brisol.example/user-agreement?_mid=");

}

TEST(PageRules, WindowSizeFollowsTheReinstallPage) {
    EXPECT_EQ(PageDesignSize(PAGE_REINSTALL).width, 400);
    EXPECT_EQ(PageDesignSize(PAGE_REINSTALL).height, 200);
    for (int page : {PAGE_BEGIN, PAGE_CUSTOM, PAGE_PROGRESS, PAGE_FINISHED}) {
        EXPECT_EQ(PageDesignSize(page).width, 600) << page;
        EXPECT_EQ(PageDesignSize(page).height, 400) << page;
    }
    const struct {
        int from, to;
        bool resizes;
    } cases[] = {
        {-1, PAGE_BEGIN, false},          {-1, PAGE_REINSTALL, true},
        {PAGE_REINSTALL, PAGE_BEGIN, true}, {PAGE_BEGIN, PAGE_CUSTOM, false},
        {PAGE_CUSTOM, PAGE_BEGIN, false},  {PAGE_PROGRESS, PAGE_FINISHED, false},
        {PAGE_BEGIN, PAGE_REINSTALL, true},
    };
    for (const auto& c : cases) EXPECT_EQ(PageSwitchResizes(c.from, c.to), c.resizes) << c.from << "->" << c.to;
}

TEST(PageRules, ThirdFailureOfAKindOpensTheManualDialog) {
    EXPECT_EQ(DialogAfterFailure(1), FailureDialog::Retry);
    EXPECT_EQ(DialogAfterFailure(2), FailureDialog::Retry);
    EXPECT_EQ(DialogAfterFailure(3), FailureDialog::Manual);
    EXPECT_EQ(DialogAfterFailure(7), FailureDialog::Manual);
}
