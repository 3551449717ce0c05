// Dotted version numbers ("3.1.4.2") compared piece by piece as numbers,
// for the two decisions that rest on them. No Win32 here (also built
// natively).
#pragma once

#include <string>

// Whether a cached setup program of version cached may stand in for one of
// version wanted: both have the same number (at least one) of pieces and
// cached is not older, compared from the first piece on.
bool CachedSetupIsCurrent(const std::wstring& cached, const std::wstring& wanted);

// Whether the installed product needs no newer package: compared over the
// pieces both versions have; equal or nothing to compare counts as up to
// date.
bool IsInstalledVersionUpToDate(const std::string& installed, const std::string& package);
