// Child program of the skin manager's tests: a program like the installer
// but without the skin archive in its resources. It builds a manager and
// writes into OUTFILE one line per event sent ("name" or
// "name:key=value"), then "manager" or "none". With "prepared" after
// OUTFILE the manager takes its loaders' work from a preparation.
#include <windows.h>

#include <fstream>
#include <memory>

#include "support/recording_logger.h"
#include "platform/work_folder.h"
#include "ui/skin_preparation.h"
#include "ui/skin_resource_manager.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::unique_ptr<SkinPreparation> ahead;
    if (argc > 2 && std::wstring(argv[2]) == L"prepared") {
        ahead = std::make_unique<SkinPreparation>(GetWorkFolder(), std::vector<std::wstring>{L"main_bg.png"});
    }
    IResourceMgr* mgr = CreateResourceManager(&testing_support::SuiteLogger(), ahead.get());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (const testing_support::RecordedEvent& event : testing_support::RecordedEvents()) {
        out << event.name;
        for (const auto& property : event.strings) out << ":" << property.first << "=" << property.second;
        out << "\n";
    }
    out << (mgr ? "manager" : "none") << "\n";
    if (mgr) mgr->Release();
    return 0;
}
