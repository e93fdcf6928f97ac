/* kanv_gl_load.h -- what the generated stubs of Kanv_gl.Gl share: the
   current-context test, the table of GL functions and their resolution,
   the argument checks and the hand-over of debug messages.

   Scalar commands.  A command whose arguments are scalars and whose result
   is unit has a noalloc external for a stub: it may neither raise nor
   allocate, and it ends in a tail call of the GL function through the
   table (where C programs jump through a PLT entry), so that the only
   taken branch OCaml adds is the wrapper's test (bench/gl_calls.ml: the
   cost follows the taken branches of the loop closely).  When the
   call cannot be made (no context current, or a function the context
   lacks) the stub sets kanv_gl_fault and the status cell and returns; the
   debug callback sets the status cell too when it queues a message.  The
   OCaml wrapper reads the cell after each call and, when it is not 0, asks
   kanv_gl_failed to raise or to hand over the messages.  The cell is an
   OCaml int ref outside the heap, so that the read is two loads and a
   compare with no call.  Every other stub is an ordinary external and
   raises itself.

   The check.  kanv_gl_key() is one load (or call) that tells which
   context, or with glvnd which vendor's dispatch, is current on this
   thread; kanv_gl_trusted is the key the table was last checked for, or
   its own address when it must be checked again (Kanv_gl.context_changed
   and contexts_renewed reset it).  A call whose key is the trusted one
   goes ahead with no other test; any other goes to the slow check, which
   asks the platform whether a context is current at all.  So a context
   released behind Kanv_gl's back (the key becomes glvnd's no-op dispatch,
   or NULL) still raises.

   Function table.  kanv_gl_commands (generated, sorted by name) says for
   each command the version that brings it, the version whose core profile
   removes it, whether it is linked directly (GL 1.0 and 1.1) and the
   extensions that provide it too.  kanv_gl_fns holds the pointers (the
   linked ones from the start, so that the stubs jump through the table and
   not through a PLT entry) and kanv_gl_states whether each one was found
   available in the context the table was filled for. */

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

enum {
    KANV_GL_OK = 0,
    KANV_GL_NO_CONTEXT = 1,
    KANV_GL_UNAVAILABLE = 2
};

/* kanv_gl_states: nothing decided yet, or the decision for the table's
   context. */
enum {
    KANV_GL_UNKNOWN = 0,
    KANV_GL_AVAILABLE = 1,
    KANV_GL_MISSING = 2
};

struct kanv_gl_command {
    const char* name;       /* "glBufferData" */
    unsigned short version; /* 0x0105 for 1.5; 0 when only extensions bring it */
    unsigned short removed; /* the core profile that removes it (0x0302), or 0 */
    unsigned char linked;   /* GL 1.0 or 1.1: linked directly, never looked up */
    const char* extensions; /* space-separated extensions that provide it, or NULL */
};

/* The loader's globals are the library's own: hidden, the stubs reach
   them in one instruction rather than through the GOT. */
#if defined(__GNUC__) && !defined(_WIN32)
#define KANV_GL_INTERNAL __attribute__((visibility("hidden")))
#else
#define KANV_GL_INTERNAL
#endif

KANV_GL_INTERNAL extern const struct kanv_gl_command kanv_gl_commands[];
KANV_GL_INTERNAL extern const int kanv_gl_command_count;
KANV_GL_INTERNAL extern void* kanv_gl_fns[];
KANV_GL_INTERNAL extern unsigned char kanv_gl_states[];

/* The status cell: an int ref for OCaml (Kanv_gl's status), 1 when a
   scalar call failed or debug messages wait.  Element 0 is the header of
   an out-of-heap block, which the GC leaves alone. */
KANV_GL_INTERNAL extern value kanv_gl_status[2];
#define KANV_GL_STATUS_CELL (kanv_gl_status[1])
/* Why the last scalar call was not made: KANV_GL_NO_CONTEXT or
   KANV_GL_UNAVAILABLE, or KANV_GL_OK. */
KANV_GL_INTERNAL extern int kanv_gl_fault;

KANV_GL_INTERNAL extern void* kanv_gl_trusted;

#ifdef _WIN32
static inline void* kanv_gl_key(void) { return (void*)wglGetCurrentContext(); }
#elif defined(KANV_GL_GLVND)
/* libGLdispatch's per-thread dispatch slot, which it exports for the
   vendor libraries: the current vendor's table while a context is
   current, its no-op table otherwise.  glXGetCurrentContext would tell
   more, but glvnd makes a getpid system call in it on every call (its
   fork check): 450 ns here, a hundred times the cheapest GL call. */
extern __thread void* _glapi_tls_Current[] __attribute__((tls_model("initial-exec")));
static inline void* kanv_gl_key(void) { return _glapi_tls_Current[0]; }
#else
#include <GL/glx.h>
static inline void* kanv_gl_key(void) { return (void*)glXGetCurrentContext(); }
#endif

/* The fast stubs start a cache line each (about 55 bytes, they then fit
   in one): placed anywhere, the benchmark's ratio moved by up to 0.1 from
   one build to the next.  Their slow halves go out of the way. */
#if defined(__GNUC__)
#define KANV_GL_UNLIKELY(c) __builtin_expect(!!(c), 0)
#define KANV_GL_COLD __attribute__((cold, noinline))
#define KANV_GL_HOT __attribute__((aligned(64)))
#else
#define KANV_GL_UNLIKELY(c) (c)
#define KANV_GL_COLD
#define KANV_GL_HOT
#endif

/* The slow check: KANV_GL_OK when command |index| may be called now, or
   why not.  It makes the current context the table's (emptying the table
   when it is another context, or after a renewal), decides the command,
   and trusts the key again. */
intnat kanv_gl_check(int index);

/* The slow check of the fast stubs: 1 when the call may go ahead; 0 after
   setting kanv_gl_fault and the status cell. */
int kanv_gl_admit(int index);

/* The whole check, inline: the trusted key and, for a command that is
   looked up, its state; the slow check otherwise. */
static inline intnat kanv_gl_enter(int index)
{
    if (kanv_gl_key() == kanv_gl_trusted &&
        (kanv_gl_commands[index].linked || kanv_gl_states[index] == KANV_GL_AVAILABLE))
        return KANV_GL_OK;
    return kanv_gl_check(index);
}

/* The fast stubs' test, before their tail call: whether the call may go
   ahead without the slow check. */
#define KANV_GL_TRUSTED_LINKED(index) ((void)(index), kanv_gl_key() == kanv_gl_trusted)
#define KANV_GL_TRUSTED(index) (kanv_gl_key() == kanv_gl_trusted && kanv_gl_states[index] == KANV_GL_AVAILABLE)

/* For the ordinary stubs: raise Kanv_gl.No_context or Kanv_gl.Unavailable. */
void kanv_gl_need(int index);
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
