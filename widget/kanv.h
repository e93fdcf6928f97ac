// kanv.h -- the public interface of the Kanv widget: the record, the
// callback types, the constants and the operations every part of the
// library offers.  A program that uses the library includes this header
// alone and links libkanv.a (or, on Windows, kanv.dll's import library).
// It is C99 and C++: the operations have C linkage, and it needs only
// Tcl's and Tk's public headers (and <windows.h> on Windows).
//
// A "kanv" widget is a Tk window of class "Kanv" whose native child window
// carries an OpenGL context.  Application code sees the record only through
// a pointer: callbacks receive it, and the Kanv_ operations read or change
// single fields.  Everything runs on the thread of the Tcl event loop.

#ifndef KANV_WIDGET_KANV_H
#define KANV_WIDGET_KANV_H

#if defined(_WIN32)
#include <windows.h>
#endif

#include <tcl.h>
#include <tk.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Kanv Kanv;

// The native handles a record holds: Win32's on Windows; elsewhere handles
// of the library's platform layer, opaque to applications, under the same
// names.
#if defined(_WIN32)
typedef HWND Kanv_HWND;
typedef HDC Kanv_HDC;
typedef HGLRC Kanv_HGLRC;
#else
typedef struct HWND__* Kanv_HWND;
typedef struct HDC__* Kanv_HDC;
typedef struct HGLRC__* Kanv_HGLRC;
#endif

// A widget callback: takes the record, returns nothing.  A null slot means
// no callback.
typedef void (*Kanv_Callback)(Kanv* kanv);
// A user-defined widget subcommand: the record and the words of the whole
// widget command (0: path name, 1: subcommand); returns a Tcl result code.
typedef int (*Kanv_CmdProc)(Kanv* kanv, int argc, const char* argv[]);

enum {
    KANV_LAYER_MAIN = 1,
    KANV_LAYER_OVERLAY = 2
};

enum {
    KANV_FONT_FIXED = 0,
    KANV_FONT_8X13 = 1,
    KANV_FONT_9X15 = 2,
    KANV_FONT_TIMES_10 = 3,
    KANV_FONT_TIMES_24 = 4,
    KANV_FONT_HELVETICA_10 = 5,
    KANV_FONT_HELVETICA_12 = 6,
    KANV_FONT_HELVETICA_18 = 7
};

