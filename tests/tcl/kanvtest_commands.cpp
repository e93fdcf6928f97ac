// kanvtest_commands.cpp -- the Tcl commands of the test host.
//
// Callbacks.  "kanvtest::callbacks on ?-timer?" makes the host's callbacks
// the process defaults, so widgets created afterwards get them.  Each one
// appends "KIND PATH" to the Tcl list ::kanvtest::events and then evaluates
// the script "kanvtest::on KIND SCRIPT" gave, with the path appended; a
// script may destroy the widget.  The display callback clears the window
// to the colour of "kanvtest::colour", reads the bottom-left and top-right
// pixels and the viewport back with glReadPixels and glGetIntegerv from the
// buffer it drew (the back buffer of a double-buffered widget, before the
// swap) into ::kanvtest::seen(PATH), then swaps.  The create callback makes
// a display list, so that a rebuild can be seen to keep it.
//
// A widget is found from its path through its path command, whose client
// data is the record.

#include "kanvtest.h"

#include <GL/gl.h>
#if !defined(_WIN32)
#include <GL/glx.h>
#include <X11/Xutil.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/kwin.h"
#include "platform/kwin_seam.h"
#include "kanv.h"

namespace {

Tcl_Interp* host_interp = nullptr;
std::map<std::string, std::string> scripts;  // callback kind or subcommand -> script
GLfloat clear_colour[3] = {0.0f, 0.0f, 0.0f};

// The path a widget was created with, kept in its user data by the create
// callback, so that the destroy callback (tkwin is null by then) can name it.
const char* name_of(Kanv* kanv)
{
    auto* name = static_cast<const char*>(Kanv_UserData(kanv));
    return name != nullptr ? name : "?";
}

void record_event(const char* kind, const char* path)
{
    Tcl_Obj* item = Tcl_NewStringObj(kind, -1);
    Tcl_AppendStringsToObj(item, " ", path, nullptr);
    Tcl_Obj* list = Tcl_ObjGetVar2(host_interp, Tcl_NewStringObj("::kanvtest::events", -1), nullptr, TCL_GLOBAL_ONLY);
    if (list == nullptr) {
        list = Tcl_NewListObj(0, nullptr);
    } else if (Tcl_IsShared(list)) {
        list = Tcl_DuplicateObj(list);
    }
    Tcl_ListObjAppendElement(nullptr, list, item);
    Tcl_ObjSetVar2(host_interp, Tcl_NewStringObj("::kanvtest::events", -1), nullptr, list, TCL_GLOBAL_ONLY);
}

// Runs the script given for |kind|, with the path appended; its errors go
// to the background error handler, as an event handler's would.
void run_script(const char* kind, const std::string& path)
{
    auto it = scripts.find(kind);
    if (it == scripts.end() || it->second.empty()) return;
    Tcl_Obj* command = Tcl_NewStringObj(it->second.c_str(), -1);
    Tcl_IncrRefCount(command);
    Tcl_ListObjAppendElement(nullptr, command, Tcl_NewStringObj(path.c_str(), -1));
    if (Tcl_EvalObjEx(host_interp, command, TCL_EVAL_GLOBAL) != TCL_OK) Tcl_BackgroundError(host_interp);
    Tcl_DecrRefCount(command);
}

void happened(const char* kind, Kanv* kanv)
{
    std::string path = name_of(kanv);
    record_event(kind, path.c_str());
    run_script(kind, path);
}

std::string rgb_at(int x, int y)
{
    GLubyte rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
}

// Clears to the host's colour and notes what the buffer holds: the two
// corner pixels, the viewport, the widget's size.
void draw_and_read(Kanv* kanv)
{
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    int w = Kanv_Width(kanv), h = Kanv_Height(kanv);
    std::string seen = "{" + rgb_at(0, 0) + "} {" + rgb_at(w - 1, h - 1) + "} {" + std::to_string(viewport[2]) + " " +
                       std::to_string(viewport[3]) + "} {" + std::to_string(w) + " " + std::to_string(h) + "}";
    Tcl_SetVar2(host_interp, "::kanvtest::seen", name_of(kanv), seen.c_str(), TCL_GLOBAL_ONLY);
}

void on_create(Kanv* kanv)
{
    const char* path = Tk_PathName(Kanv_GetTkWindow(kanv));
    char* name = static_cast<char*>(std::malloc(std::strlen(path) + 1));
    std::strcpy(name, path);
    Kanv_SetUserData(kanv, name);
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEndList();
    Tcl_SetVar2(host_interp, "::kanvtest::list", path, std::to_string(list).c_str(), TCL_GLOBAL_ONLY);
    happened("create", kanv);
}

void on_display(Kanv* kanv)
{
    draw_and_read(kanv);
    Kanv_SwapBuffers(kanv);
    happened("display", kanv);
}

void on_reshape(Kanv* kanv)
{
    glViewport(0, 0, Kanv_Width(kanv), Kanv_Height(kanv));
    std::string path = name_of(kanv);
    std::string what = "reshape " + std::to_string(Kanv_Width(kanv)) + "x" + std::to_string(Kanv_Height(kanv));
    record_event(what.c_str(), path.c_str());
    run_script("reshape", path);
}

void on_timer(Kanv* kanv) { happened("timer", kanv); }

// Runs when the record is released: tkwin is null and the options are
// freed; notes whether the widget's context is current.
void on_destroy(Kanv* kanv)
{
    std::string path = name_of(kanv);
    bool current = kanv->hglrc != nullptr && kwin::wglGetCurrentContext() == kanv->hglrc;
    std::string what = std::string("destroy") + (Kanv_GetTkWindow(kanv) == nullptr ? " tkwin-null" : " tkwin-set") +
                       (kanv->ident == nullptr ? " ident-null" : " ident-set") +
                       (current ? " current" : " not-current");
    record_event(what.c_str(), path.c_str());
    std::free(Kanv_UserData(kanv));
    Kanv_SetUserData(kanv, nullptr);
    run_script("destroy", path);
}

int user_subcommand(Kanv* kanv, int argc, const char* argv[])
{
    Tcl_Interp* interp = Kanv_GetInterp(kanv);
    auto it = scripts.find(std::string("subcommand ") + argv[1]);
    if (it == scripts.end()) return TCL_ERROR;
    Tcl_Obj* command = Tcl_NewStringObj(it->second.c_str(), -1);
    Tcl_IncrRefCount(command);
    for (int i = 0; i < argc; ++i) Tcl_ListObjAppendElement(nullptr, command, Tcl_NewStringObj(argv[i], -1));
    int code = Tcl_EvalObjEx(interp, command, 0);
    Tcl_DecrRefCount(command);
    return code;
}

Kanv* widget_of(Tcl_Interp* interp, const char* path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, path, &info) || info.proc == nullptr) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("no widget %s", path));
        return nullptr;
    }
    return static_cast<Kanv*>(info.clientData);
}

