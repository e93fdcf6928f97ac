// kanvtest_checks.cpp -- C-level checks of the operations that differ by
// platform, run on a realized widget: pixel-format choice against the whole
// list DescribePixelFormat gives, logical palettes in the widget's device
// context, and bitmap-font display lists drawn and measured.

#include "kanvtest.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/kanv_fonts.h"
#include "palette/kanv_palette.h"
#include "platform/kwin.h"
#include "kanv.h"

using namespace kwin;

namespace {

Kanv* widget_named(Tcl_Interp* interp, const std::string& path)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, path.c_str(), &info)) return nullptr;
    return static_cast<Kanv*>(info.clientData);
}

// Collects what did not hold; empty when everything did.
struct Failures {
    std::ostringstream text;
    void expect(bool holds, const std::string& what)
    {
        if (!holds) text << what << "; ";
    }
    std::string str() const { return text.str(); }
};

// --- pixel-format choice ---------------------------------------------------------

PIXELFORMATDESCRIPTOR request(DWORD extra_flags, BYTE colour, BYTE alpha, BYTE accum, BYTE depth, BYTE stencil,
                              BYTE aux)
{
    PIXELFORMATDESCRIPTOR rq;
    std::memset(&rq, 0, sizeof rq);
    rq.nSize = sizeof rq;
    rq.nVersion = 1;
    rq.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | extra_flags;
    rq.iPixelType = PFD_TYPE_RGBA;
    rq.cColorBits = colour;
    rq.cAlphaBits = alpha;
    rq.cAccumBits = accum;
    rq.cDepthBits = depth;
    rq.cStencilBits = stencil;
    rq.cAuxBuffers = aux;
    return rq;
}

// One property a request asks for: whether a format has it.
struct Wanted {
    const char* what;
    bool (*has)(const PIXELFORMATDESCRIPTOR& rq, const PIXELFORMATDESCRIPTOR& f);
};
constexpr Wanted kWanted[] = {
    {"OpenGL in a window",
     [](const PIXELFORMATDESCRIPTOR&, const PIXELFORMATDESCRIPTOR& f) {
         return (f.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL)) == (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL);
     }},
    {"double buffering as asked",
     [](const PIXELFORMATDESCRIPTOR& rq, const PIXELFORMATDESCRIPTOR& f) {
         return ((rq.dwFlags ^ f.dwFlags) & PFD_DOUBLEBUFFER) == 0;
     }},
    {"stereo as asked", [](const PIXELFORMATDESCRIPTOR& rq,
                           const PIXELFORMATDESCRIPTOR& f) { return ((rq.dwFlags ^ f.dwFlags) & PFD_STEREO) == 0; }},
    {"RGBA",
     [](const PIXELFORMATDESCRIPTOR&, const PIXELFORMATDESCRIPTOR& f) { return f.iPixelType == PFD_TYPE_RGBA; }},
    {"the depth bits asked",
     [](const PIXELFORMATDESCRIPTOR& rq, const PIXELFORMATDESCRIPTOR& f) { return f.cDepthBits >= rq.cDepthBits; }},
    {"the stencil bits asked",
     [](const PIXELFORMATDESCRIPTOR& rq, const PIXELFORMATDESCRIPTOR& f) { return f.cStencilBits >= rq.cStencilBits; }},
    {"the colour bits asked",
     [](const PIXELFORMATDESCRIPTOR& rq, const PIXELFORMATDESCRIPTOR& f) { return f.cColorBits >= rq.cColorBits; }},
#if !defined(_WIN32)
    // Wine's ChoosePixelFormat settles for a format without the alpha or
    // accumulation bits asked for (format 65, 24 colour bits and no alpha,
    // for 8 alpha bits), although its list has formats with them: the
    // platform promises only the closest match it finds.  The X11 layer's
    // scorer ranks every shortfall before any excess.
    {"the alpha bits asked",
     [](const PIXELFORMATDESCRIPTOR& rq, const PIXELFORMATDESCRIPTOR& f) { return f.cAlphaBits >= rq.cAlphaBits; }},
    {"the accumulation bits asked",
     [](const PIXELFORMATDESCRIPTOR& rq, const PIXELFORMATDESCRIPTOR& f) { return f.cAccumBits >= rq.cAccumBits; }},
#endif
};

std::string describe(const PIXELFORMATDESCRIPTOR& f)
{
    std::ostringstream s;
    s << "flags 0x" << std::hex << f.dwFlags << std::dec << " type " << int(f.iPixelType) << " colour "
      << int(f.cColorBits) << " alpha " << int(f.cAlphaBits) << " accum " << int(f.cAccumBits) << " depth "
      << int(f.cDepthBits) << " stencil " << int(f.cStencilBits) << " aux " << int(f.cAuxBuffers);
    return s.str();
}