// The widget record.  The fields up to map_size keep this order and these
// types: it is the layout that application code and the OCaml stubs built
// against the library read at fixed offsets, and the option table writes
// through the same offsets.  Flags are 32-bit 0/1 as Tk's boolean options
// write them, the two pending fields single bytes.  This implementation's
// own state comes after the fixed fields.
struct Kanv {
    Kanv* next;                   // next record in kanv_widget_list
    Kanv_HDC hdc;                 // device context of the native window; released by its WM_DESTROY
    Kanv_HGLRC hglrc;             // the OpenGL context; deleted by the native window's WM_DESTROY
    int ci_colormap_size;         // colour-index mode: indices usable, 2^colour bits capped at 4096
    Display* display;             // the Tk display; release frees the options with it
    Tk_Window tkwin;              // the Tk window; null once the widget is dying
    Tcl_Interp* interp;           // the interpreter the widget was created in
    Tcl_Command widget_cmd;       // token of the path command
    Tk_Cursor cursor;             // -cursor (owned by Tk's option code)
    int width;                    // the native window's width in pixels, as GL draws to it (-width: requested_width)
    int height;                   // the native window's height in pixels (-height: requested_height)
    int time;                     // -time: timer period in milliseconds, 0 to INT_MAX (0: see kanv_arm_timer)
    Tcl_TimerToken timer_token;   // the armed timer, if any
    int rgba_flag;                // -rgba: 1 RGBA, 0 colour-index
    int red_size;                 // -redsize
    int green_size;               // -greensize
    int blue_size;                // -bluesize
    int double_flag;              // -double
    int depth_flag;               // -depth
    int depth_size;               // -depthsize
    int accum_flag;               // -accum
    int accum_red_size;           // -accumredsize
    int accum_green_size;         // -accumgreensize
    int accum_blue_size;          // -accumbluesize
    int accum_alpha_size;         // -accumalphasize
    int alpha_flag;               // -alpha
    int alpha_size;               // -alphasize
    int stencil_flag;             // -stencil
    int stencil_size;             // -stencilsize
    int private_cmap_flag;        // -privatecmap
    int overlay_flag;             // -overlay; realization clears it (no overlay can be made)
    int stereo_flag;              // -stereo
    int aux_buffers;              // -auxbuffers
    int indirect_flag;            // -indirect; stored only
    char* share_list;             // -sharelist (owned by Tk's option code): the widget whose objects are shared
    char* share_context;          // -sharecontext (owned by Tk's option code): the same, taken first
    char* ident;                  // -ident (owned by Tk's option code)
    void* user_data;              // the application's, never interpreted
    unsigned char redisplay_pending;  // an idle redraw is scheduled
    Kanv_Callback create_proc;    // called once after a successful creation
    Kanv_Callback display_proc;   // draws the widget
    Kanv_Callback reshape_proc;   // reacts to a size change
    Kanv_Callback destroy_proc;   // called when the record is released
    Kanv_Callback timer_proc;     // called every `time` ms (armed at creation only)
    Kanv_HGLRC overlay_hglrc;     // overlay context: never set on this platform
    Window overlay_window;        // overlay window: never set on this platform
    Kanv_Callback overlay_display_proc;  // draws the overlay
    unsigned char overlay_redisplay_pending;  // an idle overlay redraw is scheduled
    int overlay_transparent_pixel;  // never set on this platform
    int overlay_is_mapped;        // only ever cleared
    float* red_map;               // colour-index mode: red of each index, 0..1 (owned by the record)
    float* green_map;             // green of each index
    float* blue_map;              // blue of each index
    int map_size;                 // entries in each float map

    // Runtime state of this implementation, after the fixed fields.
    Kanv_HWND hwnd;               // the native window that owns hdc and hglrc; null once released
    int context_ready;            // hdc and hglrc are live and belong to hwnd: make-current may use them
    int attached;                 // hwnd is the X window of tkwin (handed to Tk)
    int context_fresh;            // hglrc holds none of the application's lists and textures yet
    int realizations;             // realizations tried: 0 until the first, at creation
    Colormap own_colormap;        // the colormap (and palette) made for this widget, freed with it; None if none
    int requested_width;          // -width: the width asked of the geometry manager, in pixels
    int requested_height;         // -height: the height asked of it
    int timer_stopped;            // Kanv_StopTimer: the timer is not re-armed until Kanv_StartTimer
    int timer_after_redraw;       // a -time 0 tick waits for the redraw it posted before it is re-armed
    int refusals_reported;        // KanvRefusal bits: the platform refusals already reported for this widget

    // The context options after the 28 (written by the option table).  A
    // widget whose options leave them at their defaults is realized as the
    // 28 alone say: the classic descriptor and context.
    int samples;                  // -samples: at least this many samples per pixel; 0 none
    int srgb_flag;                // -srgb: an sRGB-capable framebuffer
    int gl_major;                 // -glversion major; 0 when none was asked for
    int gl_minor;                 // -glversion minor (the field after gl_major)
    int profile;                  // -profile: a kwin::ContextProfile
    int debug_flag;               // -debug: a debug context
    int forward_compat_flag;      // -forwardcompat: a forward-compatible context
    int swap_interval;            // -swapinterval; -1 when none was asked for
    int context_generation;       // contexts made so far: changes with every new context
    int share_changed;            // -sharelist or -sharecontext changed since the last realization
    int share_group;              // hglrc's share group (contexts sharing display lists); 0 while there is none
};

// ---------------------------------------------------------------------------
// Package (widget/kanv_create.cpp)

