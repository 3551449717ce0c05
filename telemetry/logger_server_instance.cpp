// The process-wide logger server, loading the library the program carries.
// Apart from the rest so that only programs with a work folder link it.
#include "telemetry/c_logger_server.h"
#include "telemetry/sdk_loader.h"

CLoggerServer::CLoggerServer() {
    // Off the start's path: the first page does not wait for the library.
    StartLoad([this] {
        // The copy in the work folder is for others to see; what is
        // unpacked and checked comes from our own resource.
        const std::string archive = EmbeddedSdkArchive();
        ExtractSdkArchive(archive);
        UnpackAndLoadSdkLibrary(this, SdkLibraryFolder(), archive);
    });
}

ILoggerServer* GetLoggerServer() {
    // Built on the first call (start-up, main thread), which starts loading
    // the library; destroyed at exit.
    static CLoggerServer logger;
    return &logger;
}
