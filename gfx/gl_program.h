#pragma once
// The OpenGL 2.0 entry points, the flat-colour shader program and the viewport it draws into.
#include <cstdint>

#include "platform/gl.h"

// Fetched by GfxSetupGL, each named after its entry point; null until then.
extern PFNGLGETUNIFORMLOCATIONPROC GfxGetUniformLocation;
extern PFNGLENABLEVERTEXATTRIBARRAYPROC GfxEnableVertexAttribArray;
extern PFNGLUSEPROGRAMPROC GfxUseProgram;
extern PFNGLGETPROGRAMINFOLOGPROC GfxGetProgramInfoLog;
extern PFNGLBINDATTRIBLOCATIONPROC GfxBindAttribLocation;
extern PFNGLGETPROGRAMIVPROC GfxGetProgramiv;
extern PFNGLGETSHADERIVPROC GfxGetShaderiv;
extern PFNGLVERTEXATTRIBPOINTERPROC GfxVertexAttribPointer;
extern PFNGLCREATESHADERPROC GfxCreateShader;
extern PFNGLSHADERSOURCEPROC GfxShaderSource;
extern PFNGLATTACHSHADERPROC GfxAttachShader;
extern PFNGLCOMPILESHADERPROC GfxCompileShader;
extern PFNGLGETSHADERINFOLOGPROC GfxGetShaderInfoLog;
extern PFNGLLINKPROGRAMPROC GfxLinkProgram;
extern PFNGLUNIFORM4FPROC GfxUniform4f;
extern PFNGLCREATEPROGRAMPROC GfxCreateProgram;
extern PFNGLUNIFORM1IPROC GfxUniform1i;
extern PFNGLGENBUFFERSPROC GfxGenBuffers;
extern PFNGLBINDBUFFERPROC GfxBindBuffer;
extern PFNGLBUFFERDATAPROC GfxBufferData;
extern PFNGLBUFFERSUBDATAPROC GfxBufferSubData;
extern PFNGLACTIVETEXTUREPROC GfxActiveTexture;

extern int32_t GfxFlatProgram; // the kit's program; -1 until built
extern int32_t GfxFlatXfrm; // location of its xfrm uniform; -1 until looked up
extern int32_t GfxStripProgram; // the column strips' program; -1 until built
extern int32_t GfxStripXfrm;
extern int32_t GfxLayerProgram; // the outlined text layers' program
extern int32_t GfxLayerXfrm;
extern int32_t GfxLayerFaceUniform; // location of its face colour
extern uint32_t GfxLayerFace; // the glyphs' colour word of the pending layer quad
extern uint32_t GfxVertexBuffer; // the buffer object every flush fills and draws from
extern int32_t GfxViewWidth; // pixels, the viewport last set
extern int32_t GfxViewHeight; // pixels, the viewport last set

extern const char GfxFlatVertexShader[];
extern const char GfxFlatFragmentShader[];
extern const char GfxStripFragmentShader[];
extern const char GfxLayerFragmentShader[];

// Fetches the entry points, builds the kit's programs (a missing entry point or a program that
// does not build ends the process with status -1 after a message box), uploads the glyph
// atlas, creates the vertex buffer and sets the fixed GL state. Needs a current context.
void GfxSetupGL();
// Compiles and links a program with a0 at attribute 0, a1 at 1 and a2 at 2; its handle, or -1.
int32_t GfxBuildProgram(const char* vertexText, const char* fragmentText);
// Sets the viewport and the flat-colour program's pixel transform; called by GfxGetSize.
void GfxUpdateViewport(int16_t width, int16_t height);
// count textures of width x height texels in format, nearest texels only, bound on unit
// (GL_TEXTURE0 + n) in turn; the first one stays bound there.
void GfxCreateTextures(GLenum unit, int count, GLuint* textures, GLenum format, int width, int height);
// Appends one quad: corners P0..P3 in triangle-strip order, each with its a2 attribute.
void GfxAppendQuad(const float p[4][2], const float t[4][4]);
// Creates the strips' textures (unit 1); called by GfxSetupGL.
void GfxSetupStrips();
// Hands the strip rows written since the last call to the GL, before the batch is drawn.
void GfxUploadStrips();
// After the frame is presented: the strips start again from their first row.
void GfxRestartStrips();

// What the batch's quads are drawn by, from their a2.w: 0 the atlas, 1 a strip, 2 a layer.
inline int GfxQuadKind(float w)
{
    return w >= 2 ? 2 : (int)w;
}
// Outlined text layers (unit 2): GfxLayerWidth x GfxLayerHeight texels of two channels each.
constexpr int GfxLayerWidth = 2048;
constexpr int GfxLayerHeight = 128;
void GfxSetupLayers();
// The layer's texels, the first width x height of them cleared; rows GfxLayerWidth x 2 bytes
// apart, two bytes per texel: glyph, outline (255 where covered).
unsigned char* GfxLayerTexels(int width, int height);
// Draws the layer's width x height texels at (x, y): where outlined, the outline channel in
// outline, then the glyph channel in face; else the glyph channel alone, in face.
void GfxDrawLayer(int32_t x, int32_t y, int width, int height, bool outlined, uint32_t outline, uint32_t face);
void GfxRestartLayers();
// True once the entry points are there, so that drawing can reach the GL.
bool GfxReadyToDraw();
