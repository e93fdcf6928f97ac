/* gl_probe_stubs.c -- what test_gl.ml asks GLX directly: whether
   glXGetProcAddressARB has a function of a name. */

#define CAML_NAME_SPACE
#include <GL/glx.h>

#include <caml/mlvalues.h>

value kanv_test_proc_address_found(value name)
{
    return Val_bool(glXGetProcAddressARB((const GLubyte*)String_val(name)) != NULL);
}