int wrong_args(Tcl_Interp* interp, const char* usage)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("wrong # args: should be \"%s\"", usage));
    return TCL_ERROR;
}

Tcl_Obj* descriptor_dict(const kwin::PIXELFORMATDESCRIPTOR& d)
{
    Tcl_Obj* dict = Tcl_NewDictObj();
    auto put = [dict](const char* key, long value) {
        Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1), Tcl_NewLongObj(value));
    };
    put("flags", static_cast<long>(d.dwFlags));
    put("type", d.iPixelType);
    put("colour", d.cColorBits);
    put("red", d.cRedBits);
    put("green", d.cGreenBits);
    put("blue", d.cBlueBits);
    put("alpha", d.cAlphaBits);
    put("accum", d.cAccumBits);
    put("depth", d.cDepthBits);
    put("stencil", d.cStencilBits);
    put("aux", d.cAuxBuffers);
    return dict;
}

// --- the commands -------------------------------------------------------------

int cmd_platform(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
#if defined(_WIN32)
    Tcl_SetObjResult(interp, Tcl_NewStringObj("windows", -1));
#else
    Tcl_SetObjResult(interp, Tcl_NewStringObj("linux", -1));
#endif
    return TCL_OK;
}

// kanvtest::callbacks on ?-timer? | off
int cmd_callbacks(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc < 2) return wrong_args(interp, "kanvtest::callbacks on ?-timer? | off");
    bool on = std::strcmp(Tcl_GetString(objv[1]), "on") == 0;
    bool timer = objc > 2 && std::strcmp(Tcl_GetString(objv[2]), "-timer") == 0;
    Kanv_ResetDefaultCallbacks();
    if (on) {
        Kanv_CreateFunc(on_create);
        Kanv_DisplayFunc(on_display);
        Kanv_ReshapeFunc(on_reshape);
        Kanv_DestroyFunc(on_destroy);
        if (timer) Kanv_TimerFunc(on_timer);
    }
    return TCL_OK;
}

