/* kanv_gl_stubs.c -- the C side of Kanv_gl, a small OpenGL 1.x binding.

   Each stub is one OpenGL call.  Native code passes floats unboxed and
   ints untagged and calls the stub without the runtime's bookkeeping
   (noalloc); the bytecode versions (suffix _byte) decode boxed values and
   call the native ones.  Enumerants arrive already converted by the OCaml
   side. */

#define CAML_NAME_SPACE
#include <GL/gl.h>

#include <caml/alloc.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>

/* One stub with its bytecode twin, for the common shapes. */
#define STUB_VOID0(name, call)       \
    value kanv_gl_##name(value unit) \
    {                                \
        (void)unit;                  \
        call;                        \
        return Val_unit;             \
    }
/* The call argument is pasted into the body as text, so it must name its operand a, the parameter
   of the native stub. The twin untags before calling: OCaml's 5 arrives as the word 11, and
   Long_val gives back 5. */
#define STUB_INT1(name, call)      \
    value kanv_gl_##name(intnat a) \
    {                              \
        call;                      \
        return Val_unit;           \
    }                              \
    value kanv_gl_##name##_byte(value a) { return kanv_gl_##name(Long_val(a)); }
/* As both stubs only read doubles and return the constant Val_unit, nothing here touches the OCaml
   heap, which noalloc requires. */
#define STUB_FLOAT2(name, call)              \
    value kanv_gl_##name(double a, double b) \
    {                                        \
        call;                                \
        return Val_unit;                     \
    }                                        \
    value kanv_gl_##name##_byte(value a, value b) { return kanv_gl_##name(Double_val(a), Double_val(b)); }
#define STUB_FLOAT3(name, call)                                             \
    value kanv_gl_##name(double a, double b, double c)                      \
    {                                                                       \
        call;                                                               \
        return Val_unit;                                                    \
    }                                                                       \
    value kanv_gl_##name##_byte(value a, value b, value c)                  \
    {                                                                       \
        return kanv_gl_##name(Double_val(a), Double_val(b), Double_val(c)); \
    }
/* Four is the largest shape made here, and its twin can still take its arguments one by one;
   six-argument stubs need the array form written out below. */
#define STUB_FLOAT4(name, call)                                                            \
    value kanv_gl_##name(double a, double b, double c, double d)                           \
    {                                                                                      \
        call;                                                                              \
        return Val_unit;                                                                   \
    }                                                                                      \
    value kanv_gl_##name##_byte(value a, value b, value c, value d)                        \
    {                                                                                      \
        return kanv_gl_##name(Double_val(a), Double_val(b), Double_val(c), Double_val(d)); \
    }

/* Each line defines two functions, here kanv_gl_clear_color and kanv_gl_clear_color_byte.
   glClearColor takes only floats, hence the narrowing casts; the vertex, colour and matrix calls
   use GL's double variants and keep full precision. */
STUB_FLOAT4(clear_color, glClearColor((GLfloat)a, (GLfloat)b, (GLfloat)c, (GLfloat)d))
STUB_INT1(clear, glClear((GLbitfield)a))
STUB_INT1(enable, glEnable((GLenum)a))
STUB_INT1(disable, glDisable((GLenum)a))
STUB_INT1(matrix_mode, glMatrixMode((GLenum)a))
STUB_VOID0(load_identity, glLoadIdentity())
STUB_VOID0(push_matrix, glPushMatrix())
STUB_VOID0(pop_matrix, glPopMatrix())
STUB_FLOAT3(translate, glTranslated(a, b, c))
STUB_FLOAT4(rotate, glRotated(a, b, c, d))
STUB_FLOAT3(scale, glScaled(a, b, c))
STUB_INT1(begin, glBegin((GLenum)a))
STUB_VOID0(end, glEnd())
STUB_FLOAT2(vertex2, glVertex2d(a, b))
STUB_FLOAT3(vertex3, glVertex3d(a, b, c))
STUB_FLOAT3(normal3, glNormal3d(a, b, c))
STUB_FLOAT3(color3, glColor3d(a, b, c))
STUB_FLOAT4(color4, glColor4d(a, b, c, d))
STUB_FLOAT2(raster_pos2, glRasterPos2d(a, b))
STUB_INT1(shade_model, glShadeModel((GLenum)a))
STUB_VOID0(end_list, glEndList())
STUB_INT1(call_list, glCallList((GLuint)a))
STUB_INT1(list_base, glListBase((GLuint)a))
STUB_INT1(read_buffer, glReadBuffer((GLenum)a))
STUB_VOID0(flush, glFlush())
STUB_VOID0(finish, glFinish())

value kanv_gl_is_enabled(value cap) { return Val_bool(glIsEnabled((GLenum)Long_val(cap))); }

/* Takes tagged values and untags them itself, so with only four arguments one function can serve
   both bytecode and native code. */
value kanv_gl_viewport(value x, value y, value width, value height)
{
    glViewport((GLint)Long_val(x), (GLint)Long_val(y), (GLsizei)Long_val(width), (GLsizei)Long_val(height));
    return Val_unit;
}

