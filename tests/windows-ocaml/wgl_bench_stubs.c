/* wgl_bench_stubs.c -- the raw side of the Windows OCaml frame benchmark
   (frame_ratio_wgl.ml): a plain Win32 child window with its own WGL
   context, made current and swapped from OCaml, with nothing of the widget
   between; and the clock both sides are timed by.  One window at a time. */

#define CAML_NAME_SPACE
#include <windows.h>

#include <stdint.h>

#include <caml/alloc.h>
#include <caml/fail.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>

#define WGL_BENCH_PRIM __declspec(dllexport) value

static HWND raw_window;
static HDC raw_dc;
static HGLRC raw_context;

static LRESULT CALLBACK raw_procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    /* The frames are drawn by the benchmark, never on WM_PAINT. */
    if (message == WM_PAINT) {
        ValidateRect(hwnd, NULL);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, message, w, l);
}

static void raw_close(void)
{
    if (raw_context != NULL) {
        if (wglGetCurrentContext() == raw_context) wglMakeCurrent(NULL, NULL);
        wglDeleteContext(raw_context);
    }
    if (raw_dc != NULL) ReleaseDC(raw_window, raw_dc);
    if (raw_window != NULL) DestroyWindow(raw_window);
    raw_context = NULL;
    raw_dc = NULL;
    raw_window = NULL;
}

/* kanv_wgl_bench_open : int -> int -> int -> unit.  A width x height child
   of the window whose HWND is given (a Tk frame's "winfo id"), with a
   double-buffered RGBA format and a context of its own. */
WGL_BENCH_PRIM kanv_wgl_bench_open(value parent, value width, value height)
{
    static ATOM class_atom;
    if (raw_window != NULL) caml_failwith("kanv_wgl_bench_open: a raw window is open already");
    HINSTANCE instance = GetModuleHandleW(NULL);
    if (class_atom == 0) {
        WNDCLASSW wc;
        ZeroMemory(&wc, sizeof wc);
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = raw_procedure;
        wc.hInstance = instance;
        wc.lpszClassName = L"KanvRawWglBench";
        class_atom = RegisterClassW(&wc);
        if (class_atom == 0) caml_failwith("kanv_wgl_bench_open: RegisterClass failed");
    }
    raw_window =
        CreateWindowExW(0, L"KanvRawWglBench", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, Int_val(width),
                        Int_val(height), (HWND)(intptr_t)Nativeint_val(parent), NULL, instance, NULL);
    if (raw_window == NULL) caml_failwith("kanv_wgl_bench_open: CreateWindowEx failed");
    raw_dc = GetDC(raw_window);
    PIXELFORMATDESCRIPTOR pfd;
    ZeroMemory(&pfd, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    int format = raw_dc != NULL ? ChoosePixelFormat(raw_dc, &pfd) : 0;
    if (format == 0 || !SetPixelFormat(raw_dc, format, &pfd)) {
        raw_close();
        caml_failwith("kanv_wgl_bench_open: no double-buffered RGBA pixel format");
    }
    raw_context = wglCreateContext(raw_dc);
    if (raw_context == NULL) {
        raw_close();
        caml_failwith("kanv_wgl_bench_open: wglCreateContext failed");
    }
    return Val_unit;
}

WGL_BENCH_PRIM kanv_wgl_bench_make_current(value unit)
{
    (void)unit;
    if (raw_context == NULL || !wglMakeCurrent(raw_dc, raw_context))
        caml_failwith("kanv_wgl_bench_make_current: no raw context");
    return Val_unit;
}

WGL_BENCH_PRIM kanv_wgl_bench_swap(value unit)
{
    (void)unit;
    if (raw_dc == NULL || !SwapBuffers(raw_dc)) caml_failwith("kanv_wgl_bench_swap: SwapBuffers failed");
    return Val_unit;
}

WGL_BENCH_PRIM kanv_wgl_bench_close(value unit)
{
    (void)unit;
    raw_close();
    return Val_unit;
}

/* kanv_wgl_bench_now : unit -> float.  Seconds on the performance counter. */
WGL_BENCH_PRIM kanv_wgl_bench_now(value unit)
{
    (void)unit;
    static LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return caml_copy_double((double)count.QuadPart / (double)frequency.QuadPart);
}