// Provides the package "Kanv" 1.5 and the command "kanv" in |interp|, which
// must run Tk 8.6.8 or later, and starts that interpreter's table of
// user-defined subcommands afresh.  Each interpreter with the package keeps
// its own table (it goes with the interpreter); the others are not touched.
// TCL_ERROR, with the reason as the interpreter result, for a Tk it cannot
// work with.
int Kanv_Init(Tcl_Interp* interp);
// Refuses: the widget is not for safe interpreters (TCL_ERROR, with a message).
int Kanv_SafeInit(Tcl_Interp* interp);

// ---------------------------------------------------------------------------
// Messages (widget/kanv_boundary.cpp)
//
// Library code that has no interpreter result to fill (the overlay warning
// of realization, the refusals of the colour operations) reports through one
// reporter.  The default writes the message to Tcl's standard error channel
// and lets the reporting code go on; a binding installs its own when it
// initialises (the OCaml binding: its printer, or Failure).

// How a report reaches the reporter, its second argument.
enum {
    // From the library's own work, which Tcl or Tk is running: the reporter
    // must return.  A nonzero result makes that work fail through its
    // ordinary path (realization: a Tcl error whose message is the report's
    // text without its newline).
    KANV_REPORT_IN_WORK = 0,
    // Straight from a Kanv_ operation the application called, which holds
    // nothing at that point and refuses afterwards: the reporter may also
    // leave without returning (longjmp, an OCaml exception).
    KANV_REPORT_FROM_CALL = 1
};

// A reporter: the message (a complete text, trailing newline included) and
// how it came; returns 0 to let the reporting code go on.
typedef int (*Kanv_ErrorReporter)(const char* message, int how);

// Installs |reporter| (null: the default) and returns the one it replaces.
Kanv_ErrorReporter Kanv_SetErrorReporter(Kanv_ErrorReporter reporter);

// ---------------------------------------------------------------------------
// Redisplay (widget/kanv_events.cpp)

// Schedules one redraw at idle time; posts before it runs add nothing.
void Kanv_PostRedisplay(Kanv* kanv);

// ---------------------------------------------------------------------------
// Timer (widget/kanv_events.cpp).  A widget has a timer when a timer
// callback was a default at its creation; it ticks every -time ms (default
// 1: a callback that redraws then takes a whole core; -time 16 gives about
// 60 ticks a second).

// Pauses the timer: no tick comes until Kanv_StartTimer.  A stopped timer,
// or a widget without one, is left as it is.
void Kanv_StopTimer(Kanv* kanv);
// Resumes a stopped timer: the next tick comes -time ms later.  Returns 1
// when the timer runs (it already did, or it does now), 0 when the widget
// has no timer or is being destroyed.
int Kanv_StartTimer(Kanv* kanv);

// ---------------------------------------------------------------------------
// Programming interface (widget/kanv_api.cpp)

// Process-wide defaults, copied by every widget created afterwards in any
// interpreter: the calls name none, so with several interpreters they are
// shared (set them before each creation, or per widget below).
void Kanv_CreateFunc(Kanv_Callback proc);
void Kanv_DisplayFunc(Kanv_Callback proc);
void Kanv_ReshapeFunc(Kanv_Callback proc);
void Kanv_DestroyFunc(Kanv_Callback proc);
void Kanv_TimerFunc(Kanv_Callback proc);
void Kanv_OverlayDisplayFunc(Kanv_Callback proc);
void Kanv_DefaultUserData(void* data);
void Kanv_ResetDefaultCallbacks(void);
// One widget's callbacks and user data.
void Kanv_WidgetCreateFunc(Kanv* kanv, Kanv_Callback proc);
void Kanv_WidgetDisplayFunc(Kanv* kanv, Kanv_Callback proc);
void Kanv_WidgetReshapeFunc(Kanv* kanv, Kanv_Callback proc);
void Kanv_WidgetDestroyFunc(Kanv* kanv, Kanv_Callback proc);
void Kanv_SetUserData(Kanv* kanv, void* data);
// A subcommand of every widget's path command, registered in every
// interpreter that has the package at this call (the call names none); an
// interpreter where Kanv_Init runs later, or again, starts with none.
void Kanv_AddSubcommand(const char* name, Kanv_CmdProc proc);
// Readers.
char* Kanv_Ident(Kanv* kanv);
int Kanv_Width(Kanv* kanv);
int Kanv_Height(Kanv* kanv);
Tcl_Interp* Kanv_GetInterp(Kanv* kanv);
Tk_Window Kanv_GetTkWindow(Kanv* kanv);
void* Kanv_UserData(Kanv* kanv);
Display* Kanv_GetDisplay(Kanv* kanv);
Screen* Kanv_GetScreen(Kanv* kanv);
int Kanv_GetScreenNumber(Kanv* kanv);
Colormap Kanv_GetColormap(Kanv* kanv);

