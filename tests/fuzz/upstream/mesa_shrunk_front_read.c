/* mesa_shrunk_front_read.c -- with Xlib and GLX alone: a single-buffered
   window drawn at 37 x 240, grown to and drawn at 37 x 4096, shrunk to 37 x 240, then read with
   glReadPixels at its former size.  Mesa's software renderer (Debian 12,
   swrast_dri) keeps the larger buffers until it next asks the server, and
   the read goes past them: the process ends with SIGSEGV.  Reading only
   the 240 rows the window has works.

     cc mesa_shrunk_front_read.c -lGL -lX11 && ./a.out [ROWS_READ]  */

#include <GL/gl.h>
#include <GL/glx.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const int width = 37, tall = 4096, short_height = 240;
    int rows = argc > 1 ? atoi(argv[1]) : tall;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) return 2;
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == NULL) return 2;
    XSetWindowAttributes set = {0};
    set.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    Window window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, width, short_height, 0,
                                  visual->depth, InputOutput, visual->visual, CWColormap, &set);
    XMapWindow(display, window);
    GLXContext context = glXCreateContext(display, visual, NULL, True);
    glXMakeCurrent(display, window, context);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();

    XResizeWindow(display, window, width, tall);
    XSync(display, False);
    glViewport(0, 0, width, tall);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    XResizeWindow(display, window, width, short_height);
    XSync(display, False);

    unsigned char* pixels = calloc((size_t)width * tall, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, rows, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    printf("read %d rows of a window of %d: no fault\n", rows, short_height);
    return 0;
}
