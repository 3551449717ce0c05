// Folders the elevated installer makes in places other users can reach
// (a volume root): made new, with a descriptor of their own, and known by
// their file id so that only they are deleted later.
#pragma once

#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "platform/security_descriptor.h"

// The descriptor of such a folder: Administrators and SYSTEM have full
// control, Users may read and run; nothing is inherited from the parent
// (the root's permissions would let other users change it). Children
// inherit the same entries.
class PrivateFolderSecurity : public SddlSecurity {
public:
    PrivateFolderSecurity();
};

// Makes path as a new folder with that descriptor (an existing folder or
// link there is never taken) and gives its id; false otherwise.
bool CreatePrivateFolder(const std::wstring& path, FileId* id);
