// The OpenGL 2.0 entry points, the flat-colour shader program and the fixed GL state.
#include "gfx/gl_program.h"

#include <cstdio>

#include "gfx/gfx.h"
#include "gfx/glyph_atlas.h"
#include "platform/message_box.h"
#include "platform/process.h"

PFNGLGETUNIFORMLOCATIONPROC GfxGetUniformLocation;
PFNGLENABLEVERTEXATTRIBARRAYPROC GfxEnableVertexAttribArray;
PFNGLUSEPROGRAMPROC GfxUseProgram;
PFNGLGETPROGRAMINFOLOGPROC GfxGetProgramInfoLog;
PFNGLBINDATTRIBLOCATIONPROC GfxBindAttribLocation;
PFNGLGETPROGRAMIVPROC GfxGetProgramiv;
PFNGLGETSHADERIVPROC GfxGetShaderiv;
PFNGLVERTEXATTRIBPOINTERPROC GfxVertexAttribPointer;
PFNGLCREATESHADERPROC GfxCreateShader;
PFNGLSHADERSOURCEPROC GfxShaderSource;
PFNGLATTACHSHADERPROC GfxAttachShader;
PFNGLCOMPILESHADERPROC GfxCompileShader;
PFNGLGETSHADERINFOLOGPROC GfxGetShaderInfoLog;
PFNGLLINKPROGRAMPROC GfxLinkProgram;
PFNGLUNIFORM4FPROC GfxUniform4f;
PFNGLCREATEPROGRAMPROC GfxCreateProgram;
PFNGLUNIFORM1IPROC GfxUniform1i;
PFNGLGENBUFFERSPROC GfxGenBuffers;
PFNGLBINDBUFFERPROC GfxBindBuffer;
PFNGLBUFFERDATAPROC GfxBufferData;
PFNGLBUFFERSUBDATAPROC GfxBufferSubData;
PFNGLACTIVETEXTUREPROC GfxActiveTexture;

int32_t GfxFlatProgram = -1;
int32_t GfxFlatXfrm = -1;
int32_t GfxStripProgram = -1;
int32_t GfxStripXfrm = -1;
int32_t GfxLayerProgram = -1;
int32_t GfxLayerXfrm = -1;
int32_t GfxLayerFaceUniform = -1;
int32_t GfxViewWidth;
int32_t GfxViewHeight;
uint32_t GfxVertexBuffer;
static GLuint AtlasTexture;

// GLSL 1.10 (no version line). The w of 0.5 doubles x and y in the divide; abgr turns the
// colour word's little-endian bytes back into red, green, blue, alpha. a2 (tc) says what
// covers the pixel. The flat program: the glyph atlas at tc.xy; an uncovered texel leaves the
// pixel as it was, a covered one takes the colour unchanged (plain primitives sample the one
// covered texel kept for them). The strip program: tc.xy is the pixel from the strip's corner
// and tc.z its first row of strip texels; the column's two texels give its colour and its
// first and last row (16 bits each, in bytes), and only the pixels between them take the colour.
// The layer program: tc.xy in the text layer, whose glyph channel (luminance) covers for
// tc.w 2 and outline channel (alpha) for tc.w 3 and 4; with 4 the glyphs take the colour face.
// Programs of their own, not one with branches: the software GL runs both sides of a branch.
const char GfxFlatVertexShader[] =
    "uniform vec4 xfrm;attribute vec3 a0;attribute vec4 a1;attribute vec4 a2;varying  vec4 vc;"
    "varying  vec4 tc;void main() "
    "{ gl_Position = vec4( a0.xy*xfrm.xy+xfrm.zw, a0.z, 0.5 ); vc = a1; tc = a2; }";
const char GfxFlatFragmentShader[] =
    "uniform sampler2D atlas;varying  vec4 vc;varying  vec4 tc;void main() "
    "{ if (texture2D(atlas, tc.xy).a < 0.5) discard; gl_FragColor = vec4(vc.abgr); }";
const char GfxStripFragmentShader[] =
    "uniform sampler2D strips;varying  vec4 vc;varying  vec4 tc;void main() {"
    " float k = 2.0 * floor(tc.x); float u = mod(k, 4096.0); float v = tc.z + floor(k / 4096.0) + 0.5;"
    " vec4 c = texture2D(strips, vec2((u + 0.5) / 4096.0, v / 256.0));"
    " vec4 r = floor(texture2D(strips, vec2((u + 1.5) / 4096.0, v / 256.0)) * 255.0 + 0.5);"
    " float y = floor(tc.y);"
    " if (y < r.a * 256.0 + r.b || y > r.g * 256.0 + r.r) discard; gl_FragColor = vec4(c.abgr); }";
