/* kanv_gl_load.c -- the loader of Kanv_gl.Gl and what its generated stubs
   share: whether a context is current, which functions it has, the checks
   of pointer and string arguments, and the debug callback's messages. */

#include "kanv_gl_load.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef _WIN32
#include <GL/glx.h>
#endif

/* Its own address: never a context's handle nor a dispatch table, and not
   NULL, which is the key of no context on Windows and GLX without glvnd. */
void* kanv_gl_trusted = &kanv_gl_trusted;
value kanv_gl_status[2] = {Caml_out_of_heap_header(1, 0), Val_int(0)};
int kanv_gl_fault;

/* Whether the debug callback has queued messages for OCaml; it may run on
   a driver thread. */
static atomic_int kanv_gl_pending;

/* Set by contexts_renewed: the next check empties the table whatever the
   current context's handle, since a new context may have the handle of a
   deleted one. */
static int kanv_gl_renewed = 1;

/* What the table's context offers, read at its first use. */
static struct {
    int known;         /* the fields below were read */
    unsigned version;  /* 0x0405 for 4.5 */
    int core;          /* a core-profile context */
    char** extensions; /* sorted; NULL until a command needs them */
    int extension_count;
} kanv_gl_caps;

/* The status cell for OCaml: 1 while a fault or messages wait.  Written
   with the queue's lock held (or by the OCaml thread in a failed call);
   the store is atomic because the OCaml side reads it without the lock. */
static void kanv_gl_set_status(int raised)
{
#if defined(__GNUC__)
    __atomic_store_n(&KANV_GL_STATUS_CELL, Val_int(raised), __ATOMIC_RELAXED);
#else
    KANV_GL_STATUS_CELL = Val_int(raised);
#endif
}

#ifdef _WIN32
static HGLRC kanv_gl_table_context;

static void* kanv_gl_current_context(void) { return wglGetCurrentContext(); }

/* wglGetProcAddress answers 1, 2, 3 or -1 for some names it has no
   function for. */
static void* kanv_gl_proc_address(const char* name)
{
    void* p = (void*)wglGetProcAddress(name);
    intptr_t word = (intptr_t)p;
    if (word == 0 || word == 1 || word == 2 || word == 3 || word == -1) return NULL;
    return p;
}
#else
static GLXContext kanv_gl_table_context;

static void* kanv_gl_current_context(void) { return glXGetCurrentContext(); }

static void* kanv_gl_proc_address(const char* name) { return (void*)glXGetProcAddressARB((const GLubyte*)name); }
#endif

/* The key seen while no context was current (glvnd's no-op dispatch): it
   is never trusted, even if a broken make-current left it in place while
   GLX reports a context.  Learnt at load, when no program has made a
   context current yet, and by every slow check that finds none. */
static void* kanv_gl_no_context_key;
static int kanv_gl_no_context_key_known;

#if defined(__GNUC__) && !defined(_WIN32)
__attribute__((constructor)) static void kanv_gl_learn_no_context_key(void)
{
    if (kanv_gl_current_context() == NULL) {
        kanv_gl_no_context_key = kanv_gl_key();
        kanv_gl_no_context_key_known = 1;
    }
}
#endif

static void kanv_gl_forget_extensions(void)
{
    for (int i = 0; i < kanv_gl_caps.extension_count; ++i) free(kanv_gl_caps.extensions[i]);
    free(kanv_gl_caps.extensions);
    kanv_gl_caps.extensions = NULL;
    kanv_gl_caps.extension_count = 0;
}

/* Makes |current| the table's context: empties the table when it was
   filled for another context, or after a renewal.  Linked functions keep
   their pointers. */
static void kanv_gl_take_context(void* current)
{
    if (kanv_gl_renewed || current != (void*)kanv_gl_table_context) {
        memset(kanv_gl_states, KANV_GL_UNKNOWN, (size_t)kanv_gl_command_count);
#ifdef _WIN32
        for (int i = 0; i < kanv_gl_command_count; ++i)
            if (!kanv_gl_commands[i].linked) kanv_gl_fns[i] = NULL;
#endif
        kanv_gl_forget_extensions();
        kanv_gl_caps.known = 0;
        kanv_gl_table_context = current;
        kanv_gl_renewed = 0;
    }
}

