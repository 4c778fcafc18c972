#include "platform/gl.h"

#include <dlfcn.h>
#include <GL/glx.h>

static void* GlLibrary; // the system GL library, opened on the first lookup that needs it

void* GfxGetProcAddress(const char* name)
{
    void* address = (void*)glXGetProcAddressARB((const GLubyte*)name);
    if (address != nullptr)
        return address;
    if (GlLibrary == nullptr)
        GlLibrary = dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL);
    return GlLibrary != nullptr ? dlsym(GlLibrary, name) : nullptr;
}
