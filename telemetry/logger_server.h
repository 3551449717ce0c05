// The one object through which the installer reports telemetry and uses the
// SDK library (Zel.dll): sensor events with properties, records, the sealing
// of the package exchange, the machine identifier and opening a page.
//
// Every operation is safe to call from any thread and never throws: when
// the library is missing or disabled, operations report failure through
// their result (false or an empty string) and the installer carries on.
// The library loads on a thread of its own: a record or event taken before
// it is loaded waits in call order and reports true (taken).
//
// The property calls and SendEvent work on one set of properties shared by
// every thread: an event is composed as a TelemetryEvent and sent whole with
// SendTelemetryEvent (telemetry/telemetry_event.h), never by calling them
// one by one. Setting a key twice between two ClearProperties keeps the
// first value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ILoggerServer {
public:
    // Action record: view code, action code and an extra text.
    virtual bool WriteActionRecord(const std::string& viewCode, const std::string& actionCode,
                                   const std::string& extra) noexcept = 0;
    // Status record: a status and four texts; each entry of files that names
    // an existing file (system code page path) is attached by its file name
    // only, never with its folder.
    virtual bool WriteStatusRecord(int status, const std::string& text1, const std::string& text2,
                                   const std::string& text3, const std::string& text4,
                                   std::vector<std::string> files) noexcept = 0;
    // Sends the named event with the properties set since ClearProperties.
    // The properties stay set.
    virtual bool SendEvent(const std::string& eventName) noexcept = 0;
    virtual void ClearProperties() noexcept = 0;
    virtual void SetIntProperty(const std::string& key, int32_t value) noexcept = 0;
    virtual void SetBoolProperty(const std::string& key, bool value) noexcept = 0;
    virtual void SetStringProperty(const std::string& key, const std::string& utf8Value) noexcept = 0;
    // Start record: a kind and three texts.
    virtual bool WriteStartRecord(int kind, const std::string& text1, const std::string& text2,
                                  const std::string& text3) noexcept = 0;
    // The complete sealed HTTP request (request line, headers, body) for the
    // package service's apiPath; empty on failure.
    virtual std::string BuildHttpData(const std::string& apiPath,
                                      const std::string& body) noexcept = 0;
    // Opens the package server's sealed "data" text; empty when it does not
    // open (foreign, tampered, or no library).
    virtual std::string DecryptData(const std::string& data) noexcept = 0;
    // The machine identifier; empty without the library and between Disable
    // and Enable (the user left the programme).
    virtual std::string GetMid() noexcept = 0;
    virtual std::string GetMidEx(int variant) noexcept = 0;
    // Re-creates the library handle after Disable (user rejoined the
    // user-experience programme).
    virtual void Enable() noexcept = 0;
    // Releases the library handle: records and events fail, and no machine
    // identifier is given, until Enable.
    virtual bool Disable() noexcept = 0;
    // Opens url for the user (the default browser).
    virtual bool OpenUrl(const std::string& url) noexcept = 0;
    // Bound to nothing; always 0.
    virtual int CallReserved(const std::string& text1, const std::string& text2, int value1,
                             int value2, int value3) noexcept = 0;

protected:
    // The process-wide object is owned by GetLoggerServer.
    ~ILoggerServer() = default;
};

// The process-wide logger server, built on first use (which loads the SDK
// library) and destroyed at process exit. The first call is made on the
// main thread during start-up, before any worker exists.
ILoggerServer* GetLoggerServer();
