// gl_window.cpp -- the tests' window classes, child windows and GL windows.

#include "support/gl_window.h"

#include <GL/gl.h>

#include <cstring>
#include <set>
#include <string>

namespace kanv_test {

// The structure keeps the pointer |name| itself, so the string must outlive every use of the
// result.
kwin::WNDCLASS window_class(const char* name, kwin::WNDPROC proc)
{
    kwin::WNDCLASS wc;
    std::memset(&wc, 0, sizeof wc);
    wc.style = kwin::CS_HREDRAW | kwin::CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(kwin::LONG_PTR);
    wc.hInstance = kwin::Tk_GetHINSTANCE();
    wc.lpszClassName = name;
    return wc;
}

const char* registered_class(const char* name, kwin::WNDPROC proc)
{
    // A class is registered once per name and process: the names this
    // registered, so that a later test asks for the class without failing.
    static std::set<std::string> registered;
    // Only the name is looked up: a later call with the same name and another procedure leaves the
    // first procedure in place.
    if (registered.count(name) == 0) {
        kwin::WNDCLASS wc = window_class(name, proc);
        if (kwin::RegisterClassA(&wc) == 0) return nullptr;
        // Recorded only after success, so that a failed registration is tried again by the next
        // call.
        registered.insert(name);
    }
    return name;
}

kwin::HWND child_window(const char* window_class, kwin::HWND parent, int width, int height, kwin::DWORD style)
{
    return kwin::CreateWindowExA(0, window_class, nullptr, style, 0, 0, width, height, parent, nullptr,
                                 kwin::Tk_GetHINSTANCE(), nullptr);
}

// Each field is stored before it is checked, so after a failed step close_gl_window can still free
// what was opened. The ASSERT macros return from this function only, and the caller carries on.
void open_gl_window(GLWindow* g, const char* window_class, kwin::HWND parent,
                    const kwin::PIXELFORMATDESCRIPTOR& request, int width, int height)
{
    using namespace kwin;
    g->window =
        child_window(window_class, parent, width, height, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    ASSERT_NE(g->window, nullptr);
    g->dc = GetDC(g->window);
    ASSERT_NE(g->dc, nullptr);
    g->format = ChoosePixelFormat(g->dc, &request);
    ASSERT_NE(g->format, 0);
    // The format has to be set on the device context before wglCreateContext, which makes a
    // context for that format.
    ASSERT_EQ(SetPixelFormat(g->dc, g->format, &request), TRUE);
    g->context = wglCreateContext(g->dc);
    ASSERT_NE(g->context, nullptr);
    ASSERT_EQ(wglMakeCurrent(g->dc, g->context), TRUE);
}

void close_gl_window(GLWindow* g)
{
    // The order matters: the context is unbound before it is deleted, and the device context is
    // released while its window still exists. The fields keep their old values, so close once for
    // each open.
    kwin::wglMakeCurrent(nullptr, nullptr);
    if (g->context != nullptr) kwin::wglDeleteContext(g->context);
    if (g->dc != nullptr) kwin::ReleaseDC(g->window, g->dc);
    if (g->window != nullptr) kwin::DestroyWindow(g->window);
}

void one_to_one_pixels(int width, int height)
{
    GLboolean doubled = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubled);
    glDrawBuffer(doubled ? GL_BACK : GL_FRONT);
    glReadBuffer(doubled ? GL_BACK : GL_FRONT);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With a width of 400, x runs from 0 to 400 over 400 pixels, so the centre of the first pixel
    // lies at 0.5.
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
}

bool open_foreign_glx(ForeignGLX* f, Display* display)
{
    // Without GLX_DOUBLEBUFFER in the list, glXChooseVisual considers single-buffered visuals
    // only. None ends the list.
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
    XVisualInfo* vi = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (vi == nullptr) return false;
    // Set as soon as there is something to free: close_foreign_glx takes a null display to mean
    // nothing was opened. After a refused context the window and colormap remain, so close |f|
    // even when this returns false.
    f->display = display;
    Window root = RootWindow(display, vi->screen);
    f->colormap = XCreateColormap(display, root, vi->visual, AllocNone);
    XSetWindowAttributes atts;
    std::memset(&atts, 0, sizeof atts);
    atts.colormap = f->colormap;
    // A window whose visual or depth differs from its parent's needs its own colormap and border
    // pixel; the inherited defaults would give a BadMatch error.
    atts.border_pixel = 0;
    f->window = XCreateWindow(display, root, 0, 0, 16, 16, 0, vi->depth, InputOutput, vi->visual,
                              CWColormap | CWBorderPixel, &atts);
    f->context = glXCreateContext(display, vi, nullptr, True);
    XFree(vi);
    // Brings in any X error from the requests above now, not in the middle of a later step.
    XSync(display, False);
    return f->window != 0 && f->context != nullptr;
}

bool bind_foreign_glx(const ForeignGLX& f) { return glXMakeCurrent(f.display, f.window, f.context) == True; }

void release_with_glx(Display* display) { glXMakeCurrent(display, None, nullptr); }

void close_foreign_glx(ForeignGLX* f)
{
    if (f->display == nullptr) return;
    if (f->context != nullptr) {
        // GLX puts off destroying a context while it is current, so it is unbound first. Another
        // context that is current is left alone.
        if (glXGetCurrentContext() == f->context) glXMakeCurrent(f->display, None, nullptr);
        glXDestroyContext(f->display, f->context);
    }
    if (f->window != 0) XDestroyWindow(f->display, f->window);
    if (f->colormap != 0) XFreeColormap(f->display, f->colormap);
    XSync(f->display, False);
    *f = ForeignGLX{};
}

float current_point_size()
{
    // GL queries mean nothing without a context. A real point size is above zero, so 0 cannot be
    // mistaken for one.
    if (glXGetCurrentContext() == nullptr) return 0.0f;
    GLfloat size = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    return size;
}

}  // namespace kanv_test
