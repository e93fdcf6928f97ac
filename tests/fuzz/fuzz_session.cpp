// fuzz_session.cpp -- the widget fuzzer's decoder and the operations it runs.
//
// An input is a byte string.  Its first byte chooses how the input ends and
// which error reporter and default callbacks the library starts with; every later
// operation takes one byte for its kind and further bytes for its
// arguments, each an index into a table of words (or raw bytes for a word of
// its own).  A short or empty input is as valid as a long one: bytes past
// the end read as 0.
//
// Operations: widget creation with option words and values (valid,
// invalid, extreme), configure (rebuilding or not), cget, render,
// swapbuffers, makecurrent, user subcommands, destroy, rename, "destroy ."
// followed by more commands, update, after scripts, Tk windows inside
// widgets and geometry management, the option database, colour allocation
// and release, EPS dumps to good and bad paths, bitmap font loads and
// unloads, the overlay operations and the accessors.  Every callback of the
// library (create, display, reshape, destroy, timer, overlay display, EPS
// render, user subcommand) runs an action the input chose for its kind:
// destroy, rename, configure, update, render, create a child, dump, load a
// font, and so on, nested at most kMaxDepth deep and kMaxActions times in
// all: a display callback that rebuilds its widget, or a reshape callback
// that resizes it, is answered by another redraw or resize, without end, as
// a Tk application whose <Expose> binding reconfigures its window would be.
//
// The harness keeps to what the library's callers must keep to: it frees
// only colours it allocated (a release of any other index ends the process
// by design), and it passes only live records to the C operations (found
// through the widget's own command).  It also stays inside what the
// machine can do: it draws, swaps and dumps only widgets of a bounded area
// (a widget may be up to 32767 x 32767 pixels, but the software renderer's
// swap of more than 4 GB of pixels fails inside Xlib, and a dump of it would
// write gigabytes), and it uses Tcl's "update" only while no widget's timer
// runs more often than every kFastTimerMs milliseconds, since "update"
// never returns while a timer re-arms itself at once, as with "after 0"
// scheduling itself.

#include "fuzz/fuzz_session.h"

#include <GL/gl.h>
#include <tkInt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fonts/kanv_fonts.h"
#include "palette/kanv_palette.h"
#include "platform/kwin.h"
#include "platform/kwin_seam.h"
#include "widget/kanv_internal.h"

