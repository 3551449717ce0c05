// The system's one raw-bytes file abstraction: a thin object over a Win32
// file handle with 64-bit positions.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class IBrisolStream {
public:
    virtual int64_t Tell() = 0;
    virtual int64_t SeekTo(int64_t position) = 0;
    virtual int64_t GetSize() = 0;
    virtual bool SetSize(int64_t length) = 0;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual int64_t Seek(int64_t distance, int origin) = 0;
    virtual bool IsEof() = 0;
    virtual void Release() = 0;
    virtual ~IBrisolStream() = default;
    // Seconds since 1970-01-01 UTC; false leaves the outputs untouched.
    virtual bool GetTimes(int64_t* created, int64_t* accessed, int64_t* written) = 0;
};

class CFileStream : public IBrisolStream {
public:
    static constexpr unsigned short kCreate = 0xFFFF;
    // Read access, shared for reading and writing.
    static constexpr unsigned short kOpenRead = 0x40;

    // Throws "filename can't be empty", "BrisolFileCreate failed" or
    // "BrisolFileOpen failed". A mode that is not accepted gives a stream
    // with no handle that fails every operation, without throwing.
    CFileStream(unsigned short mode, const std::wstring& path);
    // Takes over a handle opened elsewhere (for example without following
    // links); the stream closes it.
    explicit CFileStream(HANDLE adopted) : fileHandle_(adopted) {}
    ~CFileStream() override;

    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    int64_t Tell() override;
    int64_t SeekTo(int64_t position) override;
    int64_t GetSize() override;
    bool SetSize(int64_t length) override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int64_t Seek(int64_t distance, int origin) override;
    bool IsEof() override;
    void Release() override;
    bool GetTimes(int64_t* created, int64_t* accessed, int64_t* written) override;

private:
    HANDLE fileHandle_ = nullptr;
    bool eof_ = false;
};
