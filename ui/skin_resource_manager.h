// The skin pictures: the archive embedded as resource "BinarySystem" 103 is
// unpacked into the work folder's "images\" and its pictures are handed out
// by file name as GDI+ images, each decoded on first request. The manager
// also starts GDI+ for the process and shuts it down on Release.
#pragma once

namespace Gdiplus {
class Image;
}

class IResourceMgr {
public:
    // The picture of that file name (exact, case-sensitive), owned by the
    // manager; none for an unknown name.
    virtual Gdiplus::Image* GetImage(const wchar_t* fileName) = 0;
    // Deletes every image and the manager, then shuts GDI+ down.
    virtual void Release() = 0;

protected:
    ~IResourceMgr() = default;
};

class ILoggerServer;
class SkinPreparation;

// None when no loader found the pictures; the failure has been reported
// through logger (none: not reported). With prepared, the loaders' work and
// the pictures made ahead come from there (skin_preparation.h); it must
// outlive the manager.
IResourceMgr* CreateResourceManager(ILoggerServer* logger, SkinPreparation* prepared = nullptr);