// kanvtest::on KIND SCRIPT: the script the KIND callback runs ("" for none).
int cmd_on(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return wrong_args(interp, "kanvtest::on kind script");
    scripts[Tcl_GetString(objv[1])] = Tcl_GetString(objv[2]);
    return TCL_OK;
}

// kanvtest::subcommand NAME SCRIPT: a user-defined subcommand that runs
// SCRIPT with the widget command's words appended.
int cmd_subcommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return wrong_args(interp, "kanvtest::subcommand name script");
    scripts[std::string("subcommand ") + Tcl_GetString(objv[1])] = Tcl_GetString(objv[2]);
    Kanv_AddSubcommand(Tcl_GetString(objv[1]), user_subcommand);
    return TCL_OK;
}

// kanvtest::colour R G B: the colour the display callback clears to, 0 to 1.
int cmd_colour(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4) return wrong_args(interp, "kanvtest::colour r g b");
    for (int i = 0; i < 3; ++i) {
        double c = 0;
        if (Tcl_GetDoubleFromObj(interp, objv[i + 1], &c) != TCL_OK) return TCL_ERROR;
        clear_colour[i] = static_cast<GLfloat>(c);
    }
    return TCL_OK;
}

// kanvtest::post PATH: Kanv_PostRedisplay.
int cmd_post(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return wrong_args(interp, "kanvtest::post path");
    Kanv* kanv = widget_of(interp, Tcl_GetString(objv[1]));
    if (kanv == nullptr) return TCL_ERROR;
    Kanv_PostRedisplay(kanv);
    return TCL_OK;
}

// kanvtest::record PATH: what the record holds, as a dict.
int cmd_record(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return wrong_args(interp, "kanvtest::record path");
    Kanv* k = widget_of(interp, Tcl_GetString(objv[1]));
    if (k == nullptr) return TCL_ERROR;
    Tcl_Obj* dict = Tcl_NewDictObj();
    auto put = [dict](const char* key, long value) {
        Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj(key, -1), Tcl_NewLongObj(value));
    };
    put("width", k->width);
    put("height", k->height);
    put("rgba", k->rgba_flag);
    put("double", k->double_flag);
    put("overlay", Kanv_ExistsOverlay(k));
    put("ci_colormap_size", k->ci_colormap_size);
    put("map_size", k->map_size);
    put("pending", k->redisplay_pending);
    put("current", k->hglrc != nullptr && kwin::wglGetCurrentContext() == k->hglrc);
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

// kanvtest::described PATH: the description of the format the widget's
// window has (DescribePixelFormat of GetPixelFormat), with its index.
int cmd_described(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return wrong_args(interp, "kanvtest::described path");
    Kanv* k = widget_of(interp, Tcl_GetString(objv[1]));
    if (k == nullptr) return TCL_ERROR;
    int format = kwin::GetPixelFormat(k->hdc);
    kwin::PIXELFORMATDESCRIPTOR d;
    std::memset(&d, 0, sizeof d);
    if (format == 0 || kwin::DescribePixelFormat(k->hdc, format, sizeof d, &d) == 0) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("the widget's window has no pixel format", -1));
        return TCL_ERROR;
    }
    Tcl_Obj* dict = descriptor_dict(d);
    Tcl_DictObjPut(nullptr, dict, Tcl_NewStringObj("index", -1), Tcl_NewIntObj(format));
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}

// kanvtest::requests: how many pixel-format requests ChoosePixelFormat got,
// and the last one as a dict.
int cmd_requests(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, result, Tcl_NewIntObj(kwin::seam::PixelFormatRequestCount()));
    Tcl_ListObjAppendElement(nullptr, result, descriptor_dict(kwin::seam::LastPixelFormatRequest()));
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

// kanvtest::census: windows dcs contexts palettes fonts.
int cmd_census(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    kwin::seam::Census c = kwin::seam::LiveObjects();
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d %d %d %d %d", c.windows, c.dcs, c.contexts, c.palettes, c.fonts));
    return TCL_OK;
}

