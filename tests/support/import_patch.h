// Recording a Win32 call that the product code linked into a test program
// makes: the program's own import table entry of dll!function points to a
// replacement while the patch lives. The replacement records what it needs
// (the arguments, the state of a window at that moment) and may go on to
// the original, so the call still does its real work. For the rules that
// Wine lets pass and a test cannot see from the outside.
#pragma once

#include <windows.h>

namespace testing_support {

class ImportPatch {
public:
    // Only for functions imported by name from a DLL imported the ordinary
    // way (not delay-loaded); by this program, or by module when given.
    ImportPatch(const char* dll, const char* function, void* replacement, HMODULE module = nullptr);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // False when the program imports no such function.
    bool active() const { return slot_ != nullptr; }
    template <typename Function>
    Function original() const {
        return reinterpret_cast<Function>(original_);
    }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace testing_support