namespace kanv_fuzz {

namespace {

// ---------------------------------------------------------------------------
// Limits

constexpr int kMaxOperations = 64;           // per input
constexpr int kMaxDepth = 3;                 // nested callback actions
constexpr int kMaxActions = 40;              // callback actions per input
constexpr long kMaxDrawArea = 2048L * 2048;  // pixels a draw or swap may cover
constexpr long kMaxDumpArea = 512L * 512;    // pixels an EPS dump may hold
constexpr int kFastTimerMs = 5;              // below this, "update" is replaced
constexpr int kBoundedPumpEvents = 400;      // events a replaced "update" serves

// ---------------------------------------------------------------------------
// The input

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0u; }
    // One of |n| choices.
    unsigned pick(std::size_t n) { return static_cast<unsigned>(byte() % n); }
    // A word of up to 15 raw bytes (NUL bytes end it early).
    std::string raw_word()
    {
        unsigned n = byte() % 16;
        std::string s;
        for (unsigned i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(byte());
            if (c == 0) break;
            s += static_cast<char>(c);
        }
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// ---------------------------------------------------------------------------
// Word tables

enum ValueKind {
    BOOL,
    INT,
    PIXELS,
    CURSOR,
    STRING,
    ANY
};

struct OptionWord {
    const char* word;
    ValueKind kind;
};

// The 28 options, abbreviations (some ambiguous), and words that are none.
constexpr OptionWord kOptionWords[] = {
    {"-height", PIXELS},
    {"-width", PIXELS},
    {"-rgba", BOOL},
    {"-redsize", INT},
    {"-greensize", INT},
    {"-bluesize", INT},
    {"-double", BOOL},
    {"-depth", BOOL},
    {"-depthsize", INT},
    {"-accum", BOOL},
    {"-accumredsize", INT},
    {"-accumgreensize", INT},
    {"-accumbluesize", INT},
    {"-accumalphasize", INT},
    {"-alpha", BOOL},
    {"-alphasize", INT},
    {"-stencil", BOOL},
    {"-stencilsize", INT},
    {"-auxbuffers", INT},
    {"-privatecmap", BOOL},
    {"-overlay", BOOL},
    {"-stereo", BOOL},
    {"-cursor", CURSOR},
    {"-time", INT},
    {"-sharelist", STRING},
    {"-sharecontext", STRING},
    {"-ident", STRING},
    {"-indirect", BOOL},
    {"-w", PIXELS},
    {"-he", PIXELS},
    {"-do", BOOL},
    {"-d", BOOL},
    {"-r", BOOL},
    {"-a", INT},
    {"-st", BOOL},
    {"-ti", INT},
    {"-c", CURSOR},
    {"-i", STRING},
    {"-id", STRING},
    {"-priv", BOOL},
    {"-", ANY},
    {"", ANY},
    {"width", PIXELS},
    {"-bogus", ANY},
    {"-WIDTH", PIXELS},
    {"--width", PIXELS},
    {"-extensions", ANY},
    {"-widthx", PIXELS},
};

constexpr const char* kBools[] = {"true", "false", "1", "0",  "yes", "no",    "on",   "off",
                                  "TRUE", "tru",   "2", "-1", "",    " true", "maybe"};
constexpr const char* kInts[] = {"0",           "1",           "2",          "3",
                                 "4",           "8",           "16",         "24",
                                 "32",          "64",          "255",        "256",
                                 "-1",          "-8",          "2147483647", "2147483648",
                                 "-2147483648", "-2147483649", "4294967296", "99999999999999999999",
                                 "0x10",        "010",         "1e3",        "1.5",
                                 " 5",          "5 ",          "+7",         "",
                                 "abc",         "0b101"};
// 8192 is the largest side the harness gives: a widget of 32704 x 32704
// (the largest Mesa's software rasterizer can hold, see upstream/README.md)
// needs 4 GB for one colour buffer, past the fuzzer's memory limit.  32768
// and beyond are refused by the widget.
constexpr const char* kPixels[] = {"0",     "1",    "2",     "16",    "64",  "100",    "300",        "1024",
                                   "4096",  "8192", "32768", "65536", "-1",  "-32768", "2147483647", "2147483648",
                                   "1c",    "2i",   "10m",   "72p",   "0.5", "1.5c",   "-1i",        "1e9",
                                   "1e400", "nan",  "",      "x",     "5 px"};
constexpr const char* kCursors[] = {"",
                                    "watch",
                                    "crosshair",
                                    "xterm",
                                    "bogus",
                                    "@/nonexistent/file",
                                    "watch red blue",
                                    "watch red",
                                    "hand2 red green extra",
                                    "left_ptr"};
constexpr const char* kStrings[] = {"", "x", ".k0", "a b c", "{", "}", "\\", "$x", "[destroy .]", "\xff\xfe"};

constexpr const char* kPaths[] = {".k0", ".k1", ".k0.k2", ".t.k3", ".f.k4", ".k1.k5"};
// Names a path command may be renamed to, and what rename is given.
constexpr const char* kRenameTargets[] = {"", ".k0_r", ".k1", "x", ".k0", "::y"};
constexpr const char* kCommandNames[] = {".k0", ".k1", ".k0.k2", ".t.k3", ".f.k4", ".k1.k5", ".k0_r", "x", "::y"};

// Tk windows around and inside widgets, geometry management, the option
// database and synthetic events.
constexpr const char* kTkScripts[] = {
    "toplevel .t",
    "frame .f -width 60 -height 40",
    "frame .k0.f -width 20 -height 20",
    "button .k0.b -text b",
    "label .k1.l -text l",
    "frame .t.f",
    "canvas .k0.c -width 30 -height 30",
    "toplevel .k0.t",
    "pack .k0",
    "pack .k1 -fill both -expand 1",
    "pack .k0.f",
    "place .k0.b -x 5 -y 5",
    "grid .k1",
    "pack forget .k0",
    "place forget .k0.b",
    "pack .t.k3",
    "pack .f.k4 .f",
    "pack .k0.k2",
    "place .k1.k5 -x 0 -y 0 -width 50 -height 50",
    "wm withdraw .",
    "wm deiconify .",
    "wm withdraw .t",
    "wm geometry . 200x150",
    "wm geometry .t 64x64",
    "raise .k0",
    "lower .k0",
    "raise .k1 .k0",
    "event generate .k0 <Expose>",
    "event generate .k0 <Configure>",
    "event generate .k1 <Map>",
    "event generate .k0 <Destroy>",
    "focus .k0",
    "destroy .k0.f",
    "destroy .t",
    "destroy .f",
    "option add *Kanv.double true",
    "option add *Kanv.rgba false",
    "option add *Kanv.privateCmap true",
    "option add *Kanv.depth 1",
    "option add *Kanv.width 32",
    "option add *Kanv.time 0",
    "option clear",
    "tk scaling 2.0",
    "tk scaling 100000.0",
    "destroy .k0.t",
    "winfo children .",
    "rename kanv {}",
    "kanv",
    "kanv {}",
    "kanv .",
    "kanv noslash",
    "kanv .k0 -width",
    "kanv .x.y.z",
};

constexpr const char* kSubcommands[] = {"spin",       "zoom",        "re",          "spi",      "",  "foo",
                                        "configures", "c",           "cget",        "m",        "r", "s",
                                        "render",     "makecurrent", "swapbuffers", "configure"};

constexpr const char* kFontNames[] = {"Helvetica 12",
                                      "Courier 10 bold",
                                      "{Times} -14 italic",
                                      "fixed",
                                      "TkFixedFont",
                                      "bogus",
                                      "",
                                      "-*-*-*-*-*-*-*-*-*-*-*-*-*-*",
                                      "Helvetica 120",
                                      "Helvetica -200",
                                      "Helvetica 0",
                                      "{DejaVu Sans} 9",
                                      "9x15bold",
                                      "{} 12",
                                      "Helvetica 12 bold italic underline overstrike",
                                      "Helvetica -100000",
                                      "Helvetica 2000"};

constexpr float kComponents[] = {0.0f,
                                 0.2f,
                                 0.5f,
                                 0.75f,
                                 1.0f,
                                 -1.0f,
                                 2.0f,
                                 1e-30f,
                                 0.999f,
                                 0.5019608f,
                                 __builtin_nanf(""),
                                 __builtin_inff(),
                                 -__builtin_inff()};
constexpr unsigned long kColourIndices[] = {0, 1, 5, 19, 20, 255, 256, 4095, 4096, static_cast<unsigned long>(-1)};

// ---------------------------------------------------------------------------
// Callback actions

enum CallbackKind {
    CB_CREATE,
    CB_DISPLAY,
    CB_RESHAPE,
    CB_DESTROY,
    CB_TIMER,
    CB_OVERLAY,
    CB_RENDER,
    CB_SUBCOMMAND,
    CB_COUNT
};

enum Action {
    ACT_NOTHING,
    ACT_DESTROY_SELF,
    ACT_RENAME_AWAY,   // rename to "": the path command goes, so does the widget
    ACT_RENAME_ASIDE,  // rename to another name
    ACT_REBUILD,       // configure a visual option to its other value
    ACT_RESIZE,        // configure -width, no rebuild
    ACT_UPDATE,
    ACT_UPDATE_IDLE,
    ACT_DESTROY_DOT,
    ACT_RENDER,
    ACT_CREATE_CHILD,
    ACT_POST_REDISPLAY,
    ACT_FONT,
    ACT_DUMP,
    ACT_COLOUR,
    ACT_DESTROY_OTHER,
    ACT_AFTER_DESTROY,
    ACT_SWAP,
    ACT_TCL_ERROR,
    ACT_DELETE_CREATOR,
    ACT_RECREATE,  // "kanv" again at the widget's path, the dying widget's too
    ACT_COUNT
};

// ---------------------------------------------------------------------------
// The session: state of the input being run

struct HeldColour {
    kwin::TkWinColormap* colormap;  // the shared colormap it was allocated on
    kwin::BYTE r, g, b;             // the colour its count was raised for
};

struct Session {
    Tcl_Interp* interp = nullptr;
    Display* display = nullptr;
    Action actions[CB_COUNT] = {};
    int depth = 0;
    // The depth of the outermost reshape callback running, -1 for none.
    int reshape_depth = -1;
    int actions_left = kMaxActions;
    std::vector<int> font_bases;         // loaded and not yet unloaded
    std::map<Kanv*, std::string> paths;  // each record's path, from its create callback
    std::string problems;
};

Session session;
std::vector<HeldColour> held_colours;  // outlive an input that ends with "destroy ."
std::string temp_folder;
std::string x_errors;

// ---------------------------------------------------------------------------
// Process-wide watches

int on_unexpected_x_error(ClientData, XErrorEvent* e)
{
    char text[160];
    std::snprintf(text, sizeof text, "X protocol error: request %d.%d, error %d, serial %lu; ",
                  static_cast<int>(e->request_code), static_cast<int>(e->minor_code), static_cast<int>(e->error_code),
                  e->serial);
    x_errors += text;
    return 0;
}

void watch_display(Display* display)
{
    static std::vector<Display*> watched;
    for (Display* d : watched)
        if (d == display) return;
    // The oldest handler of the display: Tk consults it after every handler
    // a layer call installs around its own requests.
    Tk_CreateErrorHandler(display, -1, -1, -1, on_unexpected_x_error, nullptr);
    watched.push_back(display);
}

[[noreturn]] void on_panic(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "kanv_fuzz: Tcl panic: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::abort();
}

// The library's messages are dropped; a strict reporter also makes each
// report from the library's own work an error, which fails that work.
int quiet_reporter(const char*, int) { return 0; }
int strict_reporter(const char*, int) { return 1; }

void use_reporter(bool strict) { Kanv_SetErrorReporter(strict ? strict_reporter : quiet_reporter); }

// ---------------------------------------------------------------------------
// Helpers

Tcl_Interp* interp() { return session.interp; }

// With KANV_FUZZ_TRACE set, every operation is written to stderr as it runs,
// indented by the callback depth: the way to read what a kept input does.
void trace(const std::string& what)
{
    static const bool tracing = std::getenv("KANV_FUZZ_TRACE") != nullptr;
    if (tracing) std::fprintf(stderr, "%*s%s\n", 2 * session.depth, "", what.c_str());
}

bool interp_usable() { return session.interp != nullptr && !Tcl_InterpDeleted(session.interp); }

// Evaluates the words as one command, without substitution.  The result is
// dropped.
int eval_words(const std::vector<std::string>& words)
{
    if (!interp_usable()) return TCL_ERROR;
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + ("{" + w.substr(0, 60) + "}");
    trace(line);
    std::vector<Tcl_Obj*> objs;
    for (const std::string& w : words) {
        objs.push_back(Tcl_NewStringObj(w.data(), static_cast<int>(w.size())));
        Tcl_IncrRefCount(objs.back());
    }
    int code = Tcl_EvalObjv(interp(), static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj* o : objs) Tcl_DecrRefCount(o);
    if (interp_usable()) Tcl_ResetResult(interp());
    return code;
}

int eval_script(const char* script)
{
    if (!interp_usable()) return TCL_ERROR;
    trace(script);
    int code = Tcl_EvalEx(interp(), script, -1, TCL_EVAL_GLOBAL);
    if (interp_usable()) Tcl_ResetResult(interp());
    return code;
}

// The live record whose path command is |name|, or null.
Kanv* record_of_command(const char* name)
{
    if (!interp_usable()) return nullptr;
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp(), name, &info) || info.proc != kanv_widget_cmd) return nullptr;
    auto* kanv = static_cast<Kanv*>(info.clientData);
    return kanv->tkwin != nullptr ? kanv : nullptr;
}