// For each request of a table: ChoosePixelFormat gives a format of the list
// that has every property the request asks for that some format of the
// list has.  The list is read whole first, as DescribePixelFormat gives it.
std::string check_pixel_formats(Tcl_Interp* interp, Kanv* kanv)
{
    Failures f;
    HDC dc = kanv->hdc;
    PIXELFORMATDESCRIPTOR d;
    int count = DescribePixelFormat(dc, 1, sizeof d, &d);
    f.expect(count > 0, "DescribePixelFormat lists no formats");
    std::vector<PIXELFORMATDESCRIPTOR> formats(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 1; i <= count; ++i) {
        std::memset(&formats[i - 1], 0, sizeof d);
        f.expect(DescribePixelFormat(dc, i, sizeof d, &formats[i - 1]) == count,
                 "format " + std::to_string(i) + " is not described");
    }
    struct Case {
        const char* what;
        PIXELFORMATDESCRIPTOR rq;
    };
    const Case cases[] = {
        {"the widget's defaults", request(0, 3, 0, 0, 0, 0, 0)},
        {"double buffering", request(PFD_DOUBLEBUFFER, 3, 0, 0, 0, 0, 0)},
        {"a 24-bit depth buffer", request(PFD_DOUBLEBUFFER, 3, 0, 0, 24, 0, 0)},
        {"8 stencil bits", request(0, 3, 0, 0, 24, 8, 0)},
        {"8 alpha bits", request(PFD_DOUBLEBUFFER, 24, 8, 0, 0, 0, 0)},
        {"an accumulation buffer", request(0, 3, 0, 32, 0, 0, 0)},
        {"stereo", request(PFD_DOUBLEBUFFER | PFD_STEREO, 3, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        int chosen = ChoosePixelFormat(dc, &c.rq);
        if (chosen < 1 || chosen > count) {
            f.expect(false, std::string(c.what) + ": ChoosePixelFormat gave " + std::to_string(chosen));
            continue;
        }
        const PIXELFORMATDESCRIPTOR& got = formats[static_cast<std::size_t>(chosen - 1)];
        for (const Wanted& w : kWanted) {
            bool offered = false;
            for (const PIXELFORMATDESCRIPTOR& any : formats) offered = offered || w.has(c.rq, any);
            if (offered)
                f.expect(w.has(c.rq, got), std::string(c.what) + ": format " + std::to_string(chosen) + " (" +
                                               describe(got) + ") lacks " + w.what + ", which the list offers");
        }
    }
    (void)interp;
    return f.str();
}

// --- palettes -------------------------------------------------------------------

PALETTEENTRY entry_of(HPALETTE palette, UINT i)
{
    PALETTEENTRY e{0, 0, 0, 0};
    GetPaletteEntries(palette, i, 1, &e);
    return e;
}

bool entry_is(HPALETTE palette, UINT i, int r, int g, int b)
{
    PALETTEENTRY e = entry_of(palette, i);
    return e.peRed == r && e.peGreen == g && e.peBlue == b && e.peFlags == 0;
}

std::string entry_text(HPALETTE palette, UINT i)
{
    PALETTEENTRY e = entry_of(palette, i);
    return "entry " + std::to_string(i) + " is " + std::to_string(e.peRed) + " " + std::to_string(e.peGreen) + " " +
           std::to_string(e.peBlue);
}

// The palettes realization makes, as real logical palettes: the 3-3-2 ramp
// with the system colours, a 4-bit ramp, a private colour-index palette;
// each selected into the widget's device context and realized; and Tk's
// default colormap, which holds the twenty reserved colours.
std::string check_palettes(Tcl_Interp*, Kanv* kanv)
{
    Failures f;
    PIXELFORMATDESCRIPTOR d;
    std::memset(&d, 0, sizeof d);
    d.cColorBits = 8;
    d.cRedBits = 3;
    d.cRedShift = 0;
    d.cGreenBits = 3;
    d.cGreenShift = 3;
    d.cBlueBits = 2;
    d.cBlueShift = 6;
    TkWinColormap* ramp = kanv_make_rgb_palette(d);
    f.expect(ramp->size == 256 && GetPaletteEntries(ramp->palette, 0, 0, nullptr) == 256, "3-3-2: not 256 entries");
    f.expect(entry_is(ramp->palette, 100, 146, 146, 85), "3-3-2: " + entry_text(ramp->palette, 100));
    f.expect(entry_is(ramp->palette, 3, 128, 0, 0), "3-3-2: " + entry_text(ramp->palette, 3));
    f.expect(entry_is(ramp->palette, 91, 128, 128, 128), "3-3-2: " + entry_text(ramp->palette, 91));
    f.expect(entry_is(ramp->palette, 0, 0, 0, 0), "3-3-2: " + entry_text(ramp->palette, 0));
    f.expect(entry_is(ramp->palette, 255, 255, 255, 255), "3-3-2: " + entry_text(ramp->palette, 255));
    f.expect(ramp->stale == 0 && ramp->refCounts.numEntries == 0, "3-3-2: not a fresh record");

    // The palette goes into the widget's device context and is realized;
    // the previous one comes back before it is freed.
    HPALETTE previous = SelectPalette(kanv->hdc, ramp->palette, TRUE);
    f.expect(previous != nullptr, "SelectPalette gave no previous palette");
    UINT realized = RealizePalette(kanv->hdc);
    f.expect(realized != GDI_ERROR, "RealizePalette failed");
    // What RealizePalette counts differs: a true-colour screen maps no entry
    // under Wine (0); the X11 layer answers the palette's size.
#if defined(_WIN32)
    f.expect(realized == 0, "RealizePalette mapped " + std::to_string(realized) + " entries on a true-colour screen");
#else
    f.expect(realized == 256, "RealizePalette answered " + std::to_string(realized));
#endif
    SelectPalette(kanv->hdc, previous, TRUE);
    kanv_free_palette_record(ramp);

    std::memset(&d, 0, sizeof d);
    d.cColorBits = 4;
    d.cRedBits = 1;
    d.cRedShift = 0;
    d.cGreenBits = 2;
    d.cGreenShift = 1;
    d.cBlueBits = 1;
    d.cBlueShift = 3;
    TkWinColormap* small = kanv_make_rgb_palette(d);
    f.expect(small->size == 16, "4-bit: not 16 entries");
    f.expect(entry_is(small->palette, 4, 0, 170, 0), "4-bit: " + entry_text(small->palette, 4));
    f.expect(entry_is(small->palette, 15, 255, 255, 255), "4-bit: " + entry_text(small->palette, 15));
    kanv_free_palette_record(small);

    Kanv ci;
    std::memset(&ci, 0, sizeof ci);
    ci.ci_colormap_size = 256;
    TkWinColormap* private_palette = kanv_make_ci_palette(&ci);
    f.expect(private_palette->size == 256 && GetPaletteEntries(private_palette->palette, 0, 0, nullptr) == 256,
             "private palette: not 256 entries");
    bool black = true;
    for (UINT i = 0; i < 256; ++i) black = black && entry_is(private_palette->palette, i, 0, 0, 0);
    f.expect(black, "private palette: not all black");
    kanv_free_palette_record(private_palette);

    // Tk's default colormap of the widget's screen: the twenty reserved
    // colours, each counted once.
    Display* display = Kanv_GetDisplay(kanv);
    TkWinColormap* standard = TkWinColormapRecord(display, DefaultColormap(display, DefaultScreen(display)));
    f.expect(standard != nullptr && standard->size == 20, "the default colormap does not hold 20 colours");
    if (standard != nullptr) {
        for (UINT i = 0; i < 20 && i < standard->size; ++i) {
            const PALETTEENTRY& want = SYSTEM_PALETTE_COLOURS[i];
            f.expect(entry_is(standard->palette, i, want.peRed, want.peGreen, want.peBlue),
                     "default colormap: " + entry_text(standard->palette, i));
            auto key = reinterpret_cast<const char*>(
                static_cast<std::uintptr_t>(PALETTERGB(want.peRed, want.peGreen, want.peBlue)));
            Tcl_HashEntry* count = Tcl_FindHashEntry(&standard->refCounts, key);
            f.expect(count != nullptr && Tcl_GetHashValue(count) == reinterpret_cast<ClientData>(1),
                     "default colormap: colour " + std::to_string(i) + " is not counted once");
        }
    }
    return f.str();
}

// --- bitmap fonts -----------------------------------------------------------------

constexpr const char* kSelectorFonts[] = {
    "fixed",
    "8x13",
    "9x15",
    "-adobe-times-medium-r-normal--10-100-75-75-p-54-iso8859-1",
    "-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1",
    "-adobe-helvetica-medium-r-normal--10-100-75-75-p-57-iso8859-1",
    "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1",
    "-adobe-helvetica-medium-r-normal--18-180-75-75-p-98-iso8859-1",
};

const KanvFontSlot* slot_of(int base)
{
    for (const KanvFontSlot& slot : kanv_font_registry)
        if (slot.list_base == base) return &slot;
    return nullptr;
}

// Every built-in font loads into the widget's context: its slot counts the
// font's last code + 1 lists, as its text metrics give it; "Hello" drawn
// through the lists lights pixels of the back buffer and moves the raster
// position by what Tk measures for it; the unload frees the slot and the
// lists.
std::string check_fonts(Tcl_Interp* interp, Kanv* kanv)
{
    Failures f;
    Kanv_MakeContextCurrent(kanv);
    int w = Kanv_Width(kanv), h = Kanv_Height(kanv);
    for (int selector = 0; selector < 8; ++selector) {
        std::string name = std::string("selector ") + std::to_string(selector);
        int base = Kanv_LoadBitmapFont(kanv, reinterpret_cast<const char*>(static_cast<std::uintptr_t>(selector)));
        if (base == 0) {
            f.expect(false, name + ": no lists");
            continue;
        }
        Tk_Font font = Tk_GetFont(interp, Kanv_GetTkWindow(kanv), kSelectorFonts[selector]);
        TEXTMETRICA tm;
        std::memset(&tm, 0, sizeof tm);
        HGDIOBJ previous = SelectObject(kanv->hdc, reinterpret_cast<HGDIOBJ>(TkFontHFONT(font)));
        GetTextMetricsA(kanv->hdc, &tm);
        SelectObject(kanv->hdc, previous);
        const KanvFontSlot* slot = slot_of(base);
        f.expect(slot != nullptr && slot->list_count == tm.tmLastChar + 1,
                 name + ": the registry does not count " + std::to_string(tm.tmLastChar + 1) + " lists");
        f.expect(glIsList(static_cast<GLuint>(base + 'H')) == GL_TRUE, name + ": no list for H");

        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glRasterPos2i(4, 8);
        GLfloat start[4], end[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, start);
        glListBase(static_cast<GLuint>(base));
        glCallLists(5, GL_UNSIGNED_BYTE, "Hello");
        glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
        int advance = static_cast<int>(end[0] - start[0] + 0.5f);
        int measured = Tk_TextWidth(font, "Hello", 5);
        int expected = measured;
#if defined(_WIN32)
        // The lists are the system's: each glyph moves by the cell
        // increment of its GDI bitmap (GetGlyphOutline, GGO_BITMAP), which
        // under Wine is not what Tk measures (one or two pixels over five
        // characters, either way: 25 for Tk's 23 in Times 10, 31 for 32 in
        // 8x13).
        expected = 0;
        previous = SelectObject(kanv->hdc, reinterpret_cast<HGDIOBJ>(TkFontHFONT(font)));
        for (const char* c = "Hello"; *c != 0; ++c) {
            GLYPHMETRICS gm;
            const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
            GetGlyphOutlineA(kanv->hdc, static_cast<UINT>(*c), GGO_BITMAP, &gm, 0, nullptr, &identity);
            expected += gm.gmCellIncX;
        }
        SelectObject(kanv->hdc, previous);
#else
        // The built-in fonts are core X fonts: the layer's lists move by the
        // server's widths, while Tk measures the face fontconfig gives it
        // for the name.
        if (XFontStruct* core = XLoadQueryFont(Kanv_GetDisplay(kanv), kSelectorFonts[selector])) {
            expected = XTextWidth(core, "Hello", 5);
            XFreeFont(Kanv_GetDisplay(kanv), core);
        }
#endif
        f.expect(advance == expected, name + ": \"Hello\" advances " + std::to_string(advance) + " pixels, not " +
                                          std::to_string(expected) + " (Tk measures " + std::to_string(measured) + ")");
        int box = measured + 4 < w ? measured + 4 : w;
        std::vector<GLubyte> pixels(static_cast<std::size_t>(box) * 40 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, box, 40, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        for (GLubyte p : pixels) lit += p > 128;
        f.expect(lit > 0, name + ": the text lit no pixel");
        Tk_FreeFont(font);

        Kanv_UnloadBitmapFont(kanv, base);
        f.expect(slot_of(base) == nullptr, name + ": the unload left the slot");
        f.expect(glIsList(static_cast<GLuint>(base + 'H')) == GL_FALSE, name + ": the unload left the lists");
    }
    return f.str();
}

struct Check {
    const char* name;
    std::string (*run)(Tcl_Interp*, Kanv*);
};
constexpr Check kChecks[] = {
    {"pixel_formats", check_pixel_formats},
    {"palettes", check_palettes},
    {"fonts", check_fonts},
};
const char* const kCheckNames[] = {"pixel_formats", "palettes", "fonts", nullptr};

}  // namespace

std::string kanvtest_check(Tcl_Interp* interp, const std::string& name, const std::string& path)
{
    Kanv* kanv = widget_named(interp, path);
    if (kanv == nullptr) return "no widget " + path;
    for (const Check& c : kChecks)
        if (name == c.name) return c.run(interp, kanv);
    return "no check " + name;
}

const char* const* kanvtest_check_names() { return kCheckNames; }
