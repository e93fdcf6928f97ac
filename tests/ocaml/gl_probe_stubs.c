/* gl_probe_stubs.c -- what test_gl.ml asks GLX directly (whether
   glXGetProcAddressARB has a function of a name) and what it makes GLX do
   behind Kanv_gl's back (release the current context). */

#define CAML_NAME_SPACE
#include <GL/glx.h>

#include <caml/mlvalues.h>

value kanv_test_proc_address_found(value name)
{
    return Val_bool(glXGetProcAddressARB((const GLubyte*)String_val(name)) != NULL);
}

/* Releases the current context behind Kanv_gl's back, as a program that
   calls glXMakeCurrent itself would. */
value kanv_test_release_context(value unit)
{
    (void)unit;
    Display* display = glXGetCurrentDisplay();
    if (display != NULL) glXMakeCurrent(display, None, NULL);
    return Val_unit;
}
