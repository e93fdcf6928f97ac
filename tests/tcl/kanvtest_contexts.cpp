// kanvtest_contexts.cpp -- test host commands for what a widget's context
// was asked for beyond the classic descriptor, read in pixels: edges of a
// multisampled triangle, a core-profile program, a debug callback, sRGB
// writes and objects shared between two widgets, bitmap fonts among them.
// Every function beyond
// OpenGL 1.1 comes through Kanv_GetProcAddress, as an application on
// Windows (whose opengl32 exports 1.1 only) finds them.
//
//   kanvtest::edges PATH      intermediate pixels along the edges of a white
//                             triangle on black, read through a blit into
//                             a single-sample framebuffer object
//   kanvtest::core PATH       {glBegin's error} {centre rgb} {corner rgb} of
//                             a VAO + VBO + GLSL 330 triangle
//   kanvtest::debug PATH      {context flags' debug bit} {errors the debug
//                             callback heard after a deliberate bad enum}
//   kanvtest::srgb PATH       the red read back after clearing to 0.5 with
//                             GL_FRAMEBUFFER_SRGB enabled, then disabled
//   kanvtest::share_make PATH   makes a 1x1 magenta texture and a buffer of
//                             a quad over the whole window; {texture buffer}
//   kanvtest::share_draw PATH TEXTURE BUFFER   draws the quad from that
//                             buffer with that texture; {is-texture
//                             is-buffer} {centre rgb}
//   kanvtest::font_load PATH  loads the fixed bitmap font with PATH's
//                             context current; its list base
//   kanvtest::font_draw PATH BASE   draws "Hello" with the font at BASE
//                             through PATH, PATH's context current;
//                             {Kanv_DrawBitmapString's result} {lit pixels}
//   kanvtest::font_unload PATH BASE   Kanv_UnloadBitmapFont through PATH;
//                             {its result} {the interpreter's result}

#include "kanvtest.h"

#include <GL/gl.h>
#if defined(_WIN32)
#include <GL/glext.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kanv.h"

namespace {

// Finds the record through the path command's client data, as the window itself is never
// consulted. The path must therefore name a widget's own command, because the client data of
// whatever command is found is cast to Kanv. A null return leaves no message; each caller adds "no
// widget".
Kanv* widget_of(Tcl_Interp* interp, Tcl_Obj* path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, Tcl_GetString(path), &info)) return nullptr;
    return static_cast<Kanv*>(info.clientData);
}

// Like fail below, it sets the message and returns TCL_ERROR, so a command can leave with "return
// usage(...)" in one step.
int usage(Tcl_Interp* interp, const char* text)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("wrong # args: should be \"%s\"", text));
    return TCL_ERROR;
}