// kanvtest::fail OP on|off, or kanvtest::fail clear.
int cmd_fail(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    static const char* const ops[] = {"register_class",   "create_window",  "choose_pixel_format",
                                      "set_pixel_format", "create_context", "make_current",
                                      "swap_buffers",     "share_lists",    nullptr};
    if (objc == 2 && std::strcmp(Tcl_GetString(objv[1]), "clear") == 0) {
        kwin::seam::ClearFailing();
        return TCL_OK;
    }
    if (objc != 3) return wrong_args(interp, "kanvtest::fail op on|off");
    int op = 0, on = 0;
    if (Tcl_GetIndexFromObj(interp, objv[1], ops, "operation", 0, &op) != TCL_OK) return TCL_ERROR;
    if (Tcl_GetBooleanFromObj(interp, objv[2], &on) != TCL_OK) return TCL_ERROR;
    kwin::seam::SetFailing(static_cast<kwin::seam::Op>(op), on != 0);
    return TCL_OK;
}

// kanvtest::dump PATH FILE COLOUR: Kanv_DumpToEpsFile, the display callback's
// drawing as the render procedure (no swap); returns the dump's result, 0.
// A failed dump is an error with the dump's message and error code, as a
// command a user builds on it would hand on, and the result in
// ::kanvtest::dump_result.
int cmd_dump(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4) return wrong_args(interp, "kanvtest::dump path file colour");
    Kanv* k = widget_of(interp, Tcl_GetString(objv[1]));
    int colour = 0;
    if (k == nullptr || Tcl_GetBooleanFromObj(interp, objv[3], &colour) != TCL_OK) return TCL_ERROR;
    Kanv_MakeContextCurrent(k);
    int result = Kanv_DumpToEpsFile(k, Tcl_GetString(objv[2]), colour, draw_and_read);
    if (result != 0) {
        Tcl_Obj* code = Tcl_NewIntObj(result);
        Tcl_InterpState failure = Tcl_SaveInterpState(interp, TCL_ERROR);
        Tcl_SetVar2Ex(interp, "::kanvtest::dump_result", nullptr, code, TCL_GLOBAL_ONLY);
        return Tcl_RestoreInterpState(interp, failure);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(result));
    return TCL_OK;
}

// kanvtest::check NAME PATH: a C-level check; an error with what failed.
int cmd_check(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return wrong_args(interp, "kanvtest::check name path");
    std::string failure = kanvtest_check(interp, Tcl_GetString(objv[1]), Tcl_GetString(objv[2]));
    if (failure.empty()) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(failure.c_str(), -1));
    return TCL_ERROR;
}

// kanvtest::checks: the names of the C-level checks.
int cmd_checks(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    Tcl_Obj* names = Tcl_NewListObj(0, nullptr);
    for (const char* const* n = kanvtest_check_names(); *n != nullptr; ++n)
        Tcl_ListObjAppendElement(nullptr, names, Tcl_NewStringObj(*n, -1));
    Tcl_SetObjResult(interp, names);
    return TCL_OK;
}

// kanvtest::islist PATH LIST: whether LIST names a display list in the
// widget's context (made current first).
int cmd_islist(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return wrong_args(interp, "kanvtest::islist path list");
    Kanv* k = widget_of(interp, Tcl_GetString(objv[1]));
    int list = 0;
    if (k == nullptr || Tcl_GetIntFromObj(interp, objv[2], &list) != TCL_OK) return TCL_ERROR;
    Kanv_MakeContextCurrent(k);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(glIsList(static_cast<GLuint>(list))));
    return TCL_OK;
}

// kanvtest::screen_pixel PATH X Y: the colour the screen shows at X, Y of
// the widget's window (from the top left), as the window system reads it:
// GDI on Windows, the X server on Linux.
int cmd_screen_pixel(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4) return wrong_args(interp, "kanvtest::screen_pixel path x y");
    Kanv* k = widget_of(interp, Tcl_GetString(objv[1]));
    int x = 0, y = 0;
    if (k == nullptr || Tcl_GetIntFromObj(interp, objv[2], &x) != TCL_OK ||
        Tcl_GetIntFromObj(interp, objv[3], &y) != TCL_OK)
        return TCL_ERROR;
    int r = 0, g = 0, b = 0;