// ---------------------------------------------------------------------------
// Context and buffers (native/kanv_current_and_swap.cpp)

// Makes the widget's context current; a widget without a live context is
// left alone.  A make-current or swap the platform refuses on a live
// context is reported through the library's error reporter, the first time
// for each widget, and the widget goes on.
void Kanv_MakeContextCurrent(Kanv* kanv);
// Swaps a widget created with -double true, flushes any other.
void Kanv_SwapBuffers(Kanv* kanv);
// Makes the widget's context current and returns the address of the OpenGL
// function |name| for it, or null when the platform does not have it (or
// the widget has no live context).  On Windows an address belongs to the
// context it was found in: look functions up again for each widget, and
// after a rebuild (see Kanv_ContextGeneration).
void* Kanv_GetProcAddress(Kanv* kanv, const char* name);
// A number that changes whenever the widget gets a new context (its first,
// and every rebuild): objects that contexts never share (vertex arrays,
// framebuffers, program pipelines, transform feedbacks) and function
// addresses found for the old context are gone when it changes.
int Kanv_ContextGeneration(Kanv* kanv);

// ---------------------------------------------------------------------------
// Bitmap fonts (fonts/kanv_bitmap_fonts.cpp)

// Makes one display list per character code of a Tk font, in the context
// current at the call (the caller makes the widget's context current first),
// and returns the first list's name B: list B + c draws character code c,
// from the font's first code to its last; the lists below the first code are
// empty.  |font| is pointer-sized: the values 0 to 7 select the built-in
// fonts KANV_FONT_FIXED to KANV_FONT_HELVETICA_18 (pass them cast to a
// pointer); any other value is a Tk font description.  Returns 0 when no
// lists were made: Tk rejected the description (its message is left in the
// interpreter result), no context is current, the widget is dying, or the
// font's glyphs could not be made.  The font is recorded with the context it
// was made in (and with |kanv| when that is |kanv|'s context).
int Kanv_LoadBitmapFont(Kanv* kanv, const char* font);
// The font is known by the context it was loaded into and its base (each
// context hands out its own list names): the operations below take the
// widget whose context that is.  A base that names another widget's font
// is refused with TCL_ERROR (or -1) and a message naming both widgets in
// the widget's interpreter; nothing is deleted, drawn or measured then.
//
// Deletes the lists of the widget's font at |list_base| from the widget's
// context, which is made current for the call when it is not (the one
// current before is current again afterwards).  A base that is not
// recorded (already unloaded, 0, or loaded while the registry was full)
// deletes nothing, and so does the base of a font whose context is gone
// (the lists went with it); both give TCL_OK.  TCL_ERROR, too, when the
// context cannot be made current.
int Kanv_UnloadBitmapFont(Kanv* kanv, int list_base);
// Draws |text|, UTF-8, at the current raster position through the lists of
// the widget's font at |list_base|, whose context must be current: each
// code point up to 255 from its list, and a '?' for any other code point,
// for a code above the font's last, and for each ill-formed sequence
// (never reading past the terminating NUL).  The list base is left as it
// was.  TCL_OK, or TCL_ERROR with a message and nothing drawn.
int Kanv_DrawBitmapString(Kanv* kanv, int list_base, const char* text);
// Tk's width in pixels of |text| (UTF-8) as Kanv_DrawBitmapString draws it,
// in the Tk font the lists were made from (what "font measure" says for that
// font and the drawn characters); -1 with a message when there is no such
// font or the widget is dying.
int Kanv_BitmapFontTextWidth(Kanv* kanv, int list_base, const char* text);
// Tk's ascent, descent and line height ("font metrics": -ascent, -descent,
// -linespace) in pixels of the Tk font the lists were made from; null
// pointers are skipped.  TCL_OK, or TCL_ERROR with a message.
int Kanv_BitmapFontMetrics(Kanv* kanv, int list_base, int* ascent, int* descent, int* line_height);

