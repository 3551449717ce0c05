// Zel.dll itself, loaded from a folder of its own: records into the
// outbox, delivery to a loopback collector, the seal, the machine id.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/peer_fixture.h"
#include "support/telemetry_support.h"
#include "support/test_support.h"
#include "platform/unique_handle.h"
#include "zel/outbox.h"
#include "support/zel_api_loader.h"

using namespace testing_support;
using testing_support::BinDir;

namespace {

const char kAppId[] = "84296733";
const char kAppKey[] = "7b1f04e2a9c83d6f5e0a2b7c19d4f8e3";
const char kSensorPath[] = "/sa?project=production";

class ZelLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = NewLibraryFolder();
        ASSERT_TRUE(CopyInto(ZelFolder() + L"Zel.dll", folder_ + L"Zel.dll"));
        ASSERT_TRUE(zel_.Load(folder_ + L"Zel.dll"));
        ASSERT_EQ(zel_.zelSetApplyKey(kAppId, kAppKey), 0);
        ASSERT_EQ(zel_.zelSetAppInfo("win_installer", nullptr, nullptr), 0);
        ASSERT_EQ(zel_.zelSetSensorUrl(kSensorPath), 0);
        ASSERT_EQ(zel_.zelSetHostInfo("127.0.0.1", ClosedPort()), 0);
        ASSERT_EQ(zel_.zelCreate(&handle_), 0);
        ASSERT_NE(handle_, nullptr);
    }

    // The last handle ends the delivery thread: the program then ends with
    // no thread of the library inside the network stack.
    void TearDown() override {
        if (handle_) EXPECT_EQ(zel_.zelFree(handle_), 0);
    }

    // One committed event with a string property.
    void Event(const char* name, const char* value) {
        void* client = nullptr;
        ASSERT_EQ(zel_.zelCLTCreate(handle_, kZelSensorEvent, &client), 0);
        EXPECT_EQ(zel_.zelCLTSensorWriteEvent(client, name, 42), 0);
        EXPECT_EQ(zel_.zelCLTSensorWriteStringProperties(client, "event_name", value), 0);
        EXPECT_EQ(zel_.zelCLTCommit(client), 0);
        EXPECT_EQ(zel_.zelCLTFree(client), 0);
    }

    std::wstring folder_;
    ZelApi zel_;
    void* handle_ = nullptr;
};

TEST_F(ZelLibrary, CommittedRecordsWaitInTheOutboxWhileNoCollectorRuns) {
    void* client = nullptr;
    ASSERT_EQ(zel_.zelCLTCreate(handle_, kZelStatusRecord, &client), 0);
    zel_.zelCLTWriteInt(client, 50, 4);
    zel_.zelCLTWriteData(client, 51, "0001", 4);
    const char notUtf8[] = "C:\\\xC4\xE3.dmp";  // a path in the system code page
    zel_.zelCLTWriteData(client, 55, notUtf8, static_cast<int>(sizeof notUtf8 - 1));
    ASSERT_EQ(zel_.zelCLTCommit(client), 0);
    EXPECT_NE(zel_.zelCLTCommit(client), 0) << "a record is committed once";
    zel_.zelCLTFree(client);
    Event("vSoftQuit", "\xE8\xBD\xAF\xE4\xBB\xB6\xE9\x80\x80\xE5\x87\xBA");  // 软件退出
    Event("vSoftDump", "\xC4\xE3");  // not UTF-8

    const std::vector<Json::Value> lines = WaitForOutboxLines(folder_, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["properties"][0]["string_base64"].asString(), "xOM=");
    EXPECT_FALSE(lines[2]["properties"][0].isMember("string"));
    const Json::Value& status = lines[0];
    EXPECT_EQ(status["record"].asString(), "status");
    EXPECT_EQ(status["kind"].asInt(), 4);
    EXPECT_EQ(status["app_id"].asString(), kAppId);
    EXPECT_EQ(status["app"].asString(), "win_installer");
    EXPECT_EQ(status["mid"].asString(), zel_.zelMid());
    int value = 0;
    EXPECT_TRUE(FieldInt(status, 50, &value));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(FieldTexts(status, 51), std::vector<std::string>{"0001"});
    ASSERT_EQ(status["fields"].size(), 3u);
    EXPECT_EQ(status["fields"][2]["base64"].asString(), "QzpcxOMuZG1w") << "bytes that are not UTF-8";
    const Json::Value& event = lines[1];
    EXPECT_EQ(event["event"].asString(), "vSoftQuit");
    EXPECT_EQ(event["event_id"].asInt(), 42);
    EXPECT_EQ(Property(event, "event_name").asString(), "\xE8\xBD\xAF\xE4\xBB\xB6\xE9\x80\x80\xE5\x87\xBA");
}

