// kanvtest_bench.cpp -- the frame benchmark of the Windows build:
// "kanvtest::frame_ratio PATH FRAMES BLOCKS" draws the same scene through a
// raw WGL loop (a child window of the widget's top-level with the widget's
// pixel format and a context of its own: draw, SwapBuffers) and through the
// widget's redisplay path (post, Tcl's idle processing runs the redraw, the
// display callback draws and swaps), in alternating blocks of FRAMES frames;
// each side's best block counts.  The result is the raw loop's frames per
// second over the widget's, with both rates.

#include <tk.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <string>

#include "platform/kwin.h"
#include "kanv.h"

namespace {

using Clock = std::chrono::steady_clock;

int scene_frame = 0;

// A clear and 300 triangles turning by frame.
void draw_scene(int frame)
{
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 300; ++i) {
        float a = 0.02f * static_cast<float>(i + frame);
        float x = 0.8f * std::cos(a), y = 0.8f * std::sin(a);
        glColor3f(0.5f + 0.5f * x, 0.5f + 0.5f * y, 0.5f);
        glVertex2f(x, y);
        glVertex2f(x + 0.1f, y);
        glVertex2f(x, y + 0.1f);
    }
    glEnd();
}

void bench_display(Kanv* kanv)
{
    draw_scene(scene_frame++);
    Kanv_SwapBuffers(kanv);
}

LRESULT CALLBACK raw_window_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(window, message, wp, lp);
}

int cmd_frame_ratio(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    int frames = 0, blocks = 0;
    Tcl_CmdInfo info;
    if (objc != 4 || !Tcl_GetCommandInfo(interp, Tcl_GetString(objv[1]), &info) ||
        Tcl_GetIntFromObj(interp, objv[2], &frames) != TCL_OK ||
        Tcl_GetIntFromObj(interp, objv[3], &blocks) != TCL_OK) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("usage: kanvtest::frame_ratio path frames blocks", -1));
        return TCL_ERROR;
    }
    auto* kanv = static_cast<Kanv*>(info.clientData);
    Tk_Window tkwin = Kanv_GetTkWindow(kanv);
    int w = Kanv_Width(kanv), h = Kanv_Height(kanv);

    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = raw_window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Kanv bench raw";
    RegisterClassA(&wc);
    HWND parent = kwin::Tk_GetHWND(Tk_WindowId(Tk_Parent(tkwin)));
    HWND raw = CreateWindowExA(0, wc.lpszClassName, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, w + 8, 0, w, h,
                               parent, nullptr, wc.hInstance, nullptr);
    HDC dc = GetDC(raw);
    PIXELFORMATDESCRIPTOR pfd;
    int format = GetPixelFormat(kanv->hdc);
    DescribePixelFormat(kanv->hdc, format, sizeof pfd, &pfd);
    SetPixelFormat(dc, format, &pfd);
    HGLRC context = wglCreateContext(dc);

    Kanv_WidgetDisplayFunc(kanv, bench_display);
    auto raw_block = [&] {
        wglMakeCurrent(dc, context);
        glViewport(0, 0, w, h);
        auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            draw_scene(i);
            SwapBuffers(dc);
        }
        glFinish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto widget_block = [&] {
        Kanv_MakeContextCurrent(kanv);
        auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            Kanv_PostRedisplay(kanv);
            while (kanv->redisplay_pending) Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT);
        }
        glFinish();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double best_raw = 1e9, best_widget = 1e9;
    for (int b = 0; b < blocks; ++b) {
        double r = raw_block(), k = widget_block();
        if (r < best_raw) best_raw = r;
        if (k < best_widget) best_widget = k;
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(raw, dc);
    DestroyWindow(raw);

    double raw_fps = frames / best_raw, widget_fps = frames / best_widget;
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%.3f %.1f %.1f", raw_fps / widget_fps, raw_fps, widget_fps));
    return TCL_OK;
}

}  // namespace

void kanvtest_add_bench_commands(Tcl_Interp* interp)
{
    Tcl_CreateObjCommand(interp, "kanvtest::frame_ratio", cmd_frame_ratio, nullptr, nullptr);
}
