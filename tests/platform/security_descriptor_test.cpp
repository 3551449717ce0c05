// The descriptors the elevated installer gives to objects that other
// processes open. Wine keeps no integrity levels and checks no access on
// these objects, so the descriptor itself is read back entry by entry.
#include "platform/security_descriptor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

struct Entry {
    BYTE type;
    ACCESS_MASK mask;
    PSID sid;
};

std::vector<Entry> EntriesOf(PACL acl) {
    std::vector<Entry> entries;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) break;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Allowed, denied and label entries share this layout.
        const auto* body = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        entries.push_back({header->AceType, body->Mask, const_cast<DWORD*>(&body->SidStart)});
    }
    return entries;
}

}  // namespace

// A Zel.exe without elevation (medium integrity, Administrators deny-only)
// must be able to wait on and release the mutexes the elevated library
// made: it gets exactly SYNCHRONIZE | MUTEX_MODIFY_STATE through
// Authenticated Users, and the medium label keeps the elevated creator's
// high label from refusing its MUTEX_MODIFY_STATE (no write up).
TEST(SharedMutexSecurity, AuthenticatedUsersMayWaitAndReleaseUnderAMediumLabel) {
    SharedMutexSecurity security;
    ASSERT_TRUE(security.valid());
    ASSERT_NE(security.attributes(), nullptr);
    EXPECT_FALSE(security.attributes()->bInheritHandle);

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(security.descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    const std::vector<Entry> allowed = EntriesOf(dacl);
    ASSERT_EQ(allowed.size(), 3u);
    int users = 0, admins = 0, system = 0;
    for (const Entry& e : allowed) {
        EXPECT_EQ(e.type, ACCESS_ALLOWED_ACE_TYPE);
        if (IsWellKnown(e.sid, WinAuthenticatedUserSid)) {
            ++users;
            EXPECT_EQ(e.mask, static_cast<ACCESS_MASK>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
        } else if (IsWellKnown(e.sid, WinBuiltinAdministratorsSid)) {
            ++admins;
            EXPECT_EQ(e.mask, static_cast<ACCESS_MASK>(GENERIC_ALL));
        } else if (IsWellKnown(e.sid, WinLocalSystemSid)) {
            ++system;
            EXPECT_EQ(e.mask, static_cast<ACCESS_MASK>(GENERIC_ALL));
        } else {
            ADD_FAILURE() << "an entry for someone else";
        }
    }
    EXPECT_EQ(users, 1);
    EXPECT_EQ(admins, 1);
    EXPECT_EQ(system, 1);
    // What the sharers ask for is what every one of them is granted.
    EXPECT_EQ(kSharedMutexAccess, static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE));

    PACL sacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorSacl(security.descriptor(), &present, &sacl, &defaulted));
    ASSERT_TRUE(present && sacl);
    const std::vector<Entry> labels = EntriesOf(sacl);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].type, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    EXPECT_EQ(labels[0].mask, static_cast<ACCESS_MASK>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
    EXPECT_TRUE(IsWellKnown(labels[0].sid, WinMediumLabelSid));
}

TEST(SharedMutexSecurity, TwoSharersOpenOneMutexWithTheLimitedAccess) {
    const wchar_t name[] = L"Local\\BrisolSharedMutexTest";
    HANDLE first = CreateSharedMutex(name);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE second = CreateSharedMutex(name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // One object: while the first holds it, the second cannot take it.
    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    DWORD other = WAIT_FAILED;
    std::thread([&] { other = WaitForSingleObject(second, 0); }).join();
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(second));
    CloseHandle(second);
    CloseHandle(first);
}