#if defined(_WIN32)
    HDC dc = ::GetDC(k->hwnd);
    COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(k->hwnd, dc);
    r = GetRValue(c);
    g = GetGValue(c);
    b = GetBValue(c);
#else
    XImage* image = XGetImage(Tk_Display(k->tkwin), Tk_WindowId(k->tkwin), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image != nullptr) {
        unsigned long p = XGetPixel(image, 0, 0);
        r = static_cast<int>((p & image->red_mask) >> 16);
        g = static_cast<int>((p & image->green_mask) >> 8);
        b = static_cast<int>(p & image->blue_mask);
        XDestroyImage(image);
    }
#endif
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%d %d %d", r, g, b));
    return TCL_OK;
}

// A context of the host's own, made and bound with the platform's calls
// directly, as a program that renders elsewhere does: the library knows
// nothing of it.  Made on first use, on a hidden window of its own, and
// kept for the process.
#if defined(_WIN32)
HGLRC own_context = nullptr;
HDC own_dc = nullptr;

bool bind_own_context()
{
    if (own_context == nullptr) {
        HWND window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
        if (window == nullptr) return false;
        own_dc = ::GetDC(window);
        PIXELFORMATDESCRIPTOR pfd;
        std::memset(&pfd, 0, sizeof pfd);
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 24;
        int format = ::ChoosePixelFormat(own_dc, &pfd);
        if (format == 0 || !::SetPixelFormat(own_dc, format, &pfd)) return false;
        own_context = ::wglCreateContext(own_dc);
        if (own_context == nullptr) return false;
    }
    return ::wglMakeCurrent(own_dc, own_context) == TRUE;
}

void release_current() { ::wglMakeCurrent(nullptr, nullptr); }
bool any_context_current() { return ::wglGetCurrentContext() != nullptr; }
#else
Display* own_display = nullptr;
Window own_window = 0;
GLXContext own_context = nullptr;

bool bind_own_context()
{
    if (own_context == nullptr) {
        own_display = Tk_Display(Tk_MainWindow(host_interp));
        int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
        XVisualInfo* vi = glXChooseVisual(own_display, DefaultScreen(own_display), attributes);
        if (vi == nullptr) return false;
        Window root = RootWindow(own_display, vi->screen);
        XSetWindowAttributes atts;
        std::memset(&atts, 0, sizeof atts);
        atts.colormap = XCreateColormap(own_display, root, vi->visual, AllocNone);
        own_window = XCreateWindow(own_display, root, 0, 0, 16, 16, 0, vi->depth, InputOutput, vi->visual,
                                   CWColormap | CWBorderPixel, &atts);
        own_context = glXCreateContext(own_display, vi, nullptr, True);
        XFree(vi);
        if (own_context == nullptr) return false;
    }
    return glXMakeCurrent(own_display, own_window, own_context) == True;
}

void release_current()
{
    if (Display* display = glXGetCurrentDisplay()) glXMakeCurrent(display, None, nullptr);
}
bool any_context_current() { return glXGetCurrentContext() != nullptr; }
#endif

// kanvtest::own_context bind|release: binds the host's own context, or
// makes none current, with the platform's calls, behind the library's back.
int cmd_own_context(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    static const char* const ways[] = {"bind", "release", nullptr};
    int way = 0;
    if (objc != 2) return wrong_args(interp, "kanvtest::own_context bind|release");
    if (Tcl_GetIndexFromObj(interp, objv[1], ways, "way", 0, &way) != TCL_OK) return TCL_ERROR;
    if (way == 1) {
        release_current();
        return TCL_OK;
    }
    if (bind_own_context()) return TCL_OK;
    Tcl_SetObjResult(interp, Tcl_NewStringObj("the host's own context could not be bound", -1));
    return TCL_ERROR;
}

// kanvtest::point_size ?SIZE?: the point size of the context current now
// (0 when none is), after setting it to SIZE when given: a mark by which a
// case tells contexts apart.
int cmd_point_size(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc > 2) return wrong_args(interp, "kanvtest::point_size ?size?");
    double size = 0.0;
    if (objc == 2 && Tcl_GetDoubleFromObj(interp, objv[1], &size) != TCL_OK) return TCL_ERROR;
    GLfloat now = 0.0f;
    if (any_context_current()) {
        if (objc == 2) glPointSize(static_cast<GLfloat>(size));
        glGetFloatv(GL_POINT_SIZE, &now);
    }
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(now));
    return TCL_OK;
}

