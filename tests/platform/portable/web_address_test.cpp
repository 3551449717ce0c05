#include "platform/web_address.h"

#include <gtest/gtest.h>

TEST(IsWebAddress, OnlyHttpAndHttpsAddressesWithAHost) {
    const struct {
        const wchar_t* address;
        bool web;
    } cases[] = {
        {L"http://www.brisol.example/user-agreement?_mid=ab12", true},
        {L"https://download.brisol.example/setup.exe", true},
        {L"HTTP://127.0.0.1:8080/a%20b", true},
        {L"Https://h", true},
        {L"http://", false},
        {L"http:///path", false},
        {L"https://?q", false},
        {L"http:/host", false},
        {L"httpx://host", false},
        {L"ftp://host/file", false},
        {L"file:///C:/windows/notepad.exe", false},
        {L"C:\\Program Files\\App\\app.exe", false},
        {L"\\\\server\\share\\setup.exe", false},
        {L"javascript:alert(1)", false},
        {L"mailto:a@b", false},
        {L"", false},
        {L" http://host", false},
        // What would end the handler's "%1" or pass another argument.
        {L"http://host/a b", false},
        {L"http://host/\" --new-instance", false},
        {L"http://host/\ta", false},
        {L"http://host/\r\nb", false},
        {L"http://host\\..\\a", false},
        {L"http://host/<a>", false},
        {L"http://host/|b", false},
        {L"http://主机/", false},
        {L"http://host/\x7F", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << testing::PrintToString(std::wstring(c.address));
}
