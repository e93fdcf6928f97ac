/* draw_and_dump.c -- the library from C: a Tk application that creates a
 * "kanv" widget from Tcl, draws it with a C display callback and saves it
 * as an EPS file.
 *
 *   draw_and_dump FILE.eps
 *
 * Prints what it did, one line a step, and exits with status 0 when every
 * step worked: the widget was created and shown, the display callback ran
 * and its colour is in the framebuffer, the dump wrote FILE.eps, and the
 * widget was destroyed (its destroy callback ran).
 */

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <tk.h>

#include <kanv.h>

static Kanv* the_widget;
static int displays;
static int destroyed;

static void on_create(Kanv* kanv) { the_widget = kanv; }

/* Clears to magenta and shows it. */
static void on_display(Kanv* kanv)
{
    glViewport(0, 0, Kanv_Width(kanv), Kanv_Height(kanv));
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Kanv_SwapBuffers(kanv);
    ++displays;
}

/* What the dump reads: the same frame, not yet swapped. */
static void on_render(Kanv* kanv)
{
    glViewport(0, 0, Kanv_Width(kanv), Kanv_Height(kanv));
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

static void on_destroy(Kanv* kanv)
{
    (void)kanv;
    ++destroyed;
}

static int step(Tcl_Interp* interp, const char* script)
{
    if (Tcl_Eval(interp, script) == TCL_OK) return 1;
    fprintf(stderr, "draw_and_dump: %s: %s\n", script, Tcl_GetStringResult(interp));
    return 0;
}

/* Opens the file the program's argument |index| names, for reading. */
static FILE* open_argument(char** argv, int index)
{
#if defined(_WIN32)
    int count = 0;
    FILE* in = NULL;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    (void)argv;
    if (wide != NULL && index < count) in = _wfopen(wide[index], L"rb");
    LocalFree(wide);
    return in;
#else
    return fopen(argv[index], "rb");
#endif
}

/* The file begins with the EPS header and holds the magenta pixels. */
static int eps_is_magenta(FILE* in)
{
    char text[4096];
    size_t n;
    if (in == NULL) return 0;
    n = fread(text, 1, sizeof text - 1, in);
    fclose(in);
    text[n] = '\0';
    return strncmp(text, "%!PS-Adobe-2.0 EPSF-1.2", 23) == 0 && strstr(text, "ff00ffff00ff") != NULL;
}

#if defined(_WIN32)
/* The file name as UTF-8, as Tcl and the library take names: the C
 * runtime's argv is in the ANSI code page, which cannot hold every name. */
static const char* utf8_argument(int index)
{
    static char name[4096];
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == NULL || index >= count ||
        WideCharToMultiByte(CP_UTF8, 0, wide[index], -1, name, (int)sizeof name, NULL, NULL) == 0)
        name[0] = '\0';
    LocalFree(wide);
    return name;
}
#else
static const char* utf8_argument(int index)
{
    (void)index;
    return NULL;
}
#endif

int main(int argc, char** argv)
{
    Tcl_Interp* interp;
    unsigned char pixel[4] = {0, 0, 0, 0};
    int ok = 1;
    const char* path;

    if (argc != 2) {
        fprintf(stderr, "usage: draw_and_dump FILE.eps\n");
        return 2;
    }
    path = utf8_argument(1) != NULL ? utf8_argument(1) : argv[1];
    Tcl_FindExecutable(argv[0]);
    interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        fprintf(stderr, "draw_and_dump: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    Kanv_CreateFunc(on_create);
    Kanv_DisplayFunc(on_display);
    Kanv_DestroyFunc(on_destroy);
    if (Kanv_Init(interp) != TCL_OK) {
        fprintf(stderr, "draw_and_dump: Kanv_Init: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    ok = step(interp, "kanv .k -width 64 -height 48 -double true; pack .k; update; .k render");
    if (!ok || the_widget == NULL) return 1;
    printf("created %s, %dx%d\n", Tk_PathName(Kanv_GetTkWindow(the_widget)), Kanv_Width(the_widget),
           Kanv_Height(the_widget));

    Kanv_MakeContextCurrent(the_widget);
    on_render(the_widget);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    printf("displayed %s, pixel %02x%02x%02x\n", displays > 0 ? "yes" : "no", pixel[0], pixel[1], pixel[2]);
    ok = ok && displays > 0 && pixel[0] == 0xff && pixel[1] == 0 && pixel[2] == 0xff;

    if (Kanv_DumpToEpsFile(the_widget, path, 1, on_render) != 0) {
        fprintf(stderr, "draw_and_dump: the dump failed\n");
        ok = 0;
    } else {
        int magenta = eps_is_magenta(open_argument(argv, 1));
        printf("dumped %s\n", magenta ? "magenta" : "something else");
        ok = ok && magenta;
    }

    ok = step(interp, "destroy .k; update") && ok;
    printf("destroyed %d\n", destroyed);
    ok = ok && destroyed == 1;
    Tcl_DeleteInterp(interp);
    return ok ? 0 : 1;
}
