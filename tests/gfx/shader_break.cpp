// Preloaded into a program under test: every shader text that holds the word in
// TROVIK_BREAK_SHADER (all of them when it is unset) reaches the driver as text that does not
// compile, so the program meets a real compile failure with the driver's own log.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <GL/gl.h>
#include <GL/glext.h>

typedef void* (*GetProcAddress)(const GLubyte*);
static PFNGLSHADERSOURCEPROC RealShaderSource;

static void BrokenShaderSource(GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length)
{
    const char* word = getenv("TROVIK_BREAK_SHADER");
    bool hit = word == nullptr;
    for (GLsizei i = 0; i < count && !hit; i++)
        hit = strstr(text[i], word) != nullptr;
    static const GLchar* const broken[] = {"void main() { this is not a shader; }"};
    if (hit)
        RealShaderSource(shader, 1, broken, nullptr);
    else
        RealShaderSource(shader, count, text, length);
}

static void* Look(const char* real, const GLubyte* name)
{
    GetProcAddress next = (GetProcAddress)dlsym(RTLD_NEXT, real);
    void* address = next != nullptr ? next(name) : nullptr;
    if (address == nullptr || strcmp((const char*)name, "glShaderSource") != 0)
        return address;
    RealShaderSource = (PFNGLSHADERSOURCEPROC)address;
    return (void*)BrokenShaderSource;
}

extern "C" void* glXGetProcAddressARB(const GLubyte* name)
{
    return Look("glXGetProcAddressARB", name);
}

extern "C" void* glXGetProcAddress(const GLubyte* name)
{
    return Look("glXGetProcAddress", name);
}
