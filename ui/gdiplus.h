// GDI+ with what its headers need: the build leaves objidl.h out of
// windows.h (WIN32_LEAN_AND_MEAN).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
