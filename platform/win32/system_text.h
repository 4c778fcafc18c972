#pragma once
// The system's text for an error code, for the Windows implementations' reasons.
#include <windows.h>

// The text on one line (no line breaks, no trailing blanks) into text, size bytes; false, and
// text empty, when the system has none for the code.
bool SystemErrorText(DWORD code, char* text, int size);
