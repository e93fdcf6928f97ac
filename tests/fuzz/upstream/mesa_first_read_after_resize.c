/* mesa_first_read_after_resize.c -- with Xlib and GLX alone: a window of a
   single-buffered configuration, made current at 400 x 400, resized to
   37 x 240, cleared to white, flushed and read: Mesa's software renderer
   (Debian 12, swrast_dri) returns black to that first read, white to the
   same steps done again.  Made at 37 x 240 it returns white both times.

     cc mesa_first_read_after_resize.c -lGL -lX11 && ./a.out [WIDTH HEIGHT]  */

#include <GL/gl.h>
#include <GL/glx.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const int width = 37, height = 240;
    int first_width = argc > 2 ? atoi(argv[1]) : 400, first_height = argc > 2 ? atoi(argv[2]) : 400;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) return 2;
    int attributes[] = {GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,
                        GLX_DRAWABLE_TYPE,
                        GLX_WINDOW_BIT,
                        GLX_DOUBLEBUFFER,
                        False,
                        GLX_RED_SIZE,
                        1,
                        None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs == NULL || count == 0) return 2;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
    XSetWindowAttributes set = {0};
    set.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    Window window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, first_width, first_height, 0,
                                  visual->depth, InputOutput, visual->visual, CWColormap, &set);
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, NULL, True);
    glXMakeContextCurrent(display, window, window, context);
    XMapWindow(display, window);
    XResizeWindow(display, window, width, height);
    XSync(display, False);
    glViewport(0, 0, width, height);
    unsigned char* pixels = calloc((size_t)width * height, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int round = 1; round <= 2; ++round) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
        glReadPixels(0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
        printf("read %d: %s\n", round, pixels[0] == 255 ? "white" : "black");
    }
    return 0;
}
