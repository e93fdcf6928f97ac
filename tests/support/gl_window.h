// gl_window.h -- windows of the platform layer for the tests that drive the
// layer directly: window classes, child windows of a Tk window, and a child
// window with a pixel format and a current context.

#ifndef KANV_TESTS_SUPPORT_GL_WINDOW_H
#define KANV_TESTS_SUPPORT_GL_WINDOW_H

// gtest first: X11 defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <GL/glx.h>

#include "platform/kwin.h"

namespace kanv_test {

// A description of window class |name| with procedure |proc|: each window
// gets one pointer of window words, the class Tk's instance handle and a
// redraw on every resize; every other field is zero.
kwin::WNDCLASS window_class(const char* name, kwin::WNDPROC proc);

// Registers window_class(|name|, |proc|) the first time it is asked for
// |name| in the process, and again after a registration that failed.
// Returns |name|, or null when it is not registered.
const char* registered_class(const char* name, kwin::WNDPROC proc);

// A child of |parent| of class |window_class| at (0, 0), |width| x |height|,
// with window style |style|; null when the layer refuses it.
kwin::HWND child_window(const char* window_class, kwin::HWND parent, int width, int height, kwin::DWORD style);

// A visible child window with its device context, the format chosen for a
// request and a rendering context; a field is null (0) until its step
// succeeded.
struct GLWindow {
    kwin::HWND window = nullptr;
    kwin::HDC dc = nullptr;
    kwin::HGLRC context = nullptr;
    int format = 0;
};

// Opens |g|: a visible child of |parent| of class |window_class|, |width| x
// |height| and clipping its siblings and children, its device context, the
// pixel format ChoosePixelFormat picks for |request|, and a context made
// current on it.  A step that fails is a fatal failure of the test and the
// steps after it are not taken; where the test cannot go on without the
// window, wrap the call in ASSERT_NO_FATAL_FAILURE.
void open_gl_window(GLWindow* g, const char* window_class, kwin::HWND parent,
                    const kwin::PIXELFORMATDESCRIPTOR& request, int width, int height);

// Makes no context current, then deletes |g|'s context, releases its device
// context and destroys its window, each that it has.
void close_gl_window(GLWindow* g);

// Sets up the current context for pixel-exact drawing into a |width| x
// |height| window: one unit a pixel with the origin at the bottom left, no
// depth test, no dithering, drawing into and reading from the back buffer
// of a double-buffered format and the front buffer of any other.
void one_to_one_pixels(int width, int height);

// A GLX context of the program's own on an unmapped X window of its own,
// made and bound with GLX directly, as offscreen rendering or another
// library does: the platform layer knows nothing of either.
struct ForeignGLX {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
};

// Opens |f| on |display|'s default screen; false when GLX offers no RGBA
// visual or refuses the context.  Makes nothing current.
bool open_foreign_glx(ForeignGLX* f, Display* display);
// Binds |f|'s context to its window with glXMakeCurrent.
bool bind_foreign_glx(const ForeignGLX& f);
// Makes no context current with glXMakeCurrent(display, None, NULL).
void release_with_glx(Display* display);
// Lets go of |f| (made current nowhere first if it is current).
void close_foreign_glx(ForeignGLX* f);

// The point size of the context current on this thread, or 0 when none is:
// the tests mark a context by its point size.
float current_point_size();

}  // namespace kanv_test

#endif
