/* kanv_gl_load.h -- what the generated stubs of Kanv_gl.Gl share: the
   current-context test, the table of GL functions and their resolution,
   the argument checks and the hand-over of debug messages.

   Status words.  A scalar command's native stub is a noalloc external: it
   may not raise or allocate, so it returns a status that the OCaml wrapper
   turns into an exception (kanv_gl.ml, "failed"):
     KANV_GL_OK           the call was made;
     KANV_GL_NO_CONTEXT   no context is current, no call was made;
     KANV_GL_UNAVAILABLE  the current context lacks the function;
     KANV_GL_MESSAGES     the call was made and the debug callback has
                          messages waiting.
   Every other stub is an ordinary external and raises itself.

   Function table.  kanv_gl_commands (generated, sorted by name) says for
   each command the version that brings it, the version whose core profile
   removes it, whether it is linked directly (GL 1.0 and 1.1) and the
   extensions that provide it too.  kanv_gl_fns holds the resolved
   pointers and kanv_gl_states whether each one was found available in the
   context the table was filled for. */

#ifndef KANV_GL_LOAD_H
#define KANV_GL_LOAD_H

#define CAML_NAME_SPACE
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>

#include <caml/alloc.h>
#include <caml/bigarray.h>
#include <caml/callback.h>
#include <caml/fail.h>
#include <caml/memory.h>
#include <caml/mlvalues.h>

#ifndef APIENTRY
#define APIENTRY
#endif

enum { KANV_GL_OK = 0, KANV_GL_NO_CONTEXT = 1, KANV_GL_UNAVAILABLE = 2, KANV_GL_MESSAGES = 3 };

/* kanv_gl_states: nothing decided yet, or the decision for the table's
   context. */
enum { KANV_GL_UNKNOWN = 0, KANV_GL_AVAILABLE = 1, KANV_GL_MISSING = 2 };

struct kanv_gl_command {
    const char* name;         /* "glBufferData" */
    unsigned short version;   /* 0x0105 for 1.5; 0 when only extensions bring it */
    unsigned short removed;   /* the core profile that removes it (0x0302), or 0 */
    unsigned char linked;     /* GL 1.0 or 1.1: called directly, never looked up */
    const char* extensions;   /* space-separated extensions that provide it, or NULL */
};

extern const struct kanv_gl_command kanv_gl_commands[];
extern const int kanv_gl_command_count;
extern void* kanv_gl_fns[];
extern unsigned char kanv_gl_states[];

/* Advanced by Kanv_gl.context_changed and contexts_renewed; the table was
   last checked at kanv_gl_table_epoch. */
extern unsigned kanv_gl_epoch;
extern unsigned kanv_gl_table_epoch;
/* Whether the debug callback has messages for OCaml. */
extern atomic_int kanv_gl_pending;

int kanv_gl_slow_has_context(void);
void kanv_gl_revalidate(void);
intnat kanv_gl_resolve(int index);

#ifdef _WIN32
extern HGLRC kanv_gl_table_context;

static inline int kanv_gl_has_context(void) { return wglGetCurrentContext() != NULL; }

/* WGL's pointers belong to the context they were got in: a table filled
   for another context (or before a renewal) is emptied first. */
static inline intnat kanv_gl_enter(int index)
{
    HGLRC current = wglGetCurrentContext();
    if (current == NULL) return KANV_GL_NO_CONTEXT;
    if (current != kanv_gl_table_context || kanv_gl_epoch != kanv_gl_table_epoch) kanv_gl_revalidate();
    if (kanv_gl_states[index] == KANV_GL_AVAILABLE) return KANV_GL_OK;
    return kanv_gl_resolve(index);
}
#else
#ifdef KANV_GL_GLVND
/* libGLdispatch's per-thread dispatch slot, which it exports for the
   vendor libraries: it holds its no-op table whenever no context is
   current.  glXGetCurrentContext would tell the same, but glvnd makes a
   getpid system call in it on every call (its fork check): 450 ns here,
   a hundred times the cheapest GL call. */
extern __thread void* _glapi_tls_Current[] __attribute__((tls_model("initial-exec")));
extern void* kanv_gl_noop_dispatch;

static inline int kanv_gl_has_context(void)
{
    if (kanv_gl_noop_dispatch == NULL) return kanv_gl_slow_has_context();
    return _glapi_tls_Current[0] != kanv_gl_noop_dispatch;
}
#else
static inline int kanv_gl_has_context(void) { return kanv_gl_slow_has_context(); }
#endif

/* GLX's pointers serve every context; what a context has is decided again
   when the context may have changed. */
static inline intnat kanv_gl_enter(int index)
{
    if (!kanv_gl_has_context()) return KANV_GL_NO_CONTEXT;
    if (kanv_gl_epoch != kanv_gl_table_epoch) kanv_gl_revalidate();
    if (kanv_gl_states[index] == KANV_GL_AVAILABLE) return KANV_GL_OK;
    return kanv_gl_resolve(index);
}
#endif

#define KANV_GL_ENTER_LINKED()                             \
    do {                                                   \
        if (!kanv_gl_has_context()) return KANV_GL_NO_CONTEXT; \
    } while (0)
#define KANV_GL_ENTER(index)                         \
    do {                                             \
        intnat status_ = kanv_gl_enter(index);       \
        if (status_ != KANV_GL_OK) return status_;   \
    } while (0)
#define KANV_GL_STATUS() \
    (atomic_load_explicit(&kanv_gl_pending, memory_order_relaxed) ? KANV_GL_MESSAGES : KANV_GL_OK)

/* For the ordinary stubs: raise Kanv_gl.No_context or Kanv_gl.Unavailable. */
void kanv_gl_need(int index);
void kanv_gl_need_context(const char* gl_name);
/* Hands waiting debug messages to the OCaml closure; raises what it raised. */
void kanv_gl_after_call(void);

/* Argument conversions and checks; |what| names the OCaml function in
   the messages of Invalid_argument. */
void* kanv_gl_array_data(value array, int optional);
void kanv_gl_check_elements(const char* what, value array, intnat needed, const char* param, int optional);
void kanv_gl_check_bytes(const char* what, value array, intnat needed, const char* param, int optional);
void* kanv_gl_offset_or_data(const char* what, value pointer, GLenum binding);
void kanv_gl_check_data_bytes(const char* what, value pointer, intnat needed, const char* param);
void* kanv_gl_offsets(const char* what, value offsets);
const GLchar* kanv_gl_name(const char* what, value name, int optional);
void kanv_gl_check_name_length(const char* what, value name, intnat length);
const GLchar** kanv_gl_string_array(const char* what, value list, GLsizei* count);
void kanv_gl_free_string_array(const GLchar* const* strings);
GLDEBUGPROC kanv_gl_debug_callback(value closure);
value kanv_gl_string_option(const GLubyte* text);
intnat kanv_gl_map_elements(const char* what, intnat bytes, value kind);
intnat kanv_gl_map_whole(const char* what, int named, GLuint target_or_buffer, intnat elements, value kind);
value kanv_gl_mapped(value kind, void* data, intnat elements);

#endif