Kanv* pick_record(Reader& in) { return record_of_command(kCommandNames[in.pick(std::size(kCommandNames))]); }

// The widget's path command as it is now called (renames included).
std::string command_of(Kanv* kanv)
{
    if (kanv->tkwin == nullptr || !interp_usable()) return "";
    return Tcl_GetCommandName(interp(), kanv->widget_cmd);
}

long area_of(const Kanv* kanv) { return static_cast<long>(kanv->width) * static_cast<long>(kanv->height); }

bool has_fast_timer()
{
    for (Kanv* k = kanv_widget_list; k != nullptr; k = k->next)
        if (k->timer_proc != nullptr && k->time < kFastTimerMs) return true;
    return false;
}

// Serves events without waiting, at most kBoundedPumpEvents of them.
void bounded_pump()
{
    for (int i = 0; i < kBoundedPumpEvents; ++i)
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) break;
}

// Tcl's "update", or a bounded pump while a fast timer runs.
void update()
{
    if (has_fast_timer() || !interp_usable())
        bounded_pump();
    else
        eval_script("update");
}

// Serves events for about |ms| milliseconds.
void wait_ms(int ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------------------
// Colours the harness holds

bool on_shared_colormap(Kanv* kanv)
{
    if (kanv->tkwin == nullptr || kanv->rgba_flag || kanv->private_cmap_flag) return false;
    return Tk_Colormap(kanv->tkwin) == DefaultColormapOfScreen(Tk_Screen(kanv->tkwin)) &&
           kanv_widget_colormap(kanv) != nullptr;
}

void allocate_colour(Kanv* kanv, float r, float g, float b)
{
    bool shared = on_shared_colormap(kanv);
    trace("Kanv_AllocColor " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    unsigned long index = Kanv_AllocColor(kanv, r, g, b);
    if (!shared) return;
    kwin::TkWinColormap* cmap = kanv_widget_colormap(kanv);
    kwin::PALETTEENTRY entry{0, 0, 0, 0};
    if (index >= cmap->size || kwin::GetPaletteEntries(cmap->palette, static_cast<kwin::UINT>(index), 1, &entry) != 1) {
        session.problems += "Kanv_AllocColor gave index " + std::to_string(index) + " of a colormap of " +
                            std::to_string(cmap->size) + " entries; ";
        return;
    }
    held_colours.push_back(HeldColour{cmap, entry.peRed, entry.peGreen, entry.peBlue});
}

// Releases the held colour |which| through |kanv|, which is on its colormap;
// false when the colormap no longer has the colour.
bool release_colour(Kanv* kanv, std::size_t which)
{
    HeldColour held = held_colours[which];
    kwin::TkWinColormap* cmap = kanv_widget_colormap(kanv);
    std::vector<kwin::PALETTEENTRY> entries(cmap->size);
    kwin::UINT n = cmap->size > 0 ? kwin::GetPaletteEntries(cmap->palette, 0, cmap->size, entries.data()) : 0;
    for (kwin::UINT i = 0; i < n; ++i) {
        if (entries[i].peRed == held.r && entries[i].peGreen == held.g && entries[i].peBlue == held.b) {
            held_colours.erase(held_colours.begin() + static_cast<long>(which));
            trace("Kanv_FreeColor " + std::to_string(i));
            Kanv_FreeColor(kanv, i);
            return true;
        }
    }
    held_colours.erase(held_colours.begin() + static_cast<long>(which));
    session.problems += "a held colour is missing from the shared colormap; ";
    return false;
}

// A live widget on |cmap| that may release colours, or null.
Kanv* releaser_for(kwin::TkWinColormap* cmap)
{
    for (Kanv* k = kanv_widget_list; k != nullptr; k = k->next)
        if (on_shared_colormap(k) && kanv_widget_colormap(k) == cmap) return k;
    return nullptr;
}

void release_some_colour(std::size_t pick)
{
    if (held_colours.empty()) return;
    std::size_t which = pick % held_colours.size();
    if (Kanv* k = releaser_for(held_colours[which].colormap)) release_colour(k, which);
}

// Every held colour goes back, through |kanv| or any widget on its colormap.
void release_all_colours()
{
    for (std::size_t i = held_colours.size(); i-- > 0;) {
        if (i >= held_colours.size()) continue;
        if (Kanv* k = releaser_for(held_colours[i].colormap)) release_colour(k, i);
    }
}

// ---------------------------------------------------------------------------
// Drawing, fonts and dumps

void draw(Kanv* kanv, float shade)
{
    if (area_of(kanv) > kMaxDrawArea || kwin::wglGetCurrentContext() == nullptr) return;
    glClearColor(shade, 0.25f, 1.0f - shade, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.0f, 0.5f);
    glEnd();
}

void swap(Kanv* kanv)
{
    if (area_of(kanv) <= kMaxDrawArea) Kanv_SwapBuffers(kanv);
}

void load_font(Kanv* kanv, unsigned choice)
{
    const char* font;
    if (choice < 8)
        font = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(choice));
    else
        font = kFontNames[(choice - 8) % std::size(kFontNames)];
    trace("Kanv_LoadBitmapFont " + (choice < 8 ? std::to_string(choice) : std::string(font)));
    int base = Kanv_LoadBitmapFont(kanv, font);
    if (interp_usable()) Tcl_ResetResult(interp());
    if (base != 0) session.font_bases.push_back(base);
}

void unload_font(Kanv* kanv, unsigned choice)
{
    if (!session.font_bases.empty() && choice % 4 != 0) {
        std::size_t which = choice % session.font_bases.size();
        Kanv_UnloadBitmapFont(kanv, session.font_bases[which]);
        session.font_bases.erase(session.font_bases.begin() + static_cast<long>(which));
        return;
    }
    constexpr int kOtherBases[] = {0, -1, 1, 12345};
    Kanv_UnloadBitmapFont(kanv, kOtherBases[(choice / 4) % 4]);
}

void render_for_dump(Kanv* kanv);

// The dump's targets: files in the harness's folder, a folder that does
// not exist, the folder itself, a link to a device that fills at once, an
// empty name, a name too long for the system, and none.
std::string dump_path(unsigned choice)
{
    switch (choice % 8) {
    case 0:
        return temp_folder + "/shot.eps";
    case 1:
        return temp_folder + "/sub/shot.eps";
    case 2:
        return temp_folder + "/missing/shot.eps";
    case 3:
        return temp_folder;
    case 4:
        return temp_folder + "/full";
    case 5:
        return "";
    case 6:
        return temp_folder + "/" + std::string(5000, 'n');
    default:
        return std::string();
    }
}

void dump(Kanv* kanv, unsigned choice)
{
    if (area_of(kanv) > kMaxDumpArea) return;
    std::string path = dump_path(choice);
    const char* name = choice % 8 == 7 ? nullptr : path.c_str();
    trace("Kanv_DumpToEpsFile " + (name ? path.substr(0, 80) : "(null)") + " colour " + std::to_string(choice / 8 % 2));
    Kanv_DumpToEpsFile(kanv, name, static_cast<int>(choice / 8 % 2), choice / 16 % 2 ? render_for_dump : nullptr);
}

// ---------------------------------------------------------------------------
// Actions

// Tk's packer and gridder, resizing a window whose X window exists, deliver
// its ConfigureNotify at once; if the reshape callback that runs then ends
// the widget, and a callback run by that end destroys the container (".",
// or another widget), the geometry manager reads the container's freed
// window when the resize returns (tests/fuzz/upstream/
// tk_container_destroyed_while_arranging.tcl).  Callbacks nested inside a
// reshape callback therefore destroy no other window; the reshape callback
// itself still may.
bool destroys_others_under_reshape(Action action)
{
    return (action == ACT_DESTROY_DOT || action == ACT_DESTROY_OTHER) && session.reshape_depth >= 0 &&
           session.depth > session.reshape_depth;
}

// Runs |action| for |kanv| (which may be dying: tkwin null).
void act(Kanv* kanv, Action action)
{
    if (action == ACT_NOTHING || session.depth >= kMaxDepth || session.actions_left <= 0 || !interp_usable()) return;
    if (destroys_others_under_reshape(action)) return;
    --session.actions_left;
    trace("action " + std::to_string(action));
    ++session.depth;
    Tcl_Preserve(kanv);
    const bool live = kanv->tkwin != nullptr;
    const std::string path = live ? Tk_PathName(kanv->tkwin) : "";
    const std::string command = command_of(kanv);
    switch (action) {
    case ACT_DESTROY_SELF:
        if (live) eval_words({"destroy", path});
        break;
    case ACT_RENAME_AWAY:
        if (live) eval_words({"rename", command, ""});
        break;
    case ACT_RENAME_ASIDE:
        if (live) eval_words({"rename", command, command + "_r"});
        break;
    case ACT_REBUILD:
        if (live) eval_words({command, "configure", "-double", kanv->double_flag ? "0" : "1"});
        break;
    case ACT_RESIZE:
        if (live) eval_words({command, "configure", "-width", kanv->requested_width == 37 ? "64" : "37"});
        break;
    case ACT_UPDATE:
        update();
        break;
    case ACT_UPDATE_IDLE:
        eval_script("update idletasks");
        break;
    case ACT_DESTROY_DOT:
        eval_script("destroy .");
        break;
    case ACT_RENDER:
        if (live) eval_words({command, "render"});
        break;
    case ACT_CREATE_CHILD:
        if (live) eval_words({"kanv", path + ".cb", "-width", "24", "-height", "24"});
        break;
    case ACT_POST_REDISPLAY:
        Kanv_PostRedisplay(kanv);
        break;
    case ACT_FONT:
        load_font(kanv, 0);
        if (!session.font_bases.empty()) unload_font(kanv, 1);
        break;
    case ACT_DUMP:
        dump(kanv, 0);
        break;
    case ACT_COLOUR:
        allocate_colour(kanv, 0.3f, 0.6f, 0.9f);
        release_some_colour(held_colours.size() - 1);
        break;
    case ACT_DESTROY_OTHER:
        for (Kanv* k = kanv_widget_list; k != nullptr; k = k->next) {
            if (k != kanv && k->tkwin != nullptr) {
                eval_words({"destroy", Tk_PathName(k->tkwin)});
                break;
            }
        }
        break;
    case ACT_AFTER_DESTROY:
        if (live) eval_words({"after", "0", "destroy", path});
        break;
    case ACT_SWAP:
        Kanv_MakeContextCurrent(kanv);
        swap(kanv);
        break;
    case ACT_TCL_ERROR:
        eval_script("error {from a callback}");
        break;
    case ACT_DELETE_CREATOR:
        eval_script("rename kanv {}");
        break;
    case ACT_RECREATE: {
        auto known = session.paths.find(kanv);
        if (known != session.paths.end()) eval_words({"kanv", known->second, "-width", "16", "-height", "16"});
        break;
    }
    default:
        break;
    }
    Tcl_Release(kanv);
    --session.depth;
}

// ---------------------------------------------------------------------------
// The callbacks the harness gives the library

void on_create(Kanv* kanv)
{
    if (kanv->tkwin != nullptr) session.paths[kanv] = Tk_PathName(kanv->tkwin);
    GLuint list = glGenLists(1);
    if (list != 0) {
        glNewList(list, GL_COMPILE);
        glColor3f(1.0f, 0.5f, 0.0f);
        glEndList();
    }
    act(kanv, session.actions[CB_CREATE]);
}

void on_display(Kanv* kanv)
{
    draw(kanv, 0.3f);
    if (kanv->double_flag) swap(kanv);
    act(kanv, session.actions[CB_DISPLAY]);
}

void on_reshape(Kanv* kanv)
{
    if (kwin::wglGetCurrentContext() != nullptr) glViewport(0, 0, kanv->width, kanv->height);
    const bool outermost = session.reshape_depth < 0;
    if (outermost) session.reshape_depth = session.depth;
    act(kanv, session.actions[CB_RESHAPE]);
    if (outermost) session.reshape_depth = -1;
}

void on_destroy(Kanv* kanv)
{
    act(kanv, session.actions[CB_DESTROY]);
    session.paths.erase(kanv);  // the record goes now; its address may be reused
}

void on_timer(Kanv* kanv) { act(kanv, session.actions[CB_TIMER]); }

void on_overlay(Kanv* kanv) { act(kanv, session.actions[CB_OVERLAY]); }

void render_for_dump(Kanv* kanv)
{
    draw(kanv, 0.7f);
    act(kanv, session.actions[CB_RENDER]);
}

int on_subcommand(Kanv* kanv, int argc, const char* argv[])
{
    act(kanv, session.actions[CB_SUBCOMMAND]);
    if (argc > 2 && interp_usable()) Tcl_SetResult(interp(), const_cast<char*>(argv[2]), TCL_VOLATILE);
    return TCL_OK;
}

int on_failing_subcommand(Kanv*, int, const char*[])
{
    if (interp_usable()) Tcl_SetResult(interp(), const_cast<char*>("zoom failed"), TCL_STATIC);
    return TCL_ERROR;
}

void add_subcommands()
{
    Kanv_AddSubcommand("spin", on_subcommand);
    Kanv_AddSubcommand("zoom", on_failing_subcommand);
    Kanv_AddSubcommand("re", on_subcommand);  // "re" selects render: never reached
}

// "fuzz_act ACTION PATH": what an after script runs.
int fuzz_act_cmd(ClientData, Tcl_Interp*, int argc, const char* argv[])
{
    if (argc != 3) return TCL_OK;
    auto action = static_cast<Action>(std::atoi(argv[1]) % ACT_COUNT);
    if (Kanv* k = record_of_command(argv[2])) {
        act(k, action);
    } else if (action == ACT_UPDATE || action == ACT_UPDATE_IDLE || action == ACT_DESTROY_DOT ||
               action == ACT_TCL_ERROR || action == ACT_DELETE_CREATOR) {
        // These need no widget; the record is never read for them.
        ++session.depth;
        if (session.depth <= kMaxDepth) {
            if (action == ACT_UPDATE) update();
            if (action == ACT_UPDATE_IDLE) eval_script("update idletasks");
            if (action == ACT_DESTROY_DOT && !destroys_others_under_reshape(action)) eval_script("destroy .");
            if (action == ACT_DELETE_CREATOR) eval_script("rename kanv {}");
        }
        --session.depth;
    }
    return TCL_OK;
}

void set_defaults(unsigned mask)
{
    Kanv_ResetDefaultCallbacks();
    Kanv_CreateFunc(mask & 1 ? on_create : nullptr);
    Kanv_DisplayFunc(mask & 2 ? on_display : nullptr);
    Kanv_ReshapeFunc(mask & 4 ? on_reshape : nullptr);
    Kanv_DestroyFunc(mask & 8 ? on_destroy : nullptr);
    Kanv_TimerFunc(mask & 16 ? on_timer : nullptr);
    Kanv_OverlayDisplayFunc(mask & 32 ? on_overlay : nullptr);
    Kanv_DefaultUserData(mask & 64 ? &session : nullptr);
}

// ---------------------------------------------------------------------------
// Operations

std::string option_value(Reader& in, ValueKind kind)
{
    unsigned b = in.byte();
    if (b >= 0xf0) return in.raw_word();
    if (b >= 0xc0) kind = static_cast<ValueKind>(b % ANY);  // a value of another kind
    switch (kind) {
    case BOOL:
        return kBools[b % std::size(kBools)];
    case INT:
        return kInts[b % std::size(kInts)];
    case PIXELS:
        return kPixels[b % std::size(kPixels)];
    case CURSOR:
        return kCursors[b % std::size(kCursors)];
    case STRING:
        return b % 11 == 10 ? std::string(2000, 's') : kStrings[b % std::size(kStrings)];
    default:
        return kInts[b % std::size(kInts)];
    }
}

// Appends up to |pairs| option words with their values; an odd last word
// (no value) now and then.
void append_options(Reader& in, std::vector<std::string>* words, unsigned pairs)
{
    for (unsigned i = 0; i < pairs; ++i) {
        unsigned b = in.byte();
        OptionWord option = kOptionWords[b % std::size(kOptionWords)];
        std::string word = b >= 0xf8 ? "-" + in.raw_word() : option.word;
        words->push_back(word);
        if (b % 29 == 28 && i + 1 == pairs) return;  // missing value
        words->push_back(option_value(in, option.kind));
    }
}

void op_create(Reader& in)
{
    std::vector<std::string> words{"kanv", kPaths[in.pick(std::size(kPaths))]};
    append_options(in, &words, in.pick(6));
    eval_words(words);
}

void op_configure(Reader& in)
{
    std::string command = kCommandNames[in.pick(std::size(kCommandNames))];
    unsigned form = in.pick(8);
    std::vector<std::string> words{command, form == 7 ? "c" : "configure"};
    if (form == 1) {
        words.push_back(kOptionWords[in.pick(std::size(kOptionWords))].word);
    } else if (form == 2) {
        words.push_back("-extensions");
    } else if (form >= 3) {
        append_options(in, &words, 1 + in.pick(4));
    }
    eval_words(words);
}

void op_cget(Reader& in)
{
    std::string command = kCommandNames[in.pick(std::size(kCommandNames))];
    unsigned form = in.pick(4);
    if (form == 0)
        eval_words({command, "cget"});
    else if (form == 1)
        eval_words({command, "cget", "-width", "extra"});
    else
        eval_words({command, "cget", kOptionWords[in.pick(std::size(kOptionWords))].word});
}

void op_widget_word(Reader& in, const char* word)
{
    std::string command = kCommandNames[in.pick(std::size(kCommandNames))];
    Kanv* k = record_of_command(command.c_str());
    // A swap of a widget above the draw budget is not made (see the head).
    if (k != nullptr && std::strcmp(word, "swapbuffers") == 0 && area_of(k) > kMaxDrawArea) return;
    eval_words({command, word, "ignored"});
}

void op_user_subcommand(Reader& in)
{
    std::string command = kCommandNames[in.pick(std::size(kCommandNames))];
    std::string word = kSubcommands[in.pick(std::size(kSubcommands))];
    Kanv* k = record_of_command(command.c_str());
    // The abbreviations of swapbuffers go through the same budget.
    if (k != nullptr && !word.empty() && std::strncmp(word.c_str(), "swapbuffers", word.size()) == 0 &&
        area_of(k) > kMaxDrawArea)
        return;
    std::vector<std::string> words{command, word};
    for (unsigned n = in.pick(3); n > 0; --n) words.push_back(kStrings[in.pick(std::size(kStrings))]);
    eval_words(words);
}

void op_destroy(Reader& in)
{
    unsigned which = in.pick(std::size(kPaths) + 2);
    if (which == std::size(kPaths))
        eval_script("destroy .t");
    else if (which == std::size(kPaths) + 1)
        eval_script("destroy .f");
    else
        eval_words({"destroy", kPaths[which]});
}

void op_rename(Reader& in)
{
    std::string from = kCommandNames[in.pick(std::size(kCommandNames))];
    eval_words({"rename", from, kRenameTargets[in.pick(std::size(kRenameTargets))]});
}

void op_update(Reader& in)
{
    switch (in.pick(4)) {
    case 0:
        update();
        break;
    case 1:
        eval_script("update idletasks");
        break;
    case 2:
        bounded_pump();
        break;
    default:
        wait_ms(1 + static_cast<int>(in.pick(20)));
        break;
    }
}

void op_after(Reader& in)
{
    constexpr const char* kDelays[] = {"0", "1", "3", "idle"};
    const char* delay = kDelays[in.pick(4)];
    unsigned action = in.pick(ACT_COUNT);
    std::string path = kCommandNames[in.pick(std::size(kCommandNames))];
    eval_words({"after", delay, "fuzz_act", std::to_string(action), path});
}

void op_tk(Reader& in) { eval_script(kTkScripts[in.pick(std::size(kTkScripts))]); }

void op_set_action(Reader& in)
{
    unsigned kind = in.pick(CB_COUNT);
    session.actions[kind] = static_cast<Action>(in.pick(ACT_COUNT));
}

void op_callbacks(Reader& in)
{
    unsigned form = in.pick(4);
    if (form == 0) {
        set_defaults(in.byte());
        return;
    }
    Kanv* k = pick_record(in);
    if (k == nullptr) return;
    bool set = in.byte() % 2;
    switch (form) {
    case 1:
        Kanv_WidgetDisplayFunc(k, set ? on_display : nullptr);
        break;
    case 2:
        Kanv_WidgetReshapeFunc(k, set ? on_reshape : nullptr);
        break;
    default:
        Kanv_WidgetDestroyFunc(k, set ? on_destroy : nullptr);
        break;
    }
}

void op_colour(Reader& in)
{
    Kanv* k = pick_record(in);
    unsigned form = in.pick(4);
    if (k == nullptr) return;
    float r = kComponents[in.pick(std::size(kComponents))];
    float g = kComponents[in.pick(std::size(kComponents))];
    float b = kComponents[in.pick(std::size(kComponents))];
    trace("colour operation " + std::to_string(form));
    switch (form) {
    case 0:
        allocate_colour(k, r, g, b);
        break;
    case 1:
        release_some_colour(in.byte());
        break;
    case 2:
        Kanv_SetColor(k, kColourIndices[in.pick(std::size(kColourIndices))], r, g, b);
        break;
    default:
        // A widget that refuses releases (RGBA, private colormap) is asked
        // for any index: it only reports.
        if (k->rgba_flag || k->private_cmap_flag) Kanv_FreeColor(k, kColourIndices[in.pick(std::size(kColourIndices))]);
        break;
    }
}

void op_dump(Reader& in)
{
    Kanv* k = pick_record(in);
    unsigned choice = in.byte();
    if (k == nullptr) return;
    if (choice & 0x80) Kanv_MakeContextCurrent(k);
    dump(k, choice);
}

void op_font(Reader& in)
{
    Kanv* k = pick_record(in);
    unsigned form = in.byte();
    unsigned choice = in.byte();
    if (k == nullptr) return;
    if (form & 1) Kanv_MakeContextCurrent(k);
    if (form & 2)
        unload_font(k, choice);
    else
        load_font(k, choice);
}

void op_record(Reader& in)
{
    Kanv* k = pick_record(in);
    unsigned form = in.pick(12);
    if (k == nullptr) return;
    constexpr int kLayers[] = {KANV_LAYER_MAIN, KANV_LAYER_OVERLAY, 7, 0, -1};
    volatile long sink = 0;  // the readers' results, kept from being dropped
    trace("record operation " + std::to_string(form));
    switch (form) {
    case 0:
        Kanv_UseLayer(k, kLayers[in.pick(5)]);
        break;
    case 1:
        Kanv_HideOverlay(k);
        break;
    case 2:
        Kanv_PostOverlayRedisplay(k);
        break;
    case 3:
        sink = Kanv_ExistsOverlay(k) + Kanv_GetOverlayTransparentValue(k) + Kanv_OverlayIsMapped(k);
        break;
    case 4:
        Kanv_PostRedisplay(k);
        break;
    case 5:
        sink = static_cast<long>(std::strlen(Kanv_Ident(k))) + Kanv_Width(k) + Kanv_Height(k);
        break;
    case 6:
        sink = reinterpret_cast<long>(Kanv_GetDisplay(k)) + reinterpret_cast<long>(Kanv_GetScreen(k)) +
               Kanv_GetScreenNumber(k) + static_cast<long>(Kanv_GetColormap(k));
        break;
    case 7:
        Kanv_SetUserData(k, Kanv_UserData(k) == nullptr ? &session : nullptr);
        break;
    case 8:
        Kanv_MakeContextCurrent(k);
        draw(k, 0.5f);
        break;
    case 9:
        Kanv_MakeContextCurrent(k);
        swap(k);
        break;
    case 10:
        sink = reinterpret_cast<long>(Kanv_GetInterp(k)) + reinterpret_cast<long>(Kanv_GetTkWindow(k));
        break;
    default:
        Kanv_WidgetCreateFunc(k, on_create);
        break;
    }
    (void)sink;
}

void op_reinit(Reader& in)
{
    if (!interp_usable()) return;
    Kanv_Init(interp());
    if (in.byte() % 2) add_subcommands();
}

using Operation = void (*)(Reader&);

void op_render(Reader& in) { op_widget_word(in, "render"); }
void op_swapbuffers(Reader& in) { op_widget_word(in, "swapbuffers"); }
void op_makecurrent(Reader& in) { op_widget_word(in, "makecurrent"); }
void op_destroy_dot(Reader&) { eval_script("destroy ."); }

// Creation weighs more than the rest: most operations need a widget.
constexpr Operation kOperations[] = {
    op_create,      op_create,      op_create,      op_configure,       op_configure, op_cget,
    op_render,      op_swapbuffers, op_makecurrent, op_user_subcommand, op_destroy,   op_rename,
    op_destroy_dot, op_update,      op_update,      op_after,           op_tk,        op_tk,
    op_set_action,  op_set_action,  op_callbacks,   op_colour,          op_dump,      op_font,
    op_record,      op_reinit,
};

// ---------------------------------------------------------------------------
// The interpreter of one input

bool open_interpreter()
{
    session.interp = Tcl_CreateInterp();
    if (Tcl_Init(interp()) != TCL_OK || Tk_Init(interp()) != TCL_OK || Kanv_Init(interp()) != TCL_OK) {
        std::fprintf(stderr, "kanv_fuzz: %s\n", Tcl_GetStringResult(interp()));
        Tcl_DeleteInterp(interp());
        session.interp = nullptr;
        return false;
    }
    session.display = Tk_Display(Tk_MainWindow(interp()));
    watch_display(session.display);
    Tcl_CreateCommand(interp(), "fuzz_act", fuzz_act_cmd, nullptr, nullptr);
    eval_script("wm geometry . 300x200+0+0");
    // Background errors (Tk's own idle scripts after \"destroy .\", say) are
    // expected; they are not printed.
    eval_script("interp bgerror {} {apply {args {}}}");
    return true;
}

// Serves what is left, then the X server's answers to everything sent.
void drain()
{
    for (int i = 0; i < 100000 && Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT); ++i) {
    }
    if (session.display != nullptr) XSync(session.display, False);
    for (int i = 0; i < 100000 && Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT); ++i) {
    }
}

