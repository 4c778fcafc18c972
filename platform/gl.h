#pragma once
// The GL types, the OpenGL 1.1 functions linked from the system library and the type of every
// later entry point, for the drawing kit. Windows' gl.h would pull in windows.h unless the two
// calling-convention macros are already there, so they are given here.
#if defined(_WIN32) && !defined(APIENTRY)
#define APIENTRY __stdcall
#endif
#if defined(_WIN32) && !defined(WINGDIAPI)
#define WINGDIAPI __declspec(dllimport)
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// The address of a GL entry point of the current context, or null when neither the context
// nor the system's GL library has it.
void* GfxGetProcAddress(const char* name);