TEST_F(ZelLibrary, NeverWritesThroughALinkPlantedAsTheOutbox) {
    const std::wstring victim = folder_ + L"victim.txt";
    testing_support::WriteFileBytes(victim, "precious");
    ASSERT_TRUE(CreateHardLinkW(OutboxPath(folder_).c_str(), victim.c_str(), nullptr));
    Event("vSoftInstall", "a");
    ASSERT_EQ(zel_.zelFree(handle_), 0);
    handle_ = nullptr;
    EXPECT_EQ(testing_support::ReadFileBytes(victim), "precious");
}

// A program of the user swaps the library's folder for a link to a folder
// of its own once the library runs: the library must neither append to nor
// send and cut the file that the link reaches under the outbox's name, nor
// leave a new file there.
struct SwapCase {
    const char* name;
    bool foreignOutbox;  // the linked folder holds a file named like the outbox
};

class FolderSwap : public ZelLibrary, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(FolderSwap, NeverFollowsTheLibrarysFolderSwappedForALinkWhileLoaded) {
    Event("vSoftInstall", "before the swap");
    ASSERT_EQ(WaitForOutboxLines(folder_, 1).size(), 1u);

    testing_support::TempFolder elsewhere(L"Z:\\tmp\\");
    const std::string foreign = "{\"record\":\"another program's\"}\n";
    if (GetParam().foreignOutbox) testing_support::WriteFileBytes(OutboxPath(elsewhere.path()), foreign);
    const std::wstring folder = folder_.substr(0, folder_.size() - 1);
    const std::wstring moved = folder + L".moved";
    ASSERT_TRUE(MoveFolderFromOutside(folder, moved));
    ASSERT_TRUE(testing_support::MakeUnixSymlink(elsewhere.path(), folder));
    ASSERT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    Collector collector;
    ASSERT_EQ(zel_.zelSetHostInfo("127.0.0.1", collector.port()), 0);  // wakes the delivery
    Event("vSoftQuit", "after the swap");
    ASSERT_EQ(zel_.zelFree(handle_), 0);  // writes what is queued, waits for an attempt
    handle_ = nullptr;

    if (GetParam().foreignOutbox) {
        EXPECT_EQ(testing_support::ReadFileBytes(OutboxPath(elsewhere.path())), foreign);
    } else {
        EXPECT_EQ(GetFileAttributesW(OutboxPath(elsewhere.path()).c_str()), INVALID_FILE_ATTRIBUTES)
            << "a new outbox was made in the linked folder";
    }
    for (const Json::Value& line : collector.Lines()) {
        EXPECT_FALSE(line.isMember("record") && line["record"].asString() == "another program's");
    }
    EXPECT_TRUE(testing_support::RemoveUnixSymlink(folder));
    EXPECT_TRUE(MoveFolderFromOutside(moved, folder));
    EXPECT_EQ(OutboxLines(folder_).size(), 1u) << "the line written before the swap stays for later";
}

INSTANTIATE_TEST_SUITE_P(Zel, FolderSwap,
                         ::testing::Values(SwapCase{"AnotherProgramsOutbox", true},
                                           SwapCase{"AnEmptyFolder", false}),
                         [](const ::testing::TestParamInfo<SwapCase>& info) { return info.param.name; });

