// demo.cpp -- a Tk application with a "kanv" widget created from Tcl: a
// spinning, lit cube animated by the widget's timer callback, redrawn
// through its idle redisplay.
//
//   kanv_demo                     runs until the window is closed
//   kanv_demo --screenshot FILE   runs 60 timer ticks, writes FILE (PNG), exits

#include <GL/gl.h>
#include <png.h>
#include <tk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kanv.h"

namespace {

// Runs a Tk event loop around one widget whose callbacks share the global scene. Each timer tick
// advances the angle and posts a redisplay, and the display callback draws from that state. For a
// screenshot, the tick that reaches ticks_wanted sets capture_next, the following display copies
// the back buffer and sets done, and main then leaves its loop and writes the PNG.
struct Scene {
    float angle = 0.0f;
    int ticks = 0;
    int ticks_wanted = 0;  // 0: run until closed
    bool done = false;
    std::vector<unsigned char> capture;  // the last frame, when asked for
    bool capture_next = false;
};
Scene scene;

const char* kScript = R"tcl(
    wm title . "Kanv demo"
    kanv .view -width 400 -height 300 -double true -depth true -time 16
    label .caption -text "A kanv widget: timer-driven redisplay"
    pack .view -fill both -expand 1
    pack .caption -fill x
)tcl";

void draw_cube()
{
    // The three tables run in parallel: entry f of each describes the same side, so they must be
    // reordered together. Entry 0 is the z = 1 side, with normal (0, 0, 1).
    static const float faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
    };
    static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    static const float colours[6][3] = {{0.9f, 0.3f, 0.3f}, {0.3f, 0.9f, 0.3f}, {0.3f, 0.4f, 0.9f},
                                        {0.9f, 0.9f, 0.3f}, {0.9f, 0.4f, 0.9f}, {0.3f, 0.9f, 0.9f}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3fv(normals[f]);
        glColor3fv(colours[f]);
        for (int v = 0; v < 4; ++v) glVertex3fv(faces[f][v]);
    }
    glEnd();
}

void on_create(Kanv* k)
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // With lighting on, glColor3fv would not affect the faces without this.
    glEnable(GL_COLOR_MATERIAL);
    // The final 0 makes the light directional. Its position is transformed by the modelview matrix
    // current at the call, so setting it outside on_display's rotation keeps the light still while
    // the cube turns.
    const float light[4] = {2.0f, 3.0f, 4.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    (void)k;
}

void on_reshape(Kanv* k)
{
    int w = Kanv_Width(k), h = Kanv_Height(k);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // At 400 by 300 the aspect is 1.333, and the frustum spans about -0.667 to 0.667 across. A
    // zero height would otherwise divide by zero.
    double aspect = h > 0 ? static_cast<double>(w) / h : 1.0;
    glFrustum(-aspect * 0.5, aspect * 0.5, -0.5, 0.5, 1.0, 20.0);
    // on_display loads its identity and transforms without choosing a matrix, so modelview must be
    // left current here.
    glMatrixMode(GL_MODELVIEW);
}

void on_display(Kanv* k)
{
    glClearColor(0.08f, 0.08f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // The cube's corners lie 1.73 from its centre, so at any angle its depth stays within 4.27 to
    // 7.73, inside the 1 to 20 clip range.
    glTranslatef(0.0f, 0.0f, -6.0f);
    glRotatef(scene.angle, 1.0f, 1.0f, 0.3f);
    draw_cube();
    if (scene.capture_next) {
        // The frame as drawn, read from the back buffer before it is shown.
        scene.capture.resize(static_cast<std::size_t>(Kanv_Width(k) * Kanv_Height(k) * 3));
        // The default alignment of 4 pads rows: at width 401 a row of 1203 bytes would take 1204,
        // and the read would overrun the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Kanv_Width(k), Kanv_Height(k), GL_RGB, GL_UNSIGNED_BYTE, scene.capture.data());
        scene.capture_next = false;
        scene.done = true;
    }
    Kanv_SwapBuffers(k);
}

void on_timer(Kanv* k)
{
    scene.angle += 2.0f;
    ++scene.ticks;
    if (scene.ticks_wanted != 0 && scene.ticks >= scene.ticks_wanted) scene.capture_next = true;
    Kanv_PostRedisplay(k);
}

bool write_png(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero result, which frees its
    // structures and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // At 400 by 300 the first row written starts at byte 299 * 400 * 3 = 358800.
    for (int y = height - 1; y >= 0; --y)  // OpenGL rows run bottom to top
        png_write_row(png, const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(y * width * 3)]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may fail to reach the disk only at the close, so its result decides success.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string screenshot;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[++i];
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || Kanv_Init(interp) != TCL_OK) {
        std::fprintf(stderr, "kanv_demo: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    Kanv_CreateFunc(on_create);
    Kanv_ReshapeFunc(on_reshape);
    Kanv_DisplayFunc(on_display);
    Kanv_TimerFunc(on_timer);
    scene.ticks_wanted = screenshot.empty() ? 0 : 60;
    if (Tcl_Eval(interp, kScript) != TCL_OK) {
        std::fprintf(stderr, "kanv_demo: %s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    Tk_Window view = Tk_NameToWindow(interp, ".view", Tk_MainWindow(interp));
    while (!scene.done && Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(0);
    if (screenshot.empty()) return 0;

    int width = Tk_Width(view), height = Tk_Height(view);
    // The capture was sized when drawn; if the window's present size needs a different byte count,
    // nothing is written.
    if (scene.capture.size() != static_cast<std::size_t>(width * height * 3) ||
        !write_png(screenshot, width, height, scene.capture)) {
        std::fprintf(stderr, "kanv_demo: could not write %s\n", screenshot.c_str());
        return 1;
    }
    std::printf("screenshot: %s\n", screenshot.c_str());
    Tcl_Eval(interp, "destroy .");
    return 0;
}
