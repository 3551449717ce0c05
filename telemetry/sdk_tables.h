// The three groups of SDK library entry points the logger server holds.
// A group that cannot be completed is not kept at all.
#pragma once

#include "zel/zel_api.h"

struct SdkCoreFunctions {
    void* sdkHandle = nullptr;  // null when not created or released by Disable
    zelCreate_t zelCreate = nullptr;
    zelSetApplyKey_t zelSetApplyKey = nullptr;
    zelSetMidVersion_t zelSetMidVersion = nullptr;
    zelSetAppInfo_t zelSetAppInfo = nullptr;
    zelSetPubCertificate_t zelSetPubCertificate = nullptr;
    zelSetPriCcertificate_t zelSetPriCcertificate = nullptr;
    zelEnableSandbox_t zelEnableSandbox = nullptr;
    zelEnableCrashReport_t zelEnableCrashReport = nullptr;
    zelFree_t zelFree = nullptr;
    zelSetHostInfo_t zelSetHostInfo = nullptr;
    zelSetSensorUrl_t zelSetSensorUrl = nullptr;
    zelSetNetProtocol_t zelSetNetProtocol = nullptr;
    zelSetURLVersion_t zelSetURLVersion = nullptr;
    // Handed to zelEnableCrashReport as its user pointer.
    ZelCrashCallback crashCallback = nullptr;
    void* crashUser = nullptr;
};

struct SdkClientFunctions {
    zelCLTCreate_t zelCLTCreate = nullptr;
    zelCLTSensorWriteEvent_t zelCLTSensorWriteEvent = nullptr;
    zelCLTSensorWriteIntProperties_t zelCLTSensorWriteIntProperties = nullptr;
    zelCLTSensorWriteBoolProperties_t zelCLTSensorWriteBoolProperties = nullptr;
    zelCLTSensorWriteStringProperties_t zelCLTSensorWriteStringProperties = nullptr;
    zelCLTWriteInt_t zelCLTWriteInt = nullptr;
    zelCLTWriteData_t zelCLTWriteData = nullptr;
    zelCLTCommit_t zelCLTCommit = nullptr;
    zelCLTFree_t zelCLTFree = nullptr;
};

struct SdkDataFunctions {
    zelBuildHttpData_t zelBuildHttpData = nullptr;
    zelDecryptData_t zelDecryptData = nullptr;
    zelDataFree_t zelDataFree = nullptr;
    zelMid_t zelMid = nullptr;
    zelMidEx_t zelMidEx = nullptr;
    zelOpenUrl_t zelOpenUrl = nullptr;
};
