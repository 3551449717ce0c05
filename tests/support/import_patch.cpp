/*
 * Walks a loaded module's PE headers to the import table entry of one function and swaps the
 * pointer there while an ImportPatch lives. The constructor saves the old pointer before Write
 * stores the replacement, and the destructor stores it back. Calls through another module's table
 * or through GetProcAddress do not pass this slot.
 */
#include "support/import_patch.h"

#include <cstring>

namespace testing_support {

namespace {

void Write(void** slot, void* value) {
    DWORD previous = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) return;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, previous, &previous);
}

// The import address table entry of dll!function in module.
void** FindSlot(HMODULE module, const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // The loader overwrites the FirstThunk entries with addresses, so the names are left only
        // in this table.
        if (!entry->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        // The two tables run in parallel: the third name belongs to the third slot.
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal holds a number here, not the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

}  // namespace

ImportPatch::ImportPatch(const char* dll, const char* function, void* replacement, HMODULE module)
    : slot_(FindSlot(module ? module : GetModuleHandleW(nullptr), dll, function)) {
    if (!slot_) return;
    original_ = *slot_;
    Write(slot_, replacement);
}

ImportPatch::~ImportPatch() {
    if (slot_) Write(slot_, original_);
}

}  // namespace testing_support
