/* A double-buffered GLX window of 32767 x 32767 pixels, resized to 300 x 200
   and swapped: no Tk, no Kanv. */
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>
int main(void)
{
    Display* d = XOpenDisplay(NULL);
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo* vi = glXChooseVisual(d, DefaultScreen(d), attrs);
    XSetWindowAttributes a;
    a.colormap = XCreateColormap(d, RootWindow(d, vi->screen), vi->visual, AllocNone);
    Window w = XCreateWindow(d, RootWindow(d, vi->screen), 0, 0, 32767, 32767, 0, vi->depth, InputOutput, vi->visual,
                             CWColormap, &a);
    XMapWindow(d, w);
    GLXContext c = glXCreateContext(d, vi, NULL, True);
    /* Made current before the resize, so the context first meets the window at its huge size. */
    glXMakeCurrent(d, w, c);
    XResizeWindow(d, w, 300, 200);
    /* Returns once the server has handled the requests so far, the resize among them, so the clear
       and the swap come after it. */
    XSync(d, False);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glXSwapBuffers(d, w);
    XSync(d, False);
    printf("swapped\n");
    return 0;
}