void close_interpreter(unsigned ending)
{
    if (interp_usable()) {
        if (ending == 0) eval_script("destroy .");
        if (ending == 2) {
            for (const char* path : kPaths) eval_words({"destroy", path});
            update();
        }
    }
    Tcl_DeleteInterp(interp());
    session.interp = nullptr;
    drain();
}

// Colours an earlier input could not give back (it ended with "destroy ."
// or without a widget on the shared colormap) go back through a widget
// made for that.
void release_leftover_colours()
{
    if (held_colours.empty()) return;
    eval_script("kanv .leftovers -rgba false -width 8 -height 8");
    release_all_colours();
    eval_script("destroy .leftovers");
}

std::string census_growth(const kwin::seam::Census& before, const kwin::seam::Census& after)
{
    std::string growth;
    auto add = [&](const char* name, int b, int a) {
        if (a != b) growth += std::string(name) + " " + std::to_string(b) + " -> " + std::to_string(a) + "; ";
    };
    add("layer windows", before.windows, after.windows);
    add("device contexts", before.dcs, after.dcs);
    add("GL contexts", before.contexts, after.contexts);
    add("palettes", before.palettes, after.palettes);
    return growth;
}

}  // namespace

// Gives every live Tk window an X window.  Tk itself fails when a script
// run while a window is being destroyed destroys that window's ancestors
// (a destroy callback running "destroy ."): the server then destroys the
// window's X window with theirs, and Tk, going on with the window's
// children, makes an X window for each child that has none, inside the
// destroyed one, which is an X protocol error (BadWindow on CreateWindow)
// that nothing can catch.  A plain Tk frame does the same
// (upstream/tk_destroy_ancestor_from_destroy.tcl).  A window that exists
// already is left alone by Tk, so the fuzzer keeps Tk from that fault
// while still destroying "." from callbacks.
void make_windows_exist(TkWindow* winPtr)
{
    for (TkWindow* child = winPtr->childList; child != nullptr; child = child->nextPtr) {
        if (child->flags & TK_ALREADY_DEAD) continue;
        if (child->window == None) Tk_MakeWindowExist(reinterpret_cast<Tk_Window>(child));
        make_windows_exist(child);
    }
}

