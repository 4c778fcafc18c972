#pragma once
// A remembered-target store of the case's own: on Linux a fresh configuration home (HOME and
// XDG_CONFIG_HOME point into a new directory and come back after), on Windows the program's
// registry key deleted before and after (the Wine prefix the unit tests run in is theirs alone).
#ifndef _WIN32
#include <filesystem>
#endif

void OpenHistorySandbox();
void CloseHistorySandbox();

#ifndef _WIN32
// The sandbox's directory: HOME is its home/, XDG_CONFIG_HOME its config/.
const std::filesystem::path& HistorySandboxRoot();
#endif