const char GfxLayerFragmentShader[] =
    "uniform sampler2D layer;uniform vec4 face;varying  vec4 vc;varying  vec4 tc;void main() {"
    " vec4 m = texture2D(layer, tc.xy); if ((tc.w < 2.5 ? m.r : m.a) < 0.5) discard;"
    " gl_FragColor = tc.w > 3.5 && m.r > 0.5 ? face : vec4(vc.abgr); }";

// Fetches one entry point into *slot; its name is kept for the report of a missing one.
template <typename Pointer> static void Fetch(Pointer* slot, const char* name, const char** firstMissing)
{
    *slot = (Pointer)GfxGetProcAddress(name);
    if (*slot == nullptr && *firstMissing == nullptr)
        *firstMissing = name;
}

static void FetchEntryPoints()
{
    const char* missing = nullptr;
    Fetch(&GfxGetUniformLocation, "glGetUniformLocation", &missing);
    Fetch(&GfxEnableVertexAttribArray, "glEnableVertexAttribArray", &missing);
    Fetch(&GfxUseProgram, "glUseProgram", &missing);
    Fetch(&GfxGetProgramInfoLog, "glGetProgramInfoLog", &missing);
    Fetch(&GfxBindAttribLocation, "glBindAttribLocation", &missing);
    Fetch(&GfxGetProgramiv, "glGetProgramiv", &missing);
    Fetch(&GfxGetShaderiv, "glGetShaderiv", &missing);
    Fetch(&GfxVertexAttribPointer, "glVertexAttribPointer", &missing);
    Fetch(&GfxCreateShader, "glCreateShader", &missing);
    Fetch(&GfxShaderSource, "glShaderSource", &missing);
    Fetch(&GfxAttachShader, "glAttachShader", &missing);
    Fetch(&GfxCompileShader, "glCompileShader", &missing);
    Fetch(&GfxGetShaderInfoLog, "glGetShaderInfoLog", &missing);
    Fetch(&GfxLinkProgram, "glLinkProgram", &missing);
    Fetch(&GfxUniform4f, "glUniform4f", &missing);
    Fetch(&GfxCreateProgram, "glCreateProgram", &missing);
    Fetch(&GfxUniform1i, "glUniform1i", &missing);
    Fetch(&GfxGenBuffers, "glGenBuffers", &missing);
    Fetch(&GfxBindBuffer, "glBindBuffer", &missing);
    Fetch(&GfxBufferData, "glBufferData", &missing);
    Fetch(&GfxBufferSubData, "glBufferSubData", &missing);
    Fetch(&GfxActiveTexture, "glActiveTexture", &missing);
    if (missing == nullptr)
        return;
    // Every one of them is needed to draw anything: stop here rather than crash later.
    char text[160];
    snprintf(text, sizeof text, "Could not find the OpenGL entry point %s (OpenGL 2.0 is needed)\n", missing);
    GfxUseProgram = nullptr;
    ShowMessageBox(text, nullptr);
    EndProcess(-1);
}

bool GfxReadyToDraw()
{
    return GfxUseProgram != nullptr;
}

// Writes the info log of a shader or program to standard error, where it is longer than its
// terminator; getLength and getLog are the shader's or the program's pair of calls.
template <typename GetLength, typename GetLog>
static void PrintInfoLog(GLuint object, GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return;
    static char log[8192];
    GLsizei size = length < (GLint)sizeof log ? length : (GLsizei)sizeof log;
    log[0] = 0;
    getLog(object, size, nullptr, log);
    log[size - 1] = 0;
    fprintf(stderr, "%s", log);
}

// Compiles one shader; 0 after reporting a failure. kind names it in the messages.
static GLuint CompileShader(GLenum type, const char* text, const char* typeName, const char* kind)
{
    GLuint shader = GfxCreateShader(type);
    if (shader == 0) {
        fprintf(stderr, "Error: glCreateShader(%s) failed: 0x%08X\n", typeName, (unsigned)glGetError());
        return 0;
    }
    GfxShaderSource(shader, 1, &text, nullptr);
    GfxCompileShader(shader);
    GLint status = 0;
    GfxGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0)
        return shader;
    fprintf(stderr, "Error: %s shader compilation failed!\n", kind);
    PrintInfoLog(shader, GfxGetShaderiv, GfxGetShaderInfoLog);
    return 0;
}

int32_t GfxBuildProgram(const char* vertexText, const char* fragmentText)
{
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexText, "GL_VERTEX_SHADER", "vertex");
    if (vertex == 0)
        return -1;
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentText, "GL_FRAGMENT_SHADER", "fragment");
    if (fragment == 0)
        return -1;
    GLuint program = GfxCreateProgram();
    if (program == 0) {
        fprintf(stderr, "Error: failed to create program!\n");
        return -1;
    }
    GfxAttachShader(program, vertex);
    GfxAttachShader(program, fragment);
    GfxBindAttribLocation(program, 0, "a0");
    GfxBindAttribLocation(program, 1, "a1");
    GfxBindAttribLocation(program, 2, "a2");
    GfxLinkProgram(program);
    GLint status = 0;
    GfxGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != 0)
        return (int32_t)program;
    fprintf(stderr, "Error: program linking failed!\n");
    PrintInfoLog(program, GfxGetProgramiv, GfxGetProgramInfoLog);
    return -1;
}