int fail(Tcl_Interp* interp, const std::string& text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

// The functions these commands use, found in one widget's context.
struct Gl {
    // The commands fetch these addresses anew on each call instead of keeping them: on Windows an
    // address from wglGetProcAddress is only promised for the context that was current when it was
    // asked for.
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLISBUFFERPROC IsBuffer;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLDEBUGMESSAGECALLBACKPROC DebugMessageCallback;
};

// Finds every function of Gl for the widget (made current); the names of
// those not found go to *missing.
Gl functions_of(Kanv* k, std::string* missing)
{
    Gl gl;
    std::memset(&gl, 0, sizeof gl);
    // The slot's own type supplies the cast, so one lambda serves every signature. A name not
    // found leaves its slot null and is appended with a leading space, so a caller's "missing:" +
    // missing reads "missing: glBlitFramebuffer glGenBuffers". Nothing fails here: each command
    // tests the pointers it decides by. Most callers make no Kanv_MakeContextCurrent call of their
    // own and rely on the lookup leaving the widget's context current.
    auto find = [&](auto* slot, const char* name) {
        *slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(Kanv_GetProcAddress(k, name));
        if (*slot == nullptr) *missing += std::string(" ") + name;
    };
    find(&gl.GenFramebuffers, "glGenFramebuffers");
    find(&gl.BindFramebuffer, "glBindFramebuffer");
    find(&gl.DeleteFramebuffers, "glDeleteFramebuffers");
    find(&gl.GenRenderbuffers, "glGenRenderbuffers");
    find(&gl.BindRenderbuffer, "glBindRenderbuffer");
    find(&gl.DeleteRenderbuffers, "glDeleteRenderbuffers");
    find(&gl.RenderbufferStorage, "glRenderbufferStorage");
    find(&gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    find(&gl.BlitFramebuffer, "glBlitFramebuffer");
    find(&gl.GenBuffers, "glGenBuffers");
    find(&gl.BindBuffer, "glBindBuffer");
    find(&gl.BufferData, "glBufferData");
    find(&gl.IsBuffer, "glIsBuffer");
    find(&gl.GenVertexArrays, "glGenVertexArrays");
    find(&gl.BindVertexArray, "glBindVertexArray");
    find(&gl.DeleteVertexArrays, "glDeleteVertexArrays");
    find(&gl.DeleteBuffers, "glDeleteBuffers");
    find(&gl.VertexAttribPointer, "glVertexAttribPointer");
    find(&gl.EnableVertexAttribArray, "glEnableVertexAttribArray");
    find(&gl.CreateShader, "glCreateShader");
    find(&gl.ShaderSource, "glShaderSource");
    find(&gl.CompileShader, "glCompileShader");
    find(&gl.GetShaderiv, "glGetShaderiv");
    find(&gl.CreateProgram, "glCreateProgram");
    find(&gl.AttachShader, "glAttachShader");
    find(&gl.BindAttribLocation, "glBindAttribLocation");
    find(&gl.LinkProgram, "glLinkProgram");
    find(&gl.GetProgramiv, "glGetProgramiv");
    find(&gl.UseProgram, "glUseProgram");
    find(&gl.DeleteProgram, "glDeleteProgram");
    find(&gl.DeleteShader, "glDeleteShader");
    find(&gl.DebugMessageCallback, "glDebugMessageCallback");
    return gl;
}

std::string rgb_text(const GLubyte* p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

// Draws with the fixed-function pipeline, so the widget needs a context that still has immediate
// mode. Nothing is swapped: the triangle is read from the buffer it was drawn to. The result is
// three numbers: the count of intermediate pixels, 1 if any pixel is white, and the GL error code.
int cmd_edges(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return usage(interp, "kanvtest::edges path");
    Kanv* k = widget_of(interp, objv[1]);
    if (k == nullptr) return fail(interp, "no widget");
    std::string missing;
    Gl gl = functions_of(k, &missing);
    // glBlitFramebuffer stands for the framebuffer and renderbuffer functions used below, which
    // entered OpenGL together with it. The message still lists every name that was not found.
    if (gl.BlitFramebuffer == nullptr) return fail(interp, "missing:" + missing);
    int w = Kanv_Width(k), h = Kanv_Height(k);
    glViewport(0, 0, w, h);
    // With both matrices at identity the vertices below are clip coordinates, whatever projection
    // an earlier command left, such as the pixel projection of cmd_font_draw.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    // No edge is horizontal or vertical, so each one cuts through pixels partway. Without
    // multisampling such a pixel is still wholly white or black; with it, the pixel resolves to a
    // grey.
    glVertex2f(-0.8f, -0.7f);
    glVertex2f(0.9f, -0.5f);
    glVertex2f(-0.3f, 0.85f);
    glEnd();
    // The window's buffer, resolved into a single-sample renderbuffer: read
    // directly, a multisampled buffer comes back unresolved.
    GLuint fbo = 0, colour = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(1, &colour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, colour);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    // Only the draw binding goes to the new framebuffer; the read binding is set to 0, the
    // window's buffer, for the blit. The two rectangles have the same size because a blit from a
    // multisampled buffer may not scale.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The read binding now moves to the resolved copy, otherwise glReadPixels would read the
    // window's buffer again.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    std::vector<GLubyte> pixels(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL_FRAMEBUFFER sets the draw and read bindings together, so later drawing and reading go to
    // the window again before the objects are deleted.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &colour);
    int between = 0, white = 0;
    // Looks at the red byte of each 4-byte pixel. With four samples averaged, a pixel with one,
    // two or three of them covered gives about 64, 128 or 191 and counts as between. Values up to
    // 16 pass as black and from 239 as white, so the faintest steps of a 16-sample buffer (1/16 is
    // about 16, 15/16 about 239) are not counted.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] > 16 && pixels[i] < 239) ++between;
        if (pixels[i] >= 239) ++white;
    }
    GLenum error = glGetError();
    // The white flag tells a triangle with hard edges ("0 1 0") from one that was not drawn at all
    // ("0 0 0").
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d %d %d", between, white > 0, static_cast<int>(error)));
    return TCL_OK;
}

// Returns 0 when compilation fails. GL never gives 0 as a shader name, so the caller can test the
// result directly. The null length array means that the source ends at its terminating zero.
GLuint compile(const Gl& gl, GLenum kind, const char* source)
{
    GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

int cmd_core(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return usage(interp, "kanvtest::core path");
    Kanv* k = widget_of(interp, objv[1]);
    if (k == nullptr) return fail(interp, "no widget");
    std::string missing;
    Gl gl = functions_of(k, &missing);
    if (gl.GenVertexArrays == nullptr || gl.CreateProgram == nullptr) return fail(interp, "missing:" + missing);
    // Errors stay recorded until they are read. Emptying them first makes the error read after
    // glEnd belong to the glBegin/glEnd pair alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Core has no immediate mode.
    glBegin(GL_TRIANGLES);
    glEnd();
    // In a core profile this is GL_INVALID_OPERATION (1282). In a compatibility context an empty
    // pair is legal and gives 0. The loop after it keeps this expected error out of draw_error.
    GLenum begin_error = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    const char* vertex =
        "#version 330 core\n"
        "in vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* fragment =
        "#version 330 core\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(1.0, 0.5, 0.0, 1.0); }\n";
    GLuint vs = compile(gl, GL_VERTEX_SHADER, vertex), fs = compile(gl, GL_FRAGMENT_SHADER, fragment);
    if (vs == 0 || fs == 0) return fail(interp, "a shader did not compile");
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // Attribute locations take effect at link time, so this must come before LinkProgram. Location
    // 0 is the one VertexAttribPointer and EnableVertexAttribArray use below.
    gl.BindAttribLocation(program, 0, "position");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return fail(interp, "the program did not link");
    // Three x, y pairs in clip coordinates. At the window's centre (y = 0) the triangle spans x
    // from -0.25 to 0.25, so the centre pixel lies inside it, while pixel (1, 1), close to the
    // bottom-left corner, lies outside and keeps the clear colour.
    const GLfloat triangle[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    // A core profile has no default vertex array object, so one must be bound before the attribute
    // calls and the draw. It also records the attribute setup that follows.
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    // Takes its data from the buffer bound to GL_ARRAY_BUFFER at this moment, so the pointer is an
    // offset, here 0. Stride 0 means tightly packed: 8 bytes a vertex.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    int w = Kanv_Width(k), h = Kanv_Height(k);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    GLubyte centre[4] = {0, 0, 0, 0}, corner[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    GLenum draw_error = glGetError();
    // Unbound first, because a program in use is only marked for deletion until it stops being
    // current. The shaders are likewise kept while a program holds them.
    gl.UseProgram(0);
    gl.BindVertexArray(0);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    // The draw's own error comes last, after the two pixels. A working core context gives "1282
    // {255 128 0} {0 0 0} 0", with the green 127 or 128 depending on how 0.5 is rounded.
    std::string text = std::to_string(begin_error) + " {" + rgb_text(centre) + "} {" + rgb_text(corner) + "} " +
                       std::to_string(draw_error);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_OK;
}

// Shared between on_debug_message, which counts, and cmd_debug, which resets it to 0 before each
// run.
int debug_errors_heard = 0;

void APIENTRY on_debug_message(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar*, const void*)
{
    // Drivers may also send performance hints and other notices through the callback; only errors
    // count, so those do not change the result.
    if (type == GL_DEBUG_TYPE_ERROR) ++debug_errors_heard;
}

int cmd_debug(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return usage(interp, "kanvtest::debug path");
    Kanv* k = widget_of(interp, objv[1]);
    if (k == nullptr) return fail(interp, "no widget");
    std::string missing;
    Gl gl = functions_of(k, &missing);
    if (gl.DebugMessageCallback == nullptr) return fail(interp, "missing:" + missing);
    GLint flags = 0;
    // A context too old to know this query leaves flags at 0, which reads as no debug bit. The
    // error that causes is emptied by the loop at the end, and the callback is not yet installed
    // to hear it.
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    debug_errors_heard = 0;
    // Synchronous output makes GL call the callback inside the faulty call, on this thread.
    // Without it the message could arrive later or from a driver thread, and the counter could be
    // read too early.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    gl.DebugMessageCallback(on_debug_message, nullptr);
    glEnable(0x7fff);  // no such capability: GL_INVALID_ENUM
    glFinish();
    // Removed before returning, so that errors from later commands in this context do not reach
    // the counter.
    gl.DebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    while (glGetError() != GL_NO_ERROR) {
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d %d", (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0, debug_errors_heard));
    return TCL_OK;
}

int cmd_srgb(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return usage(interp, "kanvtest::srgb path");
    Kanv* k = widget_of(interp, objv[1]);
    if (k == nullptr) return fail(interp, "no widget");
    // This command looks up no functions, so unlike those that go through functions_of it must
    // make the context current itself.
    Kanv_MakeContextCurrent(k);
    GLubyte encoded[4] = {0, 0, 0, 0}, plain[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    // On an sRGB-capable buffer the clear encodes linear 0.5 to about 188, while the second clear,
    // with encoding off, stores 127 or 128. On any other buffer the switch has no effect and both
    // numbers are the same.
    glEnable(GL_FRAMEBUFFER_SRGB);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, encoded);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, plain);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d %d", encoded[0], plain[0]));
    return TCL_OK;
}

int cmd_share_make(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return usage(interp, "kanvtest::share_make path");
    Kanv* k = widget_of(interp, objv[1]);
    if (k == nullptr) return fail(interp, "no widget");
    std::string missing;
    Gl gl = functions_of(k, &missing);
    if (gl.GenBuffers == nullptr) return fail(interp, "missing:" + missing);
    GLuint texture = 0, buffer = 0;
    // The texture and the buffer are left alive on purpose of use: their names are the result,
    // which cmd_share_draw takes as arguments for another widget.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // cmd_share_draw clears to black, so magenta at the centre of its window can only have come
    // from this texture.
    const GLubyte magenta[4] = {255, 0, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    // Nearest filtering returns the texel unchanged and needs no mipmap levels. The setting is
    // part of the texture object, so a context that shares the texture sees it too.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // x, y, s, t of a quad over the whole window.
    const GLfloat quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // While a buffer stays bound here, vertex pointer calls in this context would take their
    // addresses as offsets into it.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Waits until the uploads are complete, since another context may rely on a shared object's
    // contents only after the commands that filled it have finished.
    glFinish();
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%u %u", texture, buffer));
    return TCL_OK;
}

int cmd_share_draw(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4) return usage(interp, "kanvtest::share_draw path texture buffer");
    Kanv* k = widget_of(interp, objv[1]);
    int texture = 0, buffer = 0;
    if (k == nullptr) return fail(interp, "no widget");
    if (Tcl_GetIntFromObj(interp, objv[2], &texture) != TCL_OK || Tcl_GetIntFromObj(interp, objv[3], &buffer) != TCL_OK)
        return TCL_ERROR;
    std::string missing;
    Gl gl = functions_of(k, &missing);
    if (gl.BindBuffer == nullptr) return fail(interp, "missing:" + missing);
    // Asked before anything is bound: in a compatibility context, binding an unused name creates
    // an object of that name, and the test would then be true even for contexts that share
    // nothing.
    int is_texture = glIsTexture(static_cast<GLuint>(texture)) == GL_TRUE;
    int is_buffer = gl.IsBuffer(static_cast<GLuint>(buffer)) == GL_TRUE;
    int w = Kanv_Width(k), h = Kanv_Height(k);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    // The texel replaces the current colour, so a colour left by earlier drawing cannot tint the
    // pixel that is read.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Must be bound before the two pointer calls, which then take their last argument as a byte
    // offset into this buffer.
    gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Each vertex is four floats, 16 bytes: x, y at offset 0 and s, t at offset 8. The second
    // vertex starts at byte 16 and reads as position (1, -1) with texture coordinates (1, 0).
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), nullptr);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_TEXTURE_2D);
    GLubyte centre[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    std::string text =
        "{" + std::to_string(is_texture) + " " + std::to_string(is_buffer) + "} {" + rgb_text(centre) + "}";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_OK;
}

int cmd_font_load(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return usage(interp, "kanvtest::font_load path");
    Kanv* k = widget_of(interp, objv[1]);
    if (k == nullptr) return fail(interp, "no widget");
    Kanv_MakeContextCurrent(k);
    // KANV_FONT_FIXED is a number passed where a font name goes. Going through uintptr_t widens it
    // to pointer size before the cast. The base is returned as it comes, so a failed load also
    // reaches the script as a number, not as a Tcl error.
    int base = Kanv_LoadBitmapFont(k, reinterpret_cast<const char*>(static_cast<std::uintptr_t>(KANV_FONT_FIXED)));
    Tcl_SetObjResult(interp, Tcl_NewIntObj(base));
    return TCL_OK;
}

// Draw and unload leave their message, if any, in the interpreter result:
// each command reads it before setting its own.
std::string result_of(Tcl_Interp* interp, int code)
{
    // Building a real list quotes the message properly: code 0 with no message becomes "0 {}", and
    // a message of several words stays one element.
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(code));
    Tcl_ListObjAppendElement(nullptr, list, Tcl_GetObjResult(interp));
    return Tcl_GetString(list);
}

int cmd_font_draw(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return usage(interp, "kanvtest::font_draw path base");
    Kanv* k = widget_of(interp, objv[1]);
    int base = 0;
    if (k == nullptr) return fail(interp, "no widget");
    if (Tcl_GetIntFromObj(interp, objv[2], &base) != TCL_OK) return TCL_ERROR;
    Kanv_MakeContextCurrent(k);
    int w = Kanv_Width(k), h = Kanv_Height(k);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left, so the raster position below is
    // the centre of pixel (4, 8).
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    // The raster position takes the current colour and matrices at the moment of this call, so the
    // colour and the projection must be set before it. A position outside the window would be
    // invalid and the bitmaps would not be drawn.
    glRasterPos2f(4.5f, 8.5f);
    Tcl_ResetResult(interp);
    int code = Kanv_DrawBitmapString(k, base, "Hello");
    glFinish();
    std::vector<GLubyte> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int lit = 0;
    // White text on black leaves no need to look beyond the red byte. A count of 0 means that no
    // glyph reached the buffer, whatever code the library returned.
    for (std::size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] > 127 ? 1 : 0;
    // This replaces any message the library left in the result. The command returns TCL_OK even
    // when the draw failed, so a script must look at the first number.
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d %d", code, lit));
    return TCL_OK;
}

int cmd_font_unload(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return usage(interp, "kanvtest::font_unload path base");
    Kanv* k = widget_of(interp, objv[1]);
    int base = 0;
    if (k == nullptr) return fail(interp, "no widget");
    if (Tcl_GetIntFromObj(interp, objv[2], &base) != TCL_OK) return TCL_ERROR;
    // Clears the result so that the message read back can only be from the unload. Unlike load and
    // draw, this command does not make PATH's context current first, so the library meets whatever
    // context was current before.
    Tcl_ResetResult(interp);
    // The unload is an argument, so it runs before the body of result_of reads the interpreter's
    // result.
    std::string text = result_of(interp, Kanv_UnloadBitmapFont(k, base));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_OK;
}

}  // namespace

// Called at the end of kanvtest_add_commands. The commands get null client data because each finds
// its widget from the path argument. Tcl copies the names, so the table need not outlive this
// call.
void kanvtest_add_context_commands(Tcl_Interp* interp)
{
    struct Command {
        const char* name;
        Tcl_ObjCmdProc* proc;
    };
    const Command commands[] = {
        {"kanvtest::edges", cmd_edges},
        {"kanvtest::core", cmd_core},
        {"kanvtest::debug", cmd_debug},
        {"kanvtest::srgb", cmd_srgb},
        {"kanvtest::share_make", cmd_share_make},
        {"kanvtest::share_draw", cmd_share_draw},
        {"kanvtest::font_load", cmd_font_load},
        {"kanvtest::font_draw", cmd_font_draw},
        {"kanvtest::font_unload", cmd_font_unload},
    };
    for (const Command& c : commands) Tcl_CreateObjCommand(interp, c.name, c.proc, nullptr, nullptr);
}