// ---------------------------------------------------------------------------
// Overlay layer (fonts/kanv_overlay.cpp)
//
// This platform makes no overlay: overlay_window stays None, so the layer
// operations do nothing and the readers answer "no overlay".  With an
// overlay window they act on it as written below.  None of them changes the
// current context or schedules anything for a dying widget.

// KANV_LAYER_OVERLAY makes the overlay context current, KANV_LAYER_MAIN the
// main one; any other number, or a widget without an overlay window, is
// ignored.
void Kanv_UseLayer(Kanv* kanv, int layer);
// Unmaps a mapped overlay window.
void Kanv_HideOverlay(Kanv* kanv);
// Schedules one overlay redraw at idle time, for a widget with an overlay
// window and an overlay display callback; posts before it runs add nothing.
void Kanv_PostOverlayRedisplay(Kanv* kanv);
// overlay_flag: 1 after a configure with -overlay true, until the next rebuild.
int Kanv_ExistsOverlay(Kanv* kanv);
// overlay_transparent_pixel.
int Kanv_GetOverlayTransparentValue(Kanv* kanv);
// 1 when there is an overlay and its window is mapped, else 0.
int Kanv_OverlayIsMapped(Kanv* kanv);

// ---------------------------------------------------------------------------
// Colours of colour-index widgets (palette/kanv_colour.cpp).  Components are
// 0.0 to 1.0 (values outside are clamped).  Refusals are reported through
// the error reporter (KANV_REPORT_FROM_CALL).

// The palette index of the colour on the shared colormap: an entry of that
// colour, a new one while there is room, else the nearest; counts one
// reference.  0 when refused (RGBA mode, private colormap).
unsigned long Kanv_AllocColor(Kanv* kanv, float red, float green, float blue);
// Drops one reference to the colour of |index|; the last removes the entry
// and moves the later ones down.  An index not allocated ends the process.
void Kanv_FreeColor(Kanv* kanv, unsigned long index);
// Sets entry |index| (below ci_colormap_size) of the private palette.
void Kanv_SetColor(Kanv* kanv, unsigned long index, float red, float green, float blue);

// ---------------------------------------------------------------------------
// EPS export (export/kanv_eps.cpp)

// Calls |render| (may be null), then saves the current context's framebuffer
// at the widget's size to |filename| as Encapsulated PostScript, in colour
// when |colour| is nonzero, else in grey.  In colour-index mode the palette's
// colours are loaded as pixel maps first.  0: written; 1: no memory for the
// pixels (no file touched); 2: the file could not be opened, written or
// closed (no partial regular file is left at the path).  A failure leaves
// "Dump to EPS file failed: FILENAME: REASON" in the result of the widget's
// interpreter, with the error code POSIX ERRNAME TEXT for a file not
// written, KANV NOMEM for no memory.
int Kanv_DumpToEpsFile(Kanv* kanv, const char* filename, int colour, Kanv_Callback render);

#ifdef __cplusplus
}
#endif

#endif