// Builds one of the kit's programs. Without it the window would show its clear colour and
// nothing else, so a failure ends the process after a box that says so (the driver's own
// messages are on standard error).
static int32_t BuildKitProgram(const char* fragmentText, const char* name)
{
    int32_t program = GfxBuildProgram(GfxFlatVertexShader, fragmentText);
    if (program != -1)
        return program;
    char text[200];
    snprintf(text, sizeof text,
        "Could not build the OpenGL shader program for %s (OpenGL 2.0 with GLSL 1.10 is needed)\n", name);
    ShowMessageBox(text, nullptr);
    EndProcess(-1);
}

// Nearest texels only: every fragment lands in the middle of one.
void GfxCreateTextures(GLenum unit, int count, GLuint* textures, GLenum format, int width, int height)
{
    GfxActiveTexture(unit);
    glGenTextures(count, textures);
    for (int i = count - 1; i >= 0; i--) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, (GLint)format, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    }
    GfxActiveTexture(GL_TEXTURE0);
}

static void UploadAtlas()
{
    GfxCreateTextures(GL_TEXTURE0, 1, &AtlasTexture, GL_ALPHA, GfxAtlasWidth, GfxAtlasHeight);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GfxAtlasWidth, GfxAtlasHeight, GL_ALPHA, GL_UNSIGNED_BYTE,
        GfxAtlasTexels());
}

void GfxSetupGL()
{
    FetchEntryPoints();
    int16_t width, height;
    GfxGetSize(&width, &height);
    GfxFlatProgram = BuildKitProgram(GfxFlatFragmentShader, "the text and shapes");
    GfxUseProgram((GLuint)GfxFlatProgram);
    GfxFlatXfrm = GfxGetUniformLocation((GLuint)GfxFlatProgram, "xfrm");
    GfxUniform1i(GfxGetUniformLocation((GLuint)GfxFlatProgram, "atlas"), 0);
    GfxStripProgram = BuildKitProgram(GfxStripFragmentShader, "the bars");
    GfxUseProgram((GLuint)GfxStripProgram);
    GfxStripXfrm = GfxGetUniformLocation((GLuint)GfxStripProgram, "xfrm");
    GfxUniform1i(GfxGetUniformLocation((GLuint)GfxStripProgram, "strips"), 1);
    GfxLayerProgram = BuildKitProgram(GfxLayerFragmentShader, "the outlined text");
    GfxUseProgram((GLuint)GfxLayerProgram);
    GfxLayerXfrm = GfxGetUniformLocation((GLuint)GfxLayerProgram, "xfrm");
    GfxUniform1i(GfxGetUniformLocation((GLuint)GfxLayerProgram, "layer"), 2);
    GfxLayerFaceUniform = GfxGetUniformLocation((GLuint)GfxLayerProgram, "face");
    GfxSetupLayers();
    GfxSetupStrips();
    UploadAtlas();
    // One buffer for the whole batch: positions, then colours, then atlas coordinates.
    GfxGenBuffers(1, &GfxVertexBuffer);
    GfxBindBuffer(GL_ARRAY_BUFFER, GfxVertexBuffer);
    GfxBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)GfxBatchBytes, nullptr, GL_STREAM_DRAW);
    GfxEnableVertexAttribArray(0);
    GfxEnableVertexAttribArray(1);
    GfxEnableVertexAttribArray(2);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GfxBatchCount = 0;
}

void GfxUpdateViewport(int16_t width, int16_t height)
{
    glViewport(0, 0, width, height);
    GfxViewWidth = width;
    GfxViewHeight = height;
    // An empty client area (minimised) has no transform; the flush draws nothing then.
    if (GfxFlatProgram == -1 || width <= 0 || height <= 0)
        return;
    GfxUseProgram((GLuint)GfxFlatProgram);
    GfxUniform4f(GfxFlatXfrm, 1.0f / width, -1.0f / height, -0.5f, 0.5f);
    const int32_t others[2][2] = {{GfxStripProgram, GfxStripXfrm}, {GfxLayerProgram, GfxLayerXfrm}};
    for (const auto& program : others) {
        if (program[0] == -1)
            continue;
        GfxUseProgram((GLuint)program[0]);
        GfxUniform4f(program[1], 1.0f / width, -1.0f / height, -0.5f, 0.5f);
    }
}
