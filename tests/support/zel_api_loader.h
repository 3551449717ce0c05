// The exports of one loaded copy of Zel.dll, for tests that drive the
// library directly.
#pragma once

#include <windows.h>

#include <string>

#include "tools/zel/zel_api.h"

namespace testing_support {

struct ZelApi {
    HMODULE module = nullptr;
    zelCreate_t create = nullptr;
    zelFree_t free = nullptr;
    zelSetApplyKey_t setApplyKey = nullptr;
    zelSetAppInfo_t setAppInfo = nullptr;
    zelSetHostInfo_t setHostInfo = nullptr;
    zelSetSensorUrl_t setSensorUrl = nullptr;
    zelCLTCreate_t cltCreate = nullptr;
    zelCLTWriteInt_t cltWriteInt = nullptr;
    zelCLTWriteData_t cltWriteData = nullptr;
    zelCLTSensorWriteEvent_t cltEvent = nullptr;
    zelCLTSensorWriteStringProperties_t cltString = nullptr;
    zelCLTCommit_t cltCommit = nullptr;
    zelCLTFree_t cltFree = nullptr;
    zelBuildHttpData_t buildHttpData = nullptr;
    zelDecryptData_t decryptData = nullptr;
    zelDataFree_t dataFree = nullptr;
    zelMid_t mid = nullptr;
    zelMidEx_t midEx = nullptr;
    zelOpenUrl_t openUrl = nullptr;
    zelSetMidVersion_t setMidVersion = nullptr;
    zelSetNetProtocol_t setNetProtocol = nullptr;

    // Loads path (never unloaded); false when the library or an export is missing.
    bool Load(const std::wstring& path) {
        module = LoadLibraryW(path.c_str());
        if (!module) return false;
        return Get("zelCreate", &create) && Get("zelFree", &free) && Get("zelSetApplyKey", &setApplyKey) &&
               Get("zelSetAppInfo", &setAppInfo) && Get("zelSetHostInfo", &setHostInfo) &&
               Get("zelSetSensorUrl", &setSensorUrl) && Get("zelCLTCreate", &cltCreate) &&
               Get("zelCLTWriteInt", &cltWriteInt) && Get("zelCLTWriteData", &cltWriteData) &&
               Get("zelCLTSensorWriteEvent", &cltEvent) && Get("zelCLTSensorWriteStringProperties", &cltString) &&
               Get("zelCLTCommit", &cltCommit) && Get("zelCLTFree", &cltFree) &&
               Get("zelBuildHttpData", &buildHttpData) && Get("zelDecryptData", &decryptData) &&
               Get("zelDataFree", &dataFree) && Get("zelMid", &mid) && Get("zelMidEx", &midEx) &&
               Get("zelOpenUrl", &openUrl) && Get("zelSetMidVersion", &setMidVersion) &&
               Get("zelSetNetProtocol", &setNetProtocol);
    }

    template <typename F>
    bool Get(const char* name, F* slot) {
        *slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        return *slot != nullptr;
    }
};

}  // namespace testing_support
