/*
 * Hashes the registry's machine GUID, or a volume serial number in its place, together with
 * version and variant, so each pair gives its own stable identifier. The result is empty when
 * neither source can be read or hashing fails.
 */
#include "zel/machine_id.h"

#include <windows.h>

#include "platform/encoding.h"
#include "platform/sha256.h"
#include "platform/strings.h"

namespace zel {

std::string MachineId(int version, int variant) {
    std::wstring guid;
    HKEY key = nullptr;
    // The 64-bit view is named so that 32-bit and 64-bit processes read the same key.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        wchar_t value[128] = {};
        // Holds back one character of the zeroed buffer, since registry text may come without its
        // terminator.
        DWORD size = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            guid = value;
        }
        RegCloseKey(key);
    }
    if (guid.empty()) {
        // No machine GUID: the system volume's serial number still tells
        // machines apart and says nothing about the user.
        DWORD serial = 0;
        if (!GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return {};
        guid = L"volume-" + std::to_wstring(serial);
    }
    const std::string digest = Sha256Of("zel-mid|" + std::to_string(version) + "|" + std::to_string(variant) +
                                        "|" + WideToUtf8(guid));
    if (digest.empty()) return {};
    return LowerHex(digest.substr(0, 16));
}

}  // namespace zel