// kanvtest::service_mode all|none: Tcl's service mode, as Tk's own modal
// loops on Windows set it: with "all", the Tcl_ServiceAll of a native
// window's messages runs pending Tcl work (idle handlers, timers) in the
// middle of whatever destroyed or moved the window.  Returns the old mode.
int cmd_service_mode(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    static const char* const modes[] = {"none", "all", nullptr};
    int mode = 0;
    if (objc != 2) return wrong_args(interp, "kanvtest::service_mode all|none");
    if (Tcl_GetIndexFromObj(interp, objv[1], modes, "mode", 0, &mode) != TCL_OK) return TCL_ERROR;
    int old = Tcl_SetServiceMode(mode == 1 ? TCL_SERVICE_ALL : TCL_SERVICE_NONE);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(old == TCL_SERVICE_ALL ? "all" : "none", -1));
    return TCL_OK;
}

// kanvtest::tk_records VERSION: what the platform layer's check of Tk's
// private records says of Tk VERSION: "ok", or the refusal's message.
int cmd_tk_records(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return wrong_args(interp, "kanvtest::tk_records version");
    Tcl_Interp* scratch = Tcl_CreateInterp();
    int code = kwin::InitForInterp(scratch, Tcl_GetString(objv[1]));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(code == TCL_OK ? "ok" : Tcl_GetStringResult(scratch), -1));
    Tcl_DeleteInterp(scratch);
    return TCL_OK;
}

// kanvtest::init_with_tk VERSION: Kanv_Init in a fresh interpreter in which
// this process's Tk (its stubs table) stands as Tk VERSION, the patch level
// faked.  Returns {code result {kanv's commands} {Kanv's version}}: what
// Kanv_Init answered and what it left in that interpreter.
int cmd_init_with_tk(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return wrong_args(interp, "kanvtest::init_with_tk version");
    ClientData tk_stubs = nullptr;
    if (Tcl_PkgRequireEx(interp, "Tk", nullptr, 0, &tk_stubs) == nullptr) return TCL_ERROR;
    Tcl_Interp* fake = Tcl_CreateInterp();
    Tcl_PkgProvideEx(fake, "Tk", Tcl_GetString(objv[1]), tk_stubs);
    int code = Kanv_Init(fake);
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, result, Tcl_NewIntObj(code));
    Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(Tcl_GetStringResult(fake), -1));
    Tcl_Eval(fake, "list [info commands kanv] [package provide Kanv]");
    Tcl_ListObjAppendElement(nullptr, result, Tcl_GetObjResult(fake));
    Tcl_DeleteInterp(fake);
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

}  // namespace

void kanvtest_add_commands(Tcl_Interp* interp)
{
    host_interp = interp;
    struct Command {
        const char* name;
        Tcl_ObjCmdProc* proc;
    };
    static const Command commands[] = {
        {"kanvtest::platform", cmd_platform},
        {"kanvtest::callbacks", cmd_callbacks},
        {"kanvtest::on", cmd_on},
        {"kanvtest::subcommand", cmd_subcommand},
        {"kanvtest::colour", cmd_colour},
        {"kanvtest::post", cmd_post},
        {"kanvtest::record", cmd_record},
        {"kanvtest::described", cmd_described},
        {"kanvtest::requests", cmd_requests},
        {"kanvtest::census", cmd_census},
        {"kanvtest::fail", cmd_fail},
        {"kanvtest::dump", cmd_dump},
        {"kanvtest::check", cmd_check},
        {"kanvtest::checks", cmd_checks},
        {"kanvtest::islist", cmd_islist},
        {"kanvtest::screen_pixel", cmd_screen_pixel},
        {"kanvtest::own_context", cmd_own_context},
        {"kanvtest::point_size", cmd_point_size},
        {"kanvtest::tk_records", cmd_tk_records},
        {"kanvtest::init_with_tk", cmd_init_with_tk},
        {"kanvtest::service_mode", cmd_service_mode},
    };
    Tcl_Eval(interp, "namespace eval ::kanvtest { variable events {} }");
    for (const Command& c : commands) Tcl_CreateObjCommand(interp, c.name, c.proc, nullptr, nullptr);
    kanvtest_add_context_commands(interp);
}
