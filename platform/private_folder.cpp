#include "platform/private_folder.h"

namespace {

// Protected DACL: SYSTEM and Administrators full control, Users read and
// execute (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE), inherited by every
// file and folder inside.
const wchar_t kPrivateFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

}  // namespace

PrivateFolderSecurity::PrivateFolderSecurity() : SddlSecurity(kPrivateFolderSddl) {}

bool CreatePrivateFolder(const std::wstring& path, FileId* id) {
    PrivateFolderSecurity security;
    // Without the descriptor the folder would get the root's permissions.
    if (!security.valid()) return false;
    if (!CreateDirectoryW(path.c_str(), security.attributes())) return false;
    return FolderIdOf(path, id);
}