static void kanv_gl_read_caps(void)
{
    const char* version = (const char*)glGetString(GL_VERSION);
    int major = 0, minor = 0;
    if (version != NULL) sscanf(version, "%d.%d", &major, &minor);
    kanv_gl_caps.version = (unsigned)(major << 8 | minor);
    kanv_gl_caps.core = 0;
    if (kanv_gl_caps.version >= 0x0302) {
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        kanv_gl_caps.core = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    }
    kanv_gl_caps.known = 1;
}

static int kanv_gl_compare_names(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

/* The context's extensions, one string each: glGetStringi from 3.0 on
   (the core profile has no single string), the single string before. */
static void kanv_gl_read_extensions(void)
{
    kanv_gl_forget_extensions();
    typedef const GLubyte*(APIENTRY * get_stringi_fn)(GLenum, GLuint);
    get_stringi_fn get_stringi =
        kanv_gl_caps.version >= 0x0300 ? (get_stringi_fn)kanv_gl_proc_address("glGetStringi") : NULL;
    if (get_stringi != NULL) {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        kanv_gl_caps.extensions = calloc((size_t)(count > 0 ? count : 1), sizeof(char*));
        if (kanv_gl_caps.extensions == NULL) return;
        for (GLint i = 0; i < count; ++i) {
            const char* name = (const char*)get_stringi(GL_EXTENSIONS, (GLuint)i);
            if (name != NULL && (kanv_gl_caps.extensions[kanv_gl_caps.extension_count] = strdup(name)) != NULL)
                ++kanv_gl_caps.extension_count;
        }
    } else {
        const char* all = (const char*)glGetString(GL_EXTENSIONS);
        if (all == NULL) return;
        size_t words = 1;
        for (const char* p = all; *p; ++p) words += *p == ' ';
        kanv_gl_caps.extensions = calloc(words, sizeof(char*));
        if (kanv_gl_caps.extensions == NULL) return;
        for (const char* p = all; *p;) {
            while (*p == ' ') ++p;
            const char* end = p;
            while (*end && *end != ' ') ++end;
            if (end > p) {
                char* name = malloc((size_t)(end - p) + 1);
                if (name == NULL) break;
                memcpy(name, p, (size_t)(end - p));
                name[end - p] = '\0';
                kanv_gl_caps.extensions[kanv_gl_caps.extension_count++] = name;
            }
            p = end;
        }
    }
    qsort(kanv_gl_caps.extensions, (size_t)kanv_gl_caps.extension_count, sizeof(char*), kanv_gl_compare_names);
}

static int kanv_gl_has_extension(const char* name, size_t length)
{
    int low = 0, high = kanv_gl_caps.extension_count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        const char* e = kanv_gl_caps.extensions[mid];
        int order = strncmp(e, name, length);
        if (order == 0 && e[length] != '\0') order = 1;
        if (order == 0) return 1;
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

/* Whether the table's context has command |index|: its version brings it,
   or one of its extensions does, and the core profile did not remove it. */
static int kanv_gl_context_has(int index)
{
    const struct kanv_gl_command* c = &kanv_gl_commands[index];
    if (!kanv_gl_caps.known) kanv_gl_read_caps();
    if (kanv_gl_caps.core && c->removed != 0 && kanv_gl_caps.version >= c->removed) return 0;
    if (c->linked) return 1;
    if (c->version != 0 && kanv_gl_caps.version >= c->version) return 1;
    if (c->extensions == NULL) return 0;
    if (kanv_gl_caps.extensions == NULL) kanv_gl_read_extensions();
    for (const char* p = c->extensions; *p;) {
        const char* end = strchr(p, ' ');
        size_t length = end != NULL ? (size_t)(end - p) : strlen(p);
        if (kanv_gl_has_extension(p, length)) return 1;
        p += length;
        while (*p == ' ') ++p;
    }
    return 0;
}

/* Decides command |index| for the table's context, once: the pointer is
   looked up only for a command the context has. */
intnat kanv_gl_resolve(int index)
{
    if (kanv_gl_states[index] == KANV_GL_MISSING) return KANV_GL_UNAVAILABLE;
    int has = kanv_gl_context_has(index);
    if (has && kanv_gl_fns[index] == NULL) kanv_gl_fns[index] = kanv_gl_proc_address(kanv_gl_commands[index].name);
    has = has && kanv_gl_fns[index] != NULL;
    kanv_gl_states[index] = has ? KANV_GL_AVAILABLE : KANV_GL_MISSING;
    return has ? KANV_GL_OK : KANV_GL_UNAVAILABLE;
}

static void kanv_gl_raise(const char* exception_name, const char* gl_name)
{
    const value* exn = caml_named_value(exception_name);
    if (exn == NULL) caml_failwith(gl_name);
    caml_raise_with_string(*exn, gl_name);
}

void kanv_gl_need(int index)
{
    intnat status = kanv_gl_enter(index);
    if (status == KANV_GL_NO_CONTEXT) kanv_gl_raise("Kanv_gl.No_context", kanv_gl_commands[index].name);
    if (status == KANV_GL_UNAVAILABLE) kanv_gl_raise("Kanv_gl.Unavailable", kanv_gl_commands[index].name);
}

/* The platform is asked whether a context is current (under glvnd
   glXGetCurrentContext makes a system call: this is the slow part). */
intnat kanv_gl_check(int index)
{
    void* current = kanv_gl_current_context();
    void* key = kanv_gl_key();
    if (current == NULL) {
        kanv_gl_no_context_key = key;
        kanv_gl_no_context_key_known = 1;
        return KANV_GL_NO_CONTEXT;
    }
    kanv_gl_take_context(current);
    if (!kanv_gl_no_context_key_known || key != kanv_gl_no_context_key) kanv_gl_trusted = key;
    if (kanv_gl_commands[index].linked || kanv_gl_states[index] == KANV_GL_AVAILABLE) return KANV_GL_OK;
    return kanv_gl_resolve(index);
}

int kanv_gl_admit(int index)
{
    intnat status = kanv_gl_check(index);
    if (status == KANV_GL_OK) return 1;
    kanv_gl_fault = (int)status;
    kanv_gl_set_status(1);
    return 0;
}

static int kanv_gl_find(const char* name)
{
    int low = 0, high = kanv_gl_command_count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int order = strcmp(kanv_gl_commands[mid].name, name);
        if (order == 0) return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

/* Kanv_gl.is_available: false for a name Gl does not bind and when no
   context is current. */
value kanv_gl_is_available(value name)
{
    int index = kanv_gl_find(String_val(name));
    if (index < 0 || !caml_string_is_c_safe(name)) return Val_false;
    return Val_bool(kanv_gl_enter(index) == KANV_GL_OK);
}

/* The next call checks the context again. */
value kanv_gl_context_changed(value unit)
{
    (void)unit;
    kanv_gl_trusted = &kanv_gl_trusted;
    return Val_unit;
}

value kanv_gl_contexts_renewed(value unit)
{
    (void)unit;
    kanv_gl_renewed = 1;
    kanv_gl_trusted = &kanv_gl_trusted;
    return Val_unit;
}

/* Kanv_gl.status_cell: the cell the scalar wrappers read. */
value kanv_gl_status_cell(value unit)
{
    (void)unit;
    return (value)&kanv_gl_status[1];
}

/* The debug callback.  GL calls it inside the GL call that caused the
   message, where OCaml code may not run (a noalloc external has not told
   the runtime where it is): the message is queued, and handed to the
   closure once the call has returned. */

#define KANV_GL_QUEUE_SIZE 256

struct kanv_gl_message {
    GLenum source, type, severity;
    GLuint id;
    char* text; /* malloc'ed */
};

static struct {
    atomic_flag lock; /* GL may call from a driver thread without GL_DEBUG_OUTPUT_SYNCHRONOUS */
    struct kanv_gl_message messages[KANV_GL_QUEUE_SIZE];
    int count;
} kanv_gl_queue = {ATOMIC_FLAG_INIT, {{0}}, 0};

static value kanv_gl_debug_closure = Val_unit; /* a generational root once set */

static void kanv_gl_lock(void)
{
    while (atomic_flag_test_and_set_explicit(&kanv_gl_queue.lock, memory_order_acquire)) {
    }
}
static void kanv_gl_unlock(void) { atomic_flag_clear_explicit(&kanv_gl_queue.lock, memory_order_release); }

/* Past KANV_GL_QUEUE_SIZE waiting messages the newer ones are dropped. */
static void APIENTRY kanv_gl_on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                              const GLchar* message, const void* user)
{
    (void)user;
    size_t n = length >= 0 ? (size_t)length : strlen(message);
    char* text = malloc(n + 1);
    if (text == NULL) return;
    memcpy(text, message, n);
    text[n] = '\0';
    kanv_gl_lock();
    if (kanv_gl_queue.count < KANV_GL_QUEUE_SIZE) {
        struct kanv_gl_message* m = &kanv_gl_queue.messages[kanv_gl_queue.count++];
        m->source = source;
        m->type = type;
        m->id = id;
        m->severity = severity;
        m->text = text;
        text = NULL;
        atomic_store_explicit(&kanv_gl_pending, 1, memory_order_relaxed);
        kanv_gl_set_status(1);
    }
    kanv_gl_unlock();
    free(text);
}

/* Keeps the closure alive as long as it may be called. */
GLDEBUGPROC kanv_gl_debug_callback(value closure)
{
    if (kanv_gl_debug_closure == Val_unit) {
        kanv_gl_debug_closure = closure;
        caml_register_generational_global_root(&kanv_gl_debug_closure);
    } else {
        caml_modify_generational_global_root(&kanv_gl_debug_closure, closure);
    }
    return kanv_gl_on_debug_message;
}

/* Calls the closure with each waiting message, in order; the first
   exception a call raised is raised again after the last. */
void kanv_gl_after_call(void)
{
    if (!atomic_load_explicit(&kanv_gl_pending, memory_order_relaxed)) return;
    CAMLparam0();
    CAMLlocal3(text, result, raised);
    CAMLlocalN(args, 5);
    raised = Val_unit;
    int first_raised = 1;
    for (;;) {
        struct kanv_gl_message m;
        kanv_gl_lock();
        if (kanv_gl_queue.count == 0) {
            atomic_store_explicit(&kanv_gl_pending, 0, memory_order_relaxed);
            kanv_gl_set_status(kanv_gl_fault != KANV_GL_OK);
            kanv_gl_unlock();
            break;
        }
        m = kanv_gl_queue.messages[0];
        memmove(&kanv_gl_queue.messages[0], &kanv_gl_queue.messages[1],
                (size_t)(kanv_gl_queue.count - 1) * sizeof(struct kanv_gl_message));
        --kanv_gl_queue.count;
        kanv_gl_unlock();
        text = caml_copy_string(m.text);
        free(m.text);
        if (kanv_gl_debug_closure == Val_unit) continue;
        args[0] = Val_long(m.source);
        args[1] = Val_long(m.type);
        args[2] = Val_long(m.id);
        args[3] = Val_long(m.severity);
        args[4] = text;
        result = caml_callbackN_exn(kanv_gl_debug_closure, 5, args);
        if (Is_exception_result(result) && first_raised) {
            raised = Extract_exception(result);
            first_raised = 0;
        }
    }
    if (!first_raised) caml_raise(raised);
    CAMLreturn0;
}

/* Kanv_gl's "failed", when a scalar wrapper found the status cell set:
   raises why the call of |name| was not made, or hands over the messages
   that wait.  Messages queued before a failed call wait for the next
   call. */
value kanv_gl_failed(value name)
{
    int fault = kanv_gl_fault;
    if (fault != KANV_GL_OK) {
        kanv_gl_lock();
        kanv_gl_fault = KANV_GL_OK;
        kanv_gl_set_status(atomic_load_explicit(&kanv_gl_pending, memory_order_relaxed) != 0);
        kanv_gl_unlock();
        const value* exn = caml_named_value(fault == KANV_GL_NO_CONTEXT ? "Kanv_gl.No_context" : "Kanv_gl.Unavailable");
        if (exn == NULL) caml_failwith(String_val(name));
        caml_raise_with_arg(*exn, name);
    }
    kanv_gl_after_call();
    return Val_unit;
}

/* Arguments */

static void kanv_gl_invalid(const char* format, ...) __attribute__((format(printf, 1, 2), noreturn));
#include <stdarg.h>
static void kanv_gl_invalid(const char* format, ...)
{
    char message[256];
    va_list list;
    va_start(list, format);
    vsnprintf(message, sizeof message, format, list);
    va_end(list);
    caml_invalid_argument(message);
}

/* The bigarray of an argument, or of Some argument; NULL for None. */
static value kanv_gl_bigarray(value array, int optional)
{
    if (!optional) return array;
    return Is_block(array) ? Field(array, 0) : Val_unit;
}

void* kanv_gl_array_data(value array, int optional)
{
    value a = kanv_gl_bigarray(array, optional);
    return a == Val_unit ? NULL : Caml_ba_data_val(a);
}

void kanv_gl_check_elements(const char* what, value array, intnat needed, const char* param, int optional)
{
    if (needed < 0) kanv_gl_invalid("%s: a negative size (%ld) for %s", what, (long)needed, param);
    value a = kanv_gl_bigarray(array, optional);
    if (a == Val_unit) return;
    intnat have = Caml_ba_array_val(a)->dim[0];
    if (have < needed)
        kanv_gl_invalid("%s: %s has %ld elements, %ld are needed", what, param, (long)have, (long)needed);
}

void kanv_gl_check_bytes(const char* what, value array, intnat needed, const char* param, int optional)
{
    if (needed < 0) kanv_gl_invalid("%s: a negative size (%ld) for %s", what, (long)needed, param);
    value a = kanv_gl_bigarray(array, optional);
    if (a == Val_unit) return;
    intnat have = (intnat)caml_ba_byte_size(Caml_ba_array_val(a));
    if (have < needed) kanv_gl_invalid("%s: %s has %ld bytes, %ld are needed", what, param, (long)have, (long)needed);
}

static value kanv_gl_hash_offset, kanv_gl_hash_data;

static int kanv_gl_is_offset(value pointer)
{
    if (kanv_gl_hash_offset == 0) {
        kanv_gl_hash_offset = caml_hash_variant("Offset");
        kanv_gl_hash_data = caml_hash_variant("Data");
    }
    return Field(pointer, 0) == kanv_gl_hash_offset;
}

/* `Offset n needs a buffer bound to the target (GL would otherwise read
   client memory at address n); `Data needs none (GL would take the
   array's address for an offset). */
void* kanv_gl_offset_or_data(const char* what, value pointer, GLenum binding)
{
    GLint bound = 0;
    glGetIntegerv(binding, &bound);
    if (kanv_gl_is_offset(pointer)) {
        intnat offset = Long_val(Field(pointer, 1));
        if (offset < 0) kanv_gl_invalid("%s: a negative offset (%ld)", what, (long)offset);
        if (bound == 0) kanv_gl_invalid("%s: `Offset with no buffer bound to the target it reads or writes", what);
        return (void*)(uintptr_t)offset;
    }
    if (bound != 0) kanv_gl_invalid("%s: `Data while a buffer is bound to the target it reads or writes", what);
    return Caml_ba_data_val(Field(pointer, 1));
}

void kanv_gl_check_data_bytes(const char* what, value pointer, intnat needed, const char* param)
{
    if (needed < 0) kanv_gl_invalid("%s: a negative size (%ld) for %s", what, (long)needed, param);
    if (!kanv_gl_is_offset(pointer)) kanv_gl_check_bytes(what, Field(pointer, 1), needed, param, 0);
}

/* Offsets into the element buffer, which must be bound. */
void* kanv_gl_offsets(const char* what, value offsets)
{
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    if (bound == 0) kanv_gl_invalid("%s: offsets with no element array buffer bound", what);
    return Caml_ba_data_val(offsets);
}

const GLchar* kanv_gl_name(const char* what, value name, int optional)
{
    if (optional) {
        if (!Is_block(name)) return NULL;
        name = Field(name, 0);
    }
    if (!caml_string_is_c_safe(name)) kanv_gl_invalid("%s: a NUL in the string", what);
    return String_val(name);
}

void kanv_gl_check_name_length(const char* what, value name, intnat length)
{
    if (Is_long(name)) return; /* None */
    if (Tag_val(name) != String_tag) name = Field(name, 0);
    if (length > (intnat)caml_string_length(name))
        kanv_gl_invalid("%s: a length of %ld for a string of %ld bytes", what, (long)length,
                        (long)caml_string_length(name));
}

/* The strings of a list as a NULL-terminated C array that points into the
   OCaml strings: nothing runs between here and the GL call that could
   move them. */
const GLchar** kanv_gl_string_array(const char* what, value list, GLsizei* count)
{
    intnat n = 0;
    for (value l = list; Is_block(l); l = Field(l, 1)) {
        if (!caml_string_is_c_safe(Field(l, 0))) kanv_gl_invalid("%s: a NUL in a string", what);
        ++n;
    }
    const GLchar** strings = malloc((size_t)(n + 1) * sizeof(GLchar*));
    if (strings == NULL) caml_raise_out_of_memory();
    intnat i = 0;
    for (value l = list; Is_block(l); l = Field(l, 1)) strings[i++] = String_val(Field(l, 0));
    strings[n] = NULL;
    *count = (GLsizei)n;
    return strings;
}

void kanv_gl_free_string_array(const GLchar* const* strings) { free((void*)strings); }

value kanv_gl_string_option(const GLubyte* text)
{
    CAMLparam0();
    CAMLlocal2(s, some);
    if (text == NULL) CAMLreturn(Val_int(0));
    s = caml_copy_string((const char*)text);
    some = caml_alloc_small(1, 0);
    Field(some, 0) = s;
    CAMLreturn(some);
}

/* Mapped buffers: a bigarray over GL's memory, valid until the buffer is
   unmapped. */

/* The size of an element of each Bigarray.kind, in the order of enum
   caml_ba_kind (the runtime's own table is not public). */
static intnat kanv_gl_kind_size(value kind)
{
    static const unsigned char sizes[] = {4, 8, 1, 1, 2, 2, 4, 8, sizeof(value), sizeof(value), 8, 16, 1};
    int k = Int_val(kind);
    return k >= 0 && k < (int)sizeof sizes ? sizes[k] : 1;
}

intnat kanv_gl_map_elements(const char* what, intnat bytes, value kind)
{
    if (bytes < 0) kanv_gl_invalid("%s: a negative length (%ld)", what, (long)bytes);
    return bytes / kanv_gl_kind_size(kind);
}

/* map_buffer's element count, at most the buffer's size. */
intnat kanv_gl_map_whole(const char* what, int named, GLuint target_or_buffer, intnat elements, value kind)
{
    if (elements < 0) kanv_gl_invalid("%s: a negative length (%ld)", what, (long)elements);
    GLint64 size = 0;
    if (named) {
        typedef void(APIENTRY * get_fn)(GLuint, GLenum, GLint64*);
        get_fn get = (get_fn)kanv_gl_proc_address("glGetNamedBufferParameteri64v");
        if (get != NULL) get(target_or_buffer, GL_BUFFER_SIZE, &size);
    } else {
        typedef void(APIENTRY * get_fn)(GLenum, GLenum, GLint*);
        get_fn get = (get_fn)kanv_gl_proc_address("glGetBufferParameteriv");
        GLint s = 0;
        if (get != NULL) get((GLenum)target_or_buffer, GL_BUFFER_SIZE, &s);
        size = s;
    }
    if (elements > size / kanv_gl_kind_size(kind))
        kanv_gl_invalid("%s: %ld elements of %ld bytes in a buffer of %ld bytes", what, (long)elements,
                        (long)kanv_gl_kind_size(kind), (long)size);
    return elements;
}

/* NULL (a GL error) gives an empty bigarray: get_error tells why. */
value kanv_gl_mapped(value kind, void* data, intnat elements)
{
    static char nothing;
    if (data == NULL) {
        data = &nothing;
        elements = 0;
    }
    return caml_ba_alloc_dims(Int_val(kind) | CAML_BA_C_LAYOUT, 1, data, elements);
}