// Windows refuses to rename or delete a folder that someone holds open
// without delete sharing: the library's folder keeps its place while the
// library is loaded.
TEST_F(ZelLibrary, HoldsItsFolderInPlaceWhileLoaded) {
    const std::wstring folder = folder_.substr(0, folder_.size() - 1);
    const std::wstring renamed = folder + L".renamed";
    EXPECT_FALSE(MoveFileExW(folder.c_str(), renamed.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ZelLibrary, AnOutboxMutexHeldByAnotherProgramKeepsNobodyWaiting) {
    // Another program takes the outbox's named mutex and never lets go.
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::wstring name = zel::OutboxMutexName(folder_);
    std::thread holder([&] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (mutex && WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0) {
            SetEvent(taken);
            WaitForSingleObject(release, 60000);
            ReleaseMutex(mutex);
        }
        if (mutex) CloseHandle(mutex);
    });
    ASSERT_EQ(WaitForSingleObject(taken, 10000), WAIT_OBJECT_0);

    Event("vSoftQuit", "a");
    // zelFree writes what is queued before it returns: the write is given
    // up, not waited for without end.
    HANDLE freed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void* handle = handle_;
    handle_ = nullptr;
    std::thread freeing([&] {
        zel_.zelFree(handle);
        SetEvent(freed);
    });
    EXPECT_EQ(WaitForSingleObject(freed, 20000), WAIT_OBJECT_0) << "zelFree waits for ever";
    SetEvent(release);
    holder.join();
    freeing.join();

    // Once the mutex is free again, the record that waited and a new one
    // reach the outbox, in order.
    ASSERT_EQ(zel_.zelCreate(&handle_), 0);
    Event("vSoftInstall", "b");
    ASSERT_EQ(zel_.zelFree(handle_), 0);
    handle_ = nullptr;
    const std::vector<Json::Value> lines = OutboxLines(folder_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"].asString(), "vSoftQuit");
    EXPECT_EQ(lines[1]["event"].asString(), "vSoftInstall");
    for (HANDLE h : {taken, release, freed}) CloseHandle(h);
}

TEST_F(ZelLibrary, RefusesWhatItCannotRecord) {
    void* client = reinterpret_cast<void*>(1);
    EXPECT_NE(zel_.zelCLTCreate(handle_, 3, &client), 0) << "no such kind";
    EXPECT_EQ(client, nullptr);
    int foreign = 0;
    EXPECT_NE(zel_.zelCLTCreate(&foreign, kZelStartRecord, &client), 0) << "not a library handle";
    ASSERT_EQ(zel_.zelCLTCreate(handle_, kZelSensorEvent, &client), 0);
    EXPECT_NE(zel_.zelCLTCommit(client), 0) << "an event without its name";
    zel_.zelCLTFree(client);
    ASSERT_EQ(zel_.zelFree(handle_), 0);
    EXPECT_NE(zel_.zelCLTCreate(handle_, kZelStartRecord, &client), 0) << "a released handle";
    EXPECT_NE(zel_.zelFree(handle_), 0);
    handle_ = nullptr;
    EXPECT_TRUE(OutboxLines(folder_).empty()) << "zelFree wrote what was committed: nothing";
}

TEST_F(ZelLibrary, DeliversTheOutboxToTheCollectorAndDropsWhatWasDelivered) {
    Event("vSoftInstall", "a");
    Event("vSoftQuit", "b");
    ASSERT_EQ(WaitForOutboxLines(folder_, 2).size(), 2u);

    Collector collector;
    ASSERT_EQ(zel_.zelSetHostInfo("127.0.0.1", collector.port()), 0);  // wakes the delivery
    Event("vReInstall", "c");
    ASSERT_TRUE(collector.WaitForLines(3, 10000));
    const std::vector<Json::Value> lines = collector.Lines();
    EXPECT_EQ(lines[0]["event"].asString(), "vSoftInstall");
    EXPECT_EQ(lines[1]["event"].asString(), "vSoftQuit");
    EXPECT_EQ(lines[2]["event"].asString(), "vReInstall");
    EXPECT_EQ(collector.RequestLines().at(0), std::string("POST ") + kSensorPath + " HTTP/1.1");
    EXPECT_TRUE(testing_support::WaitUntil([&] { return OutboxLines(folder_).empty(); }, 5000));
}

TEST_F(ZelLibrary, OutboxStaysBoundedAndKeepsTheNewestLines) {
    const std::string big(20000, 'x');
    for (int i = 0; i < 40; ++i) {
        void* client = nullptr;
        ASSERT_EQ(zel_.zelCLTCreate(handle_, kZelActionRecord, &client), 0);
        zel_.zelCLTWriteInt(client, 1, i);
        zel_.zelCLTWriteData(client, 10, big.data(), static_cast<int>(big.size()));
        ASSERT_EQ(zel_.zelCLTCommit(client), 0);
        zel_.zelCLTFree(client);
    }
    ASSERT_EQ(zel_.zelFree(handle_), 0);  // writes what is still queued
    handle_ = nullptr;
    const std::string bytes = testing_support::ReadFileBytes(OutboxPath(folder_));
    EXPECT_LE(bytes.size(), 256u * 1024u);
    const std::vector<Json::Value> lines = OutboxLines(folder_);
    ASSERT_FALSE(lines.empty());
    int last = -1;
    EXPECT_TRUE(FieldInt(lines.back(), 1, &last));
    EXPECT_EQ(last, 39);
    int first = -1;
    EXPECT_TRUE(FieldInt(lines.front(), 1, &first));
    EXPECT_GT(first, 0) << "the oldest lines went";
}

// One action record whose field 1 is i and field 10 is data.
void CommitAction(ZelApi& zel, void* handle, int i, const std::string& data) {
    void* client = nullptr;
    ASSERT_EQ(zel.zelCLTCreate(handle, kZelActionRecord, &client), 0);
    EXPECT_EQ(zel.zelCLTWriteInt(client, 1, i), 0);
    EXPECT_EQ(zel.zelCLTWriteData(client, 10, data.data(), static_cast<int>(data.size())), 0);
    EXPECT_EQ(zel.zelCLTCommit(client), 0);
    zel.zelCLTFree(client);
}

// Every line of the outbox parses, and the order of field 1 values.
std::vector<int> OutboxOrder(const std::wstring& folder) {
    std::vector<int> order;
    std::string bytes = testing_support::ReadFileBytes(OutboxPath(folder));
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        Json::Value line;
        EXPECT_TRUE(Json::Reader().parse(bytes.substr(start, end - start), line)) << bytes.substr(start, 80);
        int value = -1;
        order.push_back(FieldInt(line, 1, &value) ? value : -1);
    }
    EXPECT_EQ(start, bytes.size()) << "the outbox ends with a whole line";
    return order;
}

TEST_F(ZelLibrary, AnOverLongRecordIsKeptShortenedWithItsNeighbours) {
    CommitAction(zel_, handle_, 1, "before");
    CommitAction(zel_, handle_, 2, std::string(200 * 1024, 'y'));
    CommitAction(zel_, handle_, 3, "after");
    ASSERT_EQ(zel_.zelFree(handle_), 0);
    handle_ = nullptr;
    EXPECT_EQ(OutboxOrder(folder_), (std::vector<int>{1, 2, 3}));
    const std::vector<Json::Value> lines = OutboxLines(folder_);
    ASSERT_EQ(lines.size(), 3u);
    const Json::Value& field = lines[1]["fields"][1];
    EXPECT_EQ(field["truncated"].asUInt(), 200u * 1024u);
    EXPECT_EQ(field["text"].asString(), std::string(1024, 'y'));
    EXPECT_LT(testing_support::ReadFileBytes(OutboxPath(folder_)).size(), 3u * 2048u) << "every line is bounded";
}

TEST_F(ZelLibrary, ARecordWithManyFieldsKeepsThoseThatFit) {
    void* client = nullptr;
    ASSERT_EQ(zel_.zelCLTCreate(handle_, kZelStatusRecord, &client), 0);
    const std::string value(900, 'v');
    for (int i = 0; i < 200; ++i) zel_.zelCLTWriteData(client, 100 + i, value.data(), static_cast<int>(value.size()));
    ASSERT_EQ(zel_.zelCLTCommit(client), 0);
    zel_.zelCLTFree(client);
    const std::vector<Json::Value> lines = WaitForOutboxLines(folder_, 1);
    ASSERT_EQ(lines.size(), 1u);
    const Json::ArrayIndex kept = lines[0]["fields"].size();
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(kept + lines[0]["items_dropped"].asUInt(), 200u);
    EXPECT_EQ(lines[0]["fields"][0]["tag"].asInt(), 100) << "the first fields are kept";
}

TEST_F(ZelLibrary, RecordsCommittedWhileAnotherProgramHoldsTheOutboxArriveLater) {
    CommitAction(zel_, handle_, 1, "first");
    ASSERT_EQ(WaitForOutboxLines(folder_, 1).size(), 1u);
    {
        // Another program holds the file open without sharing it (once the
        // library itself has let go of it).
        UniqueFileHandle held;
        ASSERT_TRUE(testing_support::WaitUntil(
            [&] {
                held = UniqueFileHandle(CreateFileW(OutboxPath(folder_).c_str(), GENERIC_READ, 0, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                return held.valid();
            },
            3000));
        CommitAction(zel_, handle_, 2, "second");
        CommitAction(zel_, handle_, 3, std::string(20 * 1024, 'z'));  // a full queue writes at once
        Sleep(1500);  // the delivery thread's write fails meanwhile
    }
    CommitAction(zel_, handle_, 4, "fourth");
    ASSERT_EQ(zel_.zelFree(handle_), 0);
    handle_ = nullptr;
    EXPECT_EQ(OutboxOrder(folder_), (std::vector<int>{1, 2, 3, 4}));
}

// An outbox that ends in a half line from a writer that died.
struct TrimCase {
    const char* name;
    size_t lines;       // whole lines before the half line
    size_t lineBytes;
};

class OutboxTrim : public ZelLibrary, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(OutboxTrim, KeepsTheNewestWholeLines) {
    const TrimCase& c = GetParam();
    std::string bytes;
    const std::string filler(c.lineBytes - 40, 'f');
    for (size_t i = 0; i < c.lines; ++i) {
        bytes += "{\"fields\":[{\"tag\":1,\"int\":" + std::to_string(1000 + i) + "}],\"x\":\"" + filler + "\"}\n";
    }
    bytes += "{\"fields\":[{\"tag\":1,\"int\":7";  // half written
    testing_support::WriteFileBytes(OutboxPath(folder_), bytes);
    CommitAction(zel_, handle_, 1, std::string(10000, 'n'));
    ASSERT_EQ(zel_.zelFree(handle_), 0);
    handle_ = nullptr;
    const std::vector<int> order = OutboxOrder(folder_);
    ASSERT_GE(order.size(), 2u) << "older lines are kept, not wiped";
    EXPECT_EQ(order.back(), 1);
    EXPECT_EQ(order[order.size() - 2], static_cast<int>(1000 + c.lines - 1)) << "the newest old line";
    EXPECT_LE(testing_support::ReadFileBytes(OutboxPath(folder_)).size(), 256u * 1024u);
}

INSTANTIATE_TEST_SUITE_P(Zel, OutboxTrim,
                         ::testing::Values(TrimCase{"AtTheCap", 260, 1000},
                                           TrimCase{"PastTheReadLimit", 17 * 1024, 1024}),
                         [](const ::testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

TEST_F(ZelLibrary, EventsTakePropertiesOnlyAndTextsThatAreNotUtf8TravelAsBase64) {
    void* client = nullptr;
    ASSERT_EQ(zel_.zelCLTCreate(handle_, kZelSensorEvent, &client), 0);
    EXPECT_NE(zel_.zelCLTWriteInt(client, 1, 5), 0) << "an event line carries no fields";
    EXPECT_NE(zel_.zelCLTWriteData(client, 2, "ab", 2), 0);
    ASSERT_EQ(zel_.zelCLTSensorWriteEvent(client, "vSoftInstall", 7), 0);
    const char* const notUtf8[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE4\xB8"};
    for (const char* value : notUtf8) EXPECT_EQ(zel_.zelCLTSensorWriteStringProperties(client, value[0] == 'a' ? "cut" : "bad", value), 0);
    EXPECT_EQ(zel_.zelCLTSensorWriteStringProperties(client, "good", "\xE4\xB8\xAD"), 0);
    ASSERT_EQ(zel_.zelCLTCommit(client), 0);
    zel_.zelCLTFree(client);
    const std::vector<Json::Value> lines = WaitForOutboxLines(folder_, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].isMember("fields"));
    const Json::Value& properties = lines[0]["properties"];
    ASSERT_EQ(properties.size(), 5u);
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        EXPECT_TRUE(properties[i].isMember("string_base64")) << i;
        EXPECT_FALSE(properties[i].isMember("string")) << i;
    }
    EXPECT_EQ(properties[4]["string"].asString(), "\xE4\xB8\xAD");
}

TEST_F(ZelLibrary, ACollectorThatTricklesItsAnswerHoldsADeliveryForAFewSecondsOnly) {
    TricklingCollector trickler(200);
    ASSERT_EQ(zel_.zelSetHostInfo("127.0.0.1", trickler.port()), 0);
    Event("vSoftInstall", "a");
    ASSERT_TRUE(testing_support::WaitUntil([&] { return trickler.connections() > 0; }, 5000));
    Collector collector;
    ASSERT_EQ(zel_.zelSetHostInfo("127.0.0.1", collector.port()), 0);
    EXPECT_TRUE(collector.WaitForLines(1, 10000)) << "the attempt against the trickler ended";
}

TEST_F(ZelLibrary, BuildsTheSealedPackageRequest) {
    const std::string body = "{\n   \"app_id\" : \"84296733\"\n}\n";
    int length = -1;
    char* request = zel_.zelBuildHttpData("/installer/package/index", body.data(), static_cast<int>(body.size()),
                                       &length, 0, "/v1.1");
    ASSERT_NE(request, nullptr);
    const std::string text(request, static_cast<size_t>(length));
    zel_.zelDataFree(request);
    const size_t headerEnd = text.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "POST /v1.1/installer/package/index HTTP/1.0");
    const std::string content = text.substr(headerEnd + 4);
    EXPECT_NE(text.find("Content-Length: " + std::to_string(content.size()) + "\r\n"), std::string::npos);
    const Json::Value sealed = ParseJson(content);
    EXPECT_EQ(sealed["app_id"].asString(), kAppId);
    const std::string challenge = sealed["challenge"].asString();
    EXPECT_EQ(challenge.size(), 32u);
    EXPECT_EQ(challenge.find_first_not_of("0123456789abcdef"), std::string::npos) << challenge;
    EXPECT_EQ(content.find("app_id\" :"), std::string::npos) << "the plain body is not in the request";

    // A request does not open as an answer, and garbage opens to nothing.
    const std::string data = sealed["data"].asString();
    EXPECT_EQ(zel_.zelDecryptData(data.data(), static_cast<int>(data.size()), &length), nullptr);
    EXPECT_EQ(length, 0);
    for (const std::string& junk : {std::string("AAAA"), std::string("not base64!"), std::string(100, 'A')}) {
        EXPECT_EQ(zel_.zelDecryptData(junk.data(), static_cast<int>(junk.size()), &length), nullptr) << junk;
    }
    // Two seals of one body differ (fresh nonce).
    char* again = zel_.zelBuildHttpData("/installer/package/index", body.data(), static_cast<int>(body.size()),
                                     &length, 0, "/v1.1");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(std::string(again, static_cast<size_t>(length)), text);
    const std::string againText(again, static_cast<size_t>(length));
    EXPECT_NE(ParseJson(againText.substr(againText.find("\r\n\r\n") + 4))["challenge"].asString(), challenge)
        << "every request has a fresh challenge";
    zel_.zelDataFree(again);
    EXPECT_EQ(zel_.zelBuildHttpData("no-slash", body.data(), 3, &length, 0, "/v1.1"), nullptr);
}

TEST_F(ZelLibrary, MachineIdIsStableHexAndDiffersByVariant) {
    const std::string mid = zel_.zelMid();
    ASSERT_EQ(mid.size(), 32u);
    EXPECT_EQ(mid.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(std::string(zel_.zelMid()), mid);
    EXPECT_EQ(std::string(zel_.zelMidEx(0)), mid);
    const std::string other = zel_.zelMidEx(1);
    EXPECT_EQ(other.size(), 32u);
    EXPECT_NE(other, mid);
    // The machine GUID itself is not in it.
    HKEY key = nullptr;
    wchar_t guid[64] = {};
    DWORD size = sizeof guid - 2;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) == ERROR_SUCCESS) {
        RegQueryValueExW(key, L"MachineGuid", nullptr, nullptr, reinterpret_cast<BYTE*>(guid), &size);
        RegCloseKey(key);
    }
    std::wstring hexGuid;
    for (wchar_t c : std::wstring(guid)) {
        if (c != L'-') hexGuid += static_cast<wchar_t>(towlower(c));
    }
    EXPECT_EQ(std::wstring(mid.begin(), mid.end()).find(hexGuid.substr(0, 8)), std::wstring::npos);
}

TEST_F(ZelLibrary, OpensWebPagesOnly) {
    for (const char* url : {"", "C:\\windows\\notepad.exe", "file:///C:/windows/notepad.exe", "notepad"}) {
        EXPECT_NE(zel_.zelOpenUrl(url), 0) << url;
    }
    EXPECT_NE(zel_.zelOpenUrl(nullptr), 0);
}

TEST_F(ZelLibrary, CompanionProgramDeliversTheOutbox) {
    Event("vSoftInstall", "from the library");
    zel_.zelFree(handle_);
    handle_ = nullptr;
    ASSERT_EQ(OutboxLines(folder_).size(), 1u) << "zelFree wrote the queued line";
    ASSERT_TRUE(CopyInto(ZelFolder() + L"Zel.exe", folder_ + L"Zel.exe"));

    EXPECT_EQ(RunProgram(testing_support::Quoted(folder_ + L"Zel.exe") + L" send 127.0.0.1 " +
                             std::to_wstring(ClosedPort()) + L" /sa",
                         20000),
              1u)
        << "nobody to deliver to";
    EXPECT_EQ(OutboxLines(folder_).size(), 1u);
    EXPECT_EQ(RunProgram(testing_support::Quoted(folder_ + L"Zel.exe") + L" bogus", 20000), 2u);

    Collector collector;
    EXPECT_EQ(RunProgram(testing_support::Quoted(folder_ + L"Zel.exe") + L" send 127.0.0.1 " +
                             std::to_wstring(collector.port()) + L" /sa?project=test",
                         20000),
              0u);
    const std::vector<Json::Value> lines = collector.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Property(lines[0], "event_name").asString(), "from the library");
    EXPECT_EQ(collector.RequestLines().at(0), "POST /sa?project=test HTTP/1.1");
    EXPECT_TRUE(OutboxLines(folder_).empty());
}

// A library whose folder is a link when it is loaded keeps its records
// queued: it never writes through the link.
TEST(ZelLinkedFolder, NothingIsWrittenThroughAFolderThatIsALinkAtLoad) {
    const std::wstring folder = NewLibraryFolder();
    ASSERT_TRUE(CopyInto(ZelFolder() + L"Zel.dll", folder + L"Zel.dll"));
    const std::wstring link = NewLibraryFolder() + L"linked";
    ASSERT_TRUE(testing_support::MakeUnixSymlink(folder, link));
    {
        ZelApi zel;
        ASSERT_TRUE(zel.Load(link + L"\\Zel.dll"));
        void* handle = nullptr;
        ASSERT_EQ(zel.zelSetApplyKey(kAppId, kAppKey), 0);
        ASSERT_EQ(zel.zelSetHostInfo("127.0.0.1", ClosedPort()), 0);
        ASSERT_EQ(zel.zelCreate(&handle), 0);
        CommitAction(zel, handle, 1, "x");
        ASSERT_EQ(zel.zelFree(handle), 0);  // writes what is queued
    }
    EXPECT_EQ(GetFileAttributesW(OutboxPath(folder).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(testing_support::RemoveUnixSymlink(link));
}

// The delivery thread keeps the library loaded while it runs: a program
// may unload the library right after zelFree.
TEST(ZelUnload, TheLibraryStaysLoadedUntilTheDeliveryThreadEnds) {
    const std::wstring folder = NewLibraryFolder();
    const std::wstring path = folder + L"Zel.dll";
    ASSERT_TRUE(CopyInto(ZelFolder() + L"Zel.dll", path));
    TricklingCollector trickler(200);
    ZelApi zel;
    ASSERT_TRUE(zel.Load(path));
    void* handle = nullptr;
    ASSERT_EQ(zel.zelSetApplyKey(kAppId, kAppKey), 0);
    ASSERT_EQ(zel.zelSetHostInfo("127.0.0.1", trickler.port()), 0);
    ASSERT_EQ(zel.zelCreate(&handle), 0);
    CommitAction(zel, handle, 1, "x");
    ASSERT_TRUE(testing_support::WaitUntil([&] { return trickler.connections() > 0; }, 5000));
    ASSERT_EQ(zel.zelFree(handle), 0);  // the attempt is still running
    FreeLibrary(zel.module);
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr) << "the running thread holds the library";
    trickler.Stop();
    EXPECT_TRUE(testing_support::WaitUntil([&] { return GetModuleHandleW(path.c_str()) == nullptr; }, 10000))
        << "the thread's end released it";
}

}  // namespace

namespace {

// nginx with TLS on 127.0.0.1 in front of a collector, with the
// certificate pair name of the test PKI.
Json::Value TlsFront(const Collector& collector, const char* certificate) {
    Json::Value config = testing_support::TlsNginx("", certificate);
    config["proxy"] = "http://127.0.0.1:" + std::to_string(collector.port());
    return config;
}

}  // namespace

TEST_F(ZelLibrary, DeliversOverHttpsWhenTheProtocolIsOne) {
    Collector collector;
    testing_support::PeerFixture front("nginx_fixture.py", TlsFront(collector, "server"));
    ASSERT_TRUE(front.ready()) << front.Error();
    EXPECT_EQ(zel_.zelSetNetProtocol(2), 1);  // nothing but plain and TLS
    ASSERT_EQ(zel_.zelSetNetProtocol(1), 0);
    ASSERT_EQ(zel_.zelSetHostInfo("tls.brisol.example", front.port()), 0);
    Event("vSoftInstall", "over tls");
    ASSERT_TRUE(collector.WaitForLines(1, 10000));
    EXPECT_EQ(collector.Lines()[0]["event"].asString(), "vSoftInstall");
    EXPECT_TRUE(testing_support::WaitUntil([&] { return OutboxLines(folder_).empty(); }, 5000));
}

TEST_F(ZelLibrary, HttpsDeliveryToARefusedCertificateKeepsTheLinesAndNeverGoesPlain) {
    Collector collector;
    testing_support::PeerFixture refused("nginx_fixture.py", TlsFront(collector, "self_signed"));
    ASSERT_TRUE(refused.ready()) << refused.Error();
    ASSERT_EQ(zel_.zelSetNetProtocol(1), 0);
    ASSERT_EQ(zel_.zelSetHostInfo("tls-self.brisol.example", refused.port()), 0);
    Event("vSoftInstall", "kept");
    ASSERT_EQ(WaitForOutboxLines(folder_, 1).size(), 1u);
    // A good front afterwards gets the very line the refused one never did.
    testing_support::PeerFixture good("nginx_fixture.py", TlsFront(collector, "server"));
    ASSERT_TRUE(good.ready()) << good.Error();
    ASSERT_EQ(zel_.zelSetHostInfo("tls.brisol.example", good.port()), 0);
    ASSERT_TRUE(collector.WaitForLines(1, 10000));
    const std::vector<Json::Value> lines = collector.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const Json::Value& properties = lines[0]["properties"];
    ASSERT_EQ(properties.size(), 1u) << lines[0].toStyledString();
    EXPECT_EQ(properties[0]["string"].asString(), "kept");
    EXPECT_EQ(refused.Read("access.log", 0), "");
}