void make_windows_exist()
{
    if (!interp_usable()) return;
    Tk_Window main = Tk_MainWindow(interp());
    if (main == nullptr) {
        Tcl_ResetResult(interp());
        return;
    }
    make_windows_exist(reinterpret_cast<TkWindow*>(main));
}

std::string run_input(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    session = Session{};
    x_errors.clear();
    const kwin::seam::Census before = kwin::seam::LiveObjects();

    // The first byte: bits 0-1 the ending, 2 a strict reporter, 3 the
    // main window withdrawn, 4-6 the default timer and overlay callbacks and
    // the default user data.
    unsigned flags = in.byte();
    use_reporter(flags & 4);
    set_defaults(0x0f | (flags & 0x70));
    if (!open_interpreter()) return "no interpreter";
    if (flags & 8) eval_script("wm withdraw .");
    add_subcommands();
    release_leftover_colours();

    for (int n = 0; n < kMaxOperations && !in.done(); ++n) {
        kOperations[in.pick(std::size(kOperations))](in);
        make_windows_exist();
    }

    release_all_colours();
    close_interpreter(flags & 3);
    Kanv_ResetDefaultCallbacks();
    for (int base : session.font_bases) Kanv_UnloadBitmapFont(nullptr, base);
    session.font_bases.clear();

    std::string problems = session.problems + x_errors;
    if (kanv_widget_list != nullptr) problems += "widgets left in the widget list after the interpreter went; ";
    problems += census_growth(before, kwin::seam::LiveObjects());
    return problems;
}

