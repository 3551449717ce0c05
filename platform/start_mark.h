// Marks on the way to the first paint, for the debugger that times the
// start (tools/bench/first_paint.cpp lists each with its time). Only a build
// configured with BRISOL_START_MARKS=ON sends them; in every other build a
// mark compiles to nothing.
#pragma once

#if defined(BRISOL_START_MARKS)
#include <windows.h>

#include <string>

inline void StartMark(const char* name) { OutputDebugStringA((std::string("mark ") + name).c_str()); }
#else
inline void StartMark(const char*) {}
#endif
