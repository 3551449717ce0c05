// Folders this process makes and later deletes: the descriptor they get,
// and deletion that never follows a link or takes another folder for ours.
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <aclapi.h>

#include "platform/paths.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Z:\tmp is the host's /tmp, where a Unix link can be made from outside.
const wchar_t kHostTemp[] = L"Z:\\tmp\\";

// A folder elsewhere whose contents must survive.
struct Precious {
    explicit Precious(const TempFolder& dir) : folder(dir / L"precious") {
        CreateDirectoryTree(folder + L"\\inner");
        WriteFileBytes(folder + L"\\keep.txt", "keep");
        WriteFileBytes(folder + L"\\inner\\keep.txt", "keep");
    }
    bool Intact() const {
        return ReadFileBytes(folder + L"\\keep.txt") == "keep" &&
               ReadFileBytes(folder + L"\\inner\\keep.txt") == "keep";
    }
    std::wstring folder;
};

const DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                           FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                           GENERIC_ALL;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// A private folder made on the host's /tmp beside a precious folder that
// links will point to.
class PrivateFolderAndLinks : public ::testing::Test {
protected:
    std::wstring Make(const wchar_t* name) {
        const std::wstring path = dir_ / name;
        EXPECT_TRUE(CreatePrivateFolder(path, &made_));
        return path;
    }

    TempFolder dir_{kHostTemp};
    Precious precious_{dir_};
    FileId made_;
};

}  // namespace

TEST(PrivateFolder, DescriptorLetsOnlyAdministratorsAndSystemWrite) {
    PrivateFolderSecurity security;
    ASSERT_TRUE(security.valid());
    ASSERT_TRUE(IsValidSecurityDescriptor(security.descriptor()));
    SECURITY_ATTRIBUTES* attributes = security.attributes();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->lpSecurityDescriptor, security.descriptor());
    EXPECT_FALSE(attributes->bInheritHandle);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(security.descriptor(), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the volume root";

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(security.descriptor(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null DACL would let everyone in";
    bool administrators = false, system = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&header)));
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
            << "files and folders inside get the same entries";
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &ace->SidStart;
        if (IsWellKnown(sid, WinBuiltinAdministratorsSid)) {
            administrators = true;
            EXPECT_EQ(ace->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
        } else if (IsWellKnown(sid, WinLocalSystemSid)) {
            system = true;
            EXPECT_EQ(ace->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
        } else {
            EXPECT_TRUE(IsWellKnown(sid, WinBuiltinUsersSid)) << "entry " << i;
            EXPECT_EQ(ace->Mask & kWriteRights, 0u) << "entry " << i << " may write";
            EXPECT_NE(ace->Mask & FILE_LIST_DIRECTORY, 0u);
        }
    }
    EXPECT_TRUE(administrators);
    EXPECT_TRUE(system);
}

TEST(PrivateFolder, IsMadeNewAndKnownByItsId) {
    TempFolder dir;
    const std::wstring path = dir / L"BrisolPkg_1";
    FileId made;
    ASSERT_TRUE(CreatePrivateFolder(path, &made));
    FileId seen;
    ASSERT_TRUE(FolderIdOf(path, &seen));
    EXPECT_TRUE(seen == made);
    FileId again;
    EXPECT_FALSE(CreatePrivateFolder(path, &again)) << "an existing folder is never taken";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    WriteFileBytes(dir / L"file", "x");
    EXPECT_FALSE(FolderIdOf(dir / L"file", &seen));
    EXPECT_FALSE(FolderIdOf(dir / L"missing", &seen));
}

TEST(PrivateFolder, DeletionWithAnIdLeavesAFolderPutInItsPlace) {
    TempFolder dir;
    const std::wstring path = dir / L"work";
    FileId made;
    ASSERT_TRUE(CreatePrivateFolder(path, &made));
    // Someone moves ours away and puts another folder under the name.
    ASSERT_TRUE(MoveFileW(path.c_str(), (dir / L"moved").c_str()));
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    WriteFileBytes(path + L"\\theirs.txt", "theirs");
    EXPECT_FALSE(DeleteDirectoryTree(path, made));
    EXPECT_EQ(ReadFileBytes(path + L"\\theirs.txt"), "theirs");

    // Ours, with its contents, goes.
    const std::wstring ours = dir / L"moved";
    WriteFileBytes(ours + L"\\Zel.zip", "zip");
    CreateDirectoryTree(ours + L"\\images\\deeper");
    WriteFileBytes(ours + L"\\images\\deeper\\bg.png", "png");
    EXPECT_TRUE(DeleteDirectoryTree(ours, made));
    EXPECT_FALSE(DirectoryExists(ours));
}

TEST_F(PrivateFolderAndLinks, DeletionNeverFollowsALinkAtTheTop) {
    const std::wstring path = Make(L"BrisolPkg");
    ASSERT_TRUE(RemoveDirectoryW(path.c_str()));
    ASSERT_TRUE(MakeUnixSymlink(precious_.folder, path));

    EXPECT_FALSE(DeleteDirectoryTree(path, made_));
    EXPECT_FALSE(DeleteDirectoryTree(path)) << "without an id a link at the top is refused too";
    EXPECT_TRUE(precious_.Intact());
    FileId seen;
    EXPECT_FALSE(FolderIdOf(path, &seen)) << "a link has no folder id of ours";
    EXPECT_TRUE(RemoveUnixSymlink(path));
}

TEST_F(PrivateFolderAndLinks, DeletionOfTheContentsNeverFollowsALinkInside) {
    const std::wstring path = Make(L"work");
    CreateDirectoryTree(path + L"\\images");
    WriteFileBytes(path + L"\\Zel.zip", "zip");
    WriteFileBytes(path + L"\\images\\bg.png", "png");
    const std::wstring inner = path + L"\\images\\planted";
    const std::wstring top = path + L"\\planted";
    ASSERT_TRUE(MakeUnixSymlink(precious_.folder, inner));
    ASSERT_TRUE(MakeUnixSymlink(precious_.folder, top));

    // Windows removes the links themselves; Wine cannot remove a link to a
    // folder at all, so the folders holding them stay there.
    DeleteDirectoryTree(path, made_);
    EXPECT_TRUE(precious_.Intact());
    EXPECT_FALSE(FileExists(path + L"\\Zel.zip"));
    EXPECT_FALSE(FileExists(path + L"\\images\\bg.png"));
    if (DirectoryExists(path)) {
        EXPECT_TRUE(RemoveUnixSymlink(inner));
        EXPECT_TRUE(RemoveUnixSymlink(top));
        EXPECT_TRUE(DeleteDirectoryTree(path, made_));
    }
    EXPECT_FALSE(DirectoryExists(path));
}
