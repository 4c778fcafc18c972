#include <windows.h>

#include "platform/gl.h"

static HMODULE GlLibrary; // "opengl32.dll", loaded on the first lookup that needs it, then kept
static bool GlLibraryLoaded; // the load is tried once

void* GfxGetProcAddress(const char* name)
{
    // Some drivers answer 1, 2, 3 or -1 for a name they lack instead of null.
    PROC address = wglGetProcAddress(name);
    intptr_t value = (intptr_t)address;
    if (value != 0 && value != 1 && value != 2 && value != 3 && value != -1)
        return (void*)address;
    if (!GlLibraryLoaded) {
        GlLibrary = LoadLibraryA("opengl32.dll");
        GlLibraryLoaded = true;
    }
    return GlLibrary != nullptr ? (void*)GetProcAddress(GlLibrary, name) : nullptr;
}
