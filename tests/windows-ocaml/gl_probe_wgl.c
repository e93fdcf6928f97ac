/* gl_probe_wgl.c -- what test_gl.ml asks the platform directly, on
   Windows: whether a GL function of a name exists for the current
   context, through wglGetProcAddress, or as an export of opengl32.dll for
   the GL 1.0 and 1.1 functions, which wglGetProcAddress does not give. */

#define CAML_NAME_SPACE
#include <windows.h>

#include <stdint.h>

#include <caml/mlvalues.h>

__declspec(dllexport) value kanv_test_proc_address_found(value name)
{
    intptr_t word = (intptr_t)wglGetProcAddress(String_val(name));
    /* 1, 2, 3 and -1 are failures some drivers give instead of NULL. */
    if (word != 0 && word != 1 && word != 2 && word != 3 && word != -1) return Val_true;
    HMODULE gl = GetModuleHandleW(L"opengl32.dll");
    return Val_bool(gl != NULL && GetProcAddress(gl, String_val(name)) != NULL);
}

/* Releases the current context behind Kanv_gl's back, as a program that
   calls wglMakeCurrent itself would. */
__declspec(dllexport) value kanv_test_release_context(value unit)
{
    (void)unit;
    wglMakeCurrent(NULL, NULL);
    return Val_unit;
}