bool start(char** argv)
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "kanv_fuzz: DISPLAY is not set (run through ./run fuzz)\n");
        return false;
    }
    Tcl_FindExecutable(argv[0]);
    Tcl_SetPanicProc(on_panic);
    char folder[] = "/tmp/kanv-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    temp_folder = folder;
    mkdir((temp_folder + "/sub").c_str(), 0700);
    if (symlink("/dev/full", (temp_folder + "/full").c_str()) != 0) return false;
    std::atexit([] {
        std::string command = "rm -rf '" + temp_folder + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "kanv_fuzz: could not remove %s\n", command.c_str());
    });

    // The warm-up: an RGBA and a colour-index widget, shown, drawn, dumped,
    // with a font, then gone.
    const std::uint8_t warm_up[] = {
        0,                       // flags: "destroy ." at the end, the quiet reporter
        0,  0, 2,   6, 0, 1, 4,  // kanv .k0 -double true -width 64
        16, 8, 13,  0, 6, 0,     // pack .k0; update; .k0 render
        0,  1, 1,   2, 1,        // kanv .k1 -rgba false
        16, 9, 13,  0,           // pack .k1 -fill both -expand 1; update
        22, 0, 152,              // a colour dump of .k0, rendered, its context current
        23, 0, 1,   0,           // the fixed font loaded into .k0
        21, 1, 0,   1, 2, 3,     // a colour allocated on .k1
        21, 1, 1,   0, 0, 0, 0,  // and released
        23, 0, 3,   1,           // the font unloaded
    };
    // Its census grows by what the process makes once (the shared
    // colormap's palette); only X errors count.
    run_input(warm_up, sizeof warm_up);
    if (!x_errors.empty()) std::fprintf(stderr, "kanv_fuzz: warm-up: %s\n", x_errors.c_str());
    return true;
}

}  // namespace kanv_fuzz