/* glFrustum and glOrtho take six numbers: the bytecode twin gets an array. */
value kanv_gl_frustum(double l, double r, double b, double t, double n, double f)
{
    /* Bounds go to GL unchanged. Equal opposite planes, or a near or far distance that is not
       positive, make GL record an error and leave the matrix alone; kanv_gl_get_error reports it
       later. */
    glFrustum(l, r, b, t, n, f);
    return Val_unit;
}
/* Bytecode passes more than five arguments as an array in declaration order, plus a count. The
   count is ignored because the six indices are fixed, so they must follow the native parameter
   order. */
value kanv_gl_frustum_byte(value* argv, int argc)
{
    (void)argc;
    return kanv_gl_frustum(Double_val(argv[0]), Double_val(argv[1]), Double_val(argv[2]), Double_val(argv[3]),
                           Double_val(argv[4]), Double_val(argv[5]));
}
value kanv_gl_ortho(double l, double r, double b, double t, double n, double f)
{
    /* Unlike glFrustum, this accepts zero or negative near and far values, as long as opposite
       planes differ. */
    glOrtho(l, r, b, t, n, f);
    return Val_unit;
}
value kanv_gl_ortho_byte(value* argv, int argc)
{
    (void)argc;
    return kanv_gl_ortho(Double_val(argv[0]), Double_val(argv[1]), Double_val(argv[2]), Double_val(argv[3]),
                         Double_val(argv[4]), Double_val(argv[5]));
}

/* A light parameter of four numbers (position, ambient, diffuse, specular). */
value kanv_gl_light4(value light, value pname, value a, value b, value c, value d)
{
    /* glLightfv wants a pointer to consecutive floats, so the boxed doubles are narrowed into a
       local array. GL copies the values before returning, so the array need not outlive the call. */
    GLfloat params[4] = {(GLfloat)Double_val(a), (GLfloat)Double_val(b), (GLfloat)Double_val(c),
                         (GLfloat)Double_val(d)};
    glLightfv((GLenum)Long_val(light), (GLenum)Long_val(pname), params);
    return Val_unit;
}
value kanv_gl_light4_byte(value* argv, int argc)
{
    (void)argc;
    return kanv_gl_light4(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5]);
}

/* Returns the first of range consecutive list names, or 0 when GL could not reserve them. */
value kanv_gl_gen_lists(value range) { return Val_long(glGenLists((GLsizei)Long_val(range))); }

/* Opens a list that kanv_gl_end_list must close; GL records an error if another list is already
   open. */
value kanv_gl_new_list(value list, value mode)
{
    glNewList((GLuint)Long_val(list), (GLenum)Long_val(mode));
    return Val_unit;
}

/* Deletes consecutive names starting at list: list 5 with range 3 removes 5, 6 and 7. */
value kanv_gl_delete_lists(value list, value range)
{
    glDeleteLists((GLuint)Long_val(list), (GLsizei)Long_val(range));
    return Val_unit;
}

value kanv_gl_is_list(value list) { return Val_bool(glIsList((GLuint)Long_val(list))); }

/* The bytes of |text| as list offsets from the list base. */
value kanv_gl_call_lists(value text)
{
    /* With a list base of 1000, "AB" calls lists 1065 and 1066. The length comes from the OCaml
       block, so zero bytes count too, and an empty string calls nothing. */
    glCallLists((GLsizei)caml_string_length(text), GL_UNSIGNED_BYTE, String_val(text));
    return Val_unit;
}

/* Reads a rectangle into |buffer| (rows from the bottom up, without gaps),
   leaving the pack alignment as it was. */
value kanv_gl_read_pixels(value x, value y, value width, value height, value format, value buffer)
{
    /* 4 is GL's initial pack alignment, so the restore below still has a valid value if the query
       writes nothing. */
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    /* With alignment 4, a row of three RGB pixels (9 bytes) would be padded to 12; with 1 the rows
       follow each other directly. */
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    /* GL writes straight into the OCaml bytes and is given no length: buffer must hold width *
       height * components bytes. Nothing allocates here, so the block cannot move meanwhile. */
    glReadPixels((GLint)Long_val(x), (GLint)Long_val(y), (GLsizei)Long_val(width), (GLsizei)Long_val(height),
                 (GLenum)Long_val(format), GL_UNSIGNED_BYTE, Bytes_val(buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return Val_unit;
}
value kanv_gl_read_pixels_byte(value* argv, int argc)
{
    (void)argc;
    return kanv_gl_read_pixels(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5]);
}

value kanv_gl_get_error(value unit)
{
    (void)unit;
    /* Reading an error also clears it; 0 means none was recorded. */
    return Val_long(glGetError());
}

/* "" when there is no current context. */
value kanv_gl_get_string(value name)
{
    const GLubyte* text = glGetString((GLenum)Long_val(name));
    /* Copies GL's string into a new OCaml one, so this stub allocates and its external cannot be
       noalloc. */
    return caml_copy_string(text != NULL ? (const char*)text : "");
}

value kanv_gl_get_viewport(value unit)
{
    /* The tuple allocation below may run the GC, so the values are registered as roots first. */
    CAMLparam1(unit);
    CAMLlocal1(result);
    /* Stays all zeros if the query writes nothing. */
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, box);
    result = caml_alloc_tuple(4);
    /* Fields keep GL's order: x, y, width, height. */
    for (int i = 0; i < 4; ++i) Store_field(result, i, Val_long(box[i]));
    /* CAMLreturn unregisters the roots; a plain return would leave the runtime pointing into a
       dead stack frame. */
    CAMLreturn(result);
}
