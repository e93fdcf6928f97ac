// demo.cpp -- a spinning triangle in a GL child window of a Tk top-level,
// drawn through the platform layer.
//
//   kanv_demo                     runs until the window is closed
//   kanv_demo --screenshot FILE   draws 60 frames, writes FILE (PNG), exits

#include <GL/gl.h>
#include <png.h>
#include <tk.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kwin.h"

using namespace kwin;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct Demo {
    Tcl_Interp* interp = nullptr;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
    int frame = 0;
    int frames_wanted = 0;  // 0: run until closed
    bool done = false;
};

LRESULT demo_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void render(Demo* demo)
{
    wglMakeCurrent(demo->dc, demo->context);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(static_cast<float>(demo->frame) * 3.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 0.2f, 0.2f);
    glVertex2f(0.0f, 0.8f);
    glColor3f(0.2f, 1.0f, 0.2f);
    glVertex2f(-0.7f, -0.5f);
    glColor3f(0.2f, 0.4f, 1.0f);
    glVertex2f(0.7f, -0.5f);
    glEnd();
    ++demo->frame;
}

void draw(Demo* demo)
{
    render(demo);
    SwapBuffers(demo->dc);
}

bool write_png(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // OpenGL rows run bottom to top.
    for (int y = height - 1; y >= 0; --y) {
        png_write_row(png, const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(y * width * 3)]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

void on_tick(ClientData data)
{
    auto* demo = static_cast<Demo*>(data);
    draw(demo);
    if (demo->frames_wanted != 0 && demo->frame >= demo->frames_wanted) {
        demo->done = true;
        return;
    }
    Tcl_CreateTimerHandler(16, on_tick, demo);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[++i];
    }
    Tcl_FindExecutable(argv[0]);
    Demo demo;
    demo.interp = Tcl_CreateInterp();
    if (Tcl_Init(demo.interp) != TCL_OK || Tk_Init(demo.interp) != TCL_OK) {
        std::fprintf(stderr, "kanv_demo: %s\n", Tcl_GetStringResult(demo.interp));
        return 1;
    }
    Tcl_Eval(demo.interp, "wm title . {Kanv demo}; frame .f -width 400 -height 300; pack .f; update");
    Tk_Window frame = Tk_NameToWindow(demo.interp, ".f", Tk_MainWindow(demo.interp));

    WNDCLASS wc;
    std::memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = demo_proc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = Tk_GetHINSTANCE();
    wc.lpszClassName = "Kanv Demo Class";
    RegisterClassA(&wc);
    demo.window = CreateWindowExA(0, "Kanv Demo Class", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                  Tk_GetHWND(Tk_WindowId(frame)), nullptr, Tk_GetHINSTANCE(), nullptr);
    demo.dc = GetDC(demo.window);
    PIXELFORMATDESCRIPTOR rq;
    std::memset(&rq, 0, sizeof rq);
    rq.nSize = sizeof rq;
    rq.nVersion = 1;
    rq.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    rq.cColorBits = 24;
    int format = ChoosePixelFormat(demo.dc, &rq);
    if (format == 0 || !SetPixelFormat(demo.dc, format, &rq) || !(demo.context = wglCreateContext(demo.dc))) {
        std::fprintf(stderr, "kanv_demo: no OpenGL context\n");
        return 1;
    }

    demo.frames_wanted = screenshot.empty() ? 0 : 60;
    Tcl_CreateTimerHandler(16, on_tick, &demo);
    while (!demo.done && Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(0);

    int status = 0;
    if (!screenshot.empty()) {
        // The frame as drawn, read from the back buffer before it is shown.
        render(&demo);
        std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth * kHeight * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        SwapBuffers(demo.dc);
        if (write_png(screenshot, kWidth, kHeight, rgb)) {
            std::printf("screenshot: %s\n", screenshot.c_str());
        } else {
            std::fprintf(stderr, "kanv_demo: could not write %s\n", screenshot.c_str());
            status = 1;
        }
    }
    if (IsWindow(demo.window)) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(demo.context);
        ReleaseDC(demo.window, demo.dc);
        DestroyWindow(demo.window);
    }
    return status;
}
