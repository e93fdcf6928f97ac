// The font backend against the real X server, Tk and Mesa: font handles of
// Tk fonts, their text metrics and the glBitmap lists wglUseFontBitmapsA
// makes from core X fonts and from the faces Tk resolves through fontconfig.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xutil.h>
#include <tkInt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/kwin.h"
#include "platform/x11/x11_internal.h"
#include "support/gl_window.h"
#include "support/harness.h"
#include "support/pixel_formats.h"

using namespace kwin;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 120;
// Baseline origin of every string drawn: room for descenders below and to
// the left for negative bearings.
constexpr int kOriginX = 20;
constexpr int kOriginY = 40;

LRESULT font_test_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Lit pixels relative to the baseline origin, x to the right and y up: the
// first row above the baseline is y = 0, the first below is y = -1.
using PixelSet = std::set<std::pair<int, int>>;

struct Box {
    int left = 0, bottom = 0, right = -1, top = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
};

// The smallest box around |pixels|.
Box bounds(const PixelSet& pixels)
{
    Box b;
    bool first = true;
    for (const auto& p : pixels) {
        if (first) {
            b.left = b.right = p.first;
            b.bottom = b.top = p.second;
            first = false;
        }
        b.left = std::min(b.left, p.first);
        b.right = std::max(b.right, p.first);
        b.bottom = std::min(b.bottom, p.second);
        b.top = std::max(b.top, p.second);
    }
    return b;
}

// How many of |pixels| lie in row |y|.
int row_count(const PixelSet& pixels, int y)
{
    int n = 0;
    for (const auto& p : pixels)
        if (p.second == y) ++n;
    return n;
}

// What the X server draws for |text| in core font |fs|, in the same frame.
PixelSet server_rendering(Display* display, XFontStruct* fs, const std::string& text)
{
    const int w = 400, h = 120, px = 40, py = 70;
    Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), w, h, 1);
    XGCValues v;
    v.foreground = 0;
    v.font = fs->fid;
    GC gc = XCreateGC(display, pixmap, GCForeground | GCFont, &v);
    XFillRectangle(display, pixmap, gc, 0, 0, w, h);
    XSetForeground(display, gc, 1);
    XDrawString(display, pixmap, gc, px, py, text.data(), static_cast<int>(text.size()));
    XImage* image = XGetImage(display, pixmap, 0, 0, w, h, 1, XYPixmap);
    PixelSet lit;
    for (int y = 0; image != nullptr && y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (XGetPixel(image, x, y) != 0) lit.insert({x - px, py - 1 - y});
    if (image != nullptr) XDestroyImage(image);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    return lit;
}

// A kWidth x kHeight window inside ".top" with its context current, a
// projection of one unit per pixel and kLists display lists; the Tk fonts
// and core fonts a test asks for are freed after it.
class PlatformFonts : public kanv_test::TkTest {
protected:
    void SetUp() override
    {
        kanv_test::TkTest::SetUp();
        if (HasFatalFailure()) return;
        const char* cls = kanv_test::registered_class("Kanv Font Test", font_test_proc);
        ASSERT_NE(cls, nullptr);
        ASSERT_NO_FATAL_FAILURE(kanv_test::open_gl_window(
            &gl, cls, Tk_GetHWND(top_xid()), kanv_test::request(kanv_test::kWindowGL, 24), kWidth, kHeight));
        pump();

        kanv_test::one_to_one_pixels(kWidth, kHeight);
        list_base = glGenLists(kLists);
        ASSERT_NE(list_base, 0u);
    }

    void TearDown() override
    {
        if (gl.context != nullptr && list_base != 0) {
            wglMakeCurrent(gl.dc, gl.context);
            glDeleteLists(list_base, kLists);
        }
        kanv_test::close_gl_window(&gl);
        for (Tk_Font f : tk_fonts) Tk_FreeFont(f);
        for (XFontStruct* fs : core_fonts) XFreeFont(display, fs);
        kanv_test::TkTest::TearDown();
    }

    // Tk font |description|, freed after the test; null, and a failure,
    // when Tk has none.
    Tk_Font tk_font(const char* description)
    {
        Tk_Font f = Tk_GetFont(interp, main_window, description);
        EXPECT_NE(f, nullptr) << description << ": " << Tcl_GetStringResult(interp);
        if (f != nullptr) tk_fonts.push_back(f);
        return f;
    }

    // The server's metrics of |code| in a one-row font, null when it lacks it.
    static const XCharStruct* server_char(const XFontStruct* fs, unsigned code)
    {
        EXPECT_EQ(fs->max_byte1, 0u);
        if (code < fs->min_char_or_byte2 || code > fs->max_char_or_byte2) return nullptr;
        if (fs->per_char == nullptr) return &fs->max_bounds;
        const XCharStruct* cs = &fs->per_char[code - fs->min_char_or_byte2];
        bool hole = cs->width == 0 && cs->lbearing == 0 && cs->rbearing == 0 && cs->ascent == 0 && cs->descent == 0;
        return hole ? nullptr : cs;
    }

    // How far calling |list| alone moves the raster position along x.
    static float advance(GLuint list)
    {
        glRasterPos2f(kOriginX + 0.5f, kOriginY + 0.5f);
        GLfloat before[4], after[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
        glCallList(list);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        return after[0] - before[0];
    }

    // Core font |name| as the server describes it, freed after the test;
    // null when the server has none.
    XFontStruct* server_font(const char* name)
    {
        XFontStruct* fs = XLoadQueryFont(display, name);
        if (fs != nullptr) core_fonts.push_back(fs);
        return fs;
    }

    // Selects the handle of Tk font |description| and builds lists for 0..255.
    HFONT use_font(const char* description, TEXTMETRICA* tm)
    {
        Tk_Font f = tk_font(description);
        HFONT h = f ? TkFontHFONT(f) : nullptr;
        EXPECT_NE(h, nullptr) << description;
        if (h == nullptr) return nullptr;
        SelectObject(gl.dc, reinterpret_cast<HGDIOBJ>(h));
        EXPECT_EQ(GetTextMetricsA(gl.dc, tm), TRUE);
        EXPECT_EQ(wglUseFontBitmapsA(gl.dc, 0, 256, list_base), TRUE);
        return h;
    }

    // Draws |text| through the lists at the origin; returns the lit pixels
    // and how far the raster position moved (x, y).
    PixelSet draw(const std::string& text, float* dx = nullptr, float* dy = nullptr, GLuint base = 0)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        // Half a pixel in: the transform's rounding cannot pull the bitmap
        // one pixel to the left or down.
        glRasterPos2f(kOriginX + 0.5f, kOriginY + 0.5f);
        GLfloat before[4], after[4];
        GLboolean valid = GL_FALSE;
        glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
        glListBase(base ? base : list_base);
        glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        EXPECT_TRUE(valid);
        glFinish();
        if (dx) *dx = after[0] - before[0];
        if (dy) *dy = after[1] - before[1];
        std::vector<unsigned char> rgba(kWidth * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        PixelSet lit;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (rgba[(y * kWidth + x) * 4] > 127) lit.insert({x - kOriginX, y - kOriginY});
        return lit;
    }

    // Makes |list| a marker: no pixels, but it moves the raster position by
    // 7, so a list that the layer replaced shows that it did.
    static void mark(GLuint list)
    {
        static const GLubyte no_bits = 0;  // Mesa drops a compiled glBitmap with NULL bits
        glNewList(list, GL_COMPILE);
        glBitmap(0, 0, 0, 0, 7, 0, &no_bits);
        glEndList();
    }

    static constexpr GLsizei kLists = 512;
    kanv_test::GLWindow gl;  // the window the tests draw in, its context current
    GLuint list_base = 0;    // the first of kLists display lists of the context
    std::vector<Tk_Font> tk_fonts;
    std::vector<XFontStruct*> core_fonts;
};

// --- core fonts ---------------------------------------------------------------

struct CoreCase {
    const char* name;
    int cell_width;   // 0: proportional
    int cell_height;  // 0: not a character-cell font
    LONG weight;      // what the name the server gives the font says
    BYTE italic;
    LONG resolution;
};

class CoreFonts : public PlatformFonts, public ::testing::WithParamInterface<CoreCase> {};

TEST_P(CoreFonts, MetricsAndGlyphsAreTheServersFont)
{
    const CoreCase& c = GetParam();
    XFontStruct* fs = server_font(c.name);
    ASSERT_NE(fs, nullptr) << c.name << " is not a font of this server";

    Tk_Font f = tk_font(c.name);
    ASSERT_NE(f, nullptr);
    HFONT h = TkFontHFONT(f);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TkFontHFONT(f), h);
    Tk_Font again = tk_font(c.name);
    EXPECT_EQ(TkFontHFONT(again), h);

    SelectObject(gl.dc, reinterpret_cast<HGDIOBJ>(h));
    TEXTMETRICA tm;
    std::memset(&tm, 0xAB, sizeof tm);
    ASSERT_EQ(GetTextMetricsA(gl.dc, &tm), TRUE);
    EXPECT_LE(tm.tmFirstChar, 'A');
    EXPECT_GE(tm.tmLastChar, 'z');
    EXPECT_EQ(tm.tmFirstChar, std::clamp(static_cast<int>(fs->min_byte1 * 256 + fs->min_char_or_byte2), 0, 255));
    EXPECT_EQ(tm.tmLastChar, std::clamp(static_cast<int>(fs->max_byte1 * 256 + fs->max_char_or_byte2), 0, 255));
    EXPECT_EQ(tm.tmAscent, fs->ascent);
    EXPECT_EQ(tm.tmDescent, fs->descent);
    EXPECT_EQ(tm.tmHeight, fs->ascent + fs->descent);
    EXPECT_EQ(tm.tmMaxCharWidth, fs->max_bounds.width);
    EXPECT_EQ(tm.tmWeight, c.weight);
    EXPECT_EQ(tm.tmItalic, c.italic);
    EXPECT_EQ(tm.tmDigitizedAspectX, c.resolution);
    EXPECT_EQ(tm.tmDigitizedAspectY, c.resolution);
    if (c.cell_width != 0) {
        EXPECT_EQ(tm.tmHeight, c.cell_height);
        EXPECT_EQ(tm.tmMaxCharWidth, c.cell_width);
        EXPECT_EQ(tm.tmAveCharWidth, c.cell_width);
        // Bit 0 set means a variable pitch.
        EXPECT_EQ(tm.tmPitchAndFamily & 0x01, 0) << "a character-cell font has a fixed pitch";
    } else {
        EXPECT_NE(tm.tmPitchAndFamily & 0x01, 0) << "a proportional font has a variable pitch";
    }

    for (GLuint code = 0; code < 256; ++code) mark(list_base + code);
    ASSERT_EQ(wglUseFontBitmapsA(gl.dc, 0, 256, list_base), TRUE);

    // Each code moves the raster position by the server's width for it; a
    // code the font lacks (out of its range, or all-zero metrics) got an
    // empty list in place of the marker.
    int lacking = 0;
    for (unsigned code = 0; code < 256; ++code) {
        const XCharStruct* cs = server_char(fs, code);
        if (cs == nullptr) ++lacking;
        EXPECT_EQ(advance(list_base + code), cs ? cs->width : 0) << "code " << code;
    }
    EXPECT_GT(lacking, 0) << "each of these fonts has holes below 256: the case covers them";

    // The raster position moves by the server's width of the string.
    const std::string text = "Kanv: fonts #1 {M}";
    float dx = 0, dy = 0;
    PixelSet lit = draw(text, &dx, &dy);
    int expected = XTextWidth(fs, text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(dx, static_cast<float>(expected));
    EXPECT_EQ(dy, 0.0f);
    if (c.cell_width != 0) {
        EXPECT_EQ(dx, static_cast<float>(text.size() * c.cell_width));
    }
    // Pixel for pixel what the server draws, the right way up.
    EXPECT_FALSE(lit.empty());
    EXPECT_EQ(lit, server_rendering(display, fs, text));

    // Single glyphs stay inside the server's ink box for them, and those of
    // a character-cell font inside their cell: [0, width) x [-descent, ascent).
    for (const char* glyph : {"M", "#", "g"}) {
        SCOPED_TRACE(glyph);
        Box b = bounds(draw(glyph));
        ASSERT_FALSE(b.empty());
        const XCharStruct* cs = server_char(fs, static_cast<unsigned char>(glyph[0]));
        ASSERT_NE(cs, nullptr);
        EXPECT_GE(b.left, cs->lbearing);
        EXPECT_LT(b.right, cs->rbearing);
        EXPECT_GE(b.bottom, -cs->descent);
        EXPECT_LT(b.top, cs->ascent);
        if (c.cell_width != 0) {
            EXPECT_GE(b.left, 0);
            EXPECT_LT(b.right, c.cell_width);
            EXPECT_GE(b.bottom, -tm.tmDescent);
            EXPECT_LT(b.top, c.cell_height - tm.tmDescent);
        }
    }
    // 'g' hangs below the baseline, 'M' sits on it.
    EXPECT_LT(bounds(draw("g")).bottom, 0);
    EXPECT_EQ(bounds(draw("M")).bottom, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Font, CoreFonts,
    ::testing::Values(CoreCase{"8x13", 8, 13, 400, 0, 75}, CoreCase{"9x15", 9, 15, 400, 0, 75},
                      CoreCase{"-adobe-times-medium-r-normal--10-100-75-75-p-54-iso8859-1", 0, 0, 400, 0, 75},
                      CoreCase{"-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1", 0, 0, 400, 0, 75},
                      CoreCase{"-adobe-helvetica-bold-r-normal--14-100-100-100-p-82-iso8859-1", 0, 0, 700, 0, 100},
                      CoreCase{"-adobe-times-medium-i-normal--14-100-100-100-p-73-iso8859-1", 0, 0, 400, 1, 100}),
    [](const ::testing::TestParamInfo<CoreCase>& info) {
        std::string n;
        for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// --- faces Tk resolves through fontconfig -------------------------------------

class FaceFonts : public PlatformFonts, public ::testing::WithParamInterface<const char*> {};

TEST_P(FaceFonts, MetricsAgreeWithTkAndGlyphsStandUpright)
{
    const char* description = GetParam();
    Tk_Font f = tk_font(description);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(server_font(Tk_NameOfFont(f)), nullptr) << "meant to be a font the X server lacks";

    mark(list_base);  // code 0, which the face lacks
    TEXTMETRICA tm;
    ASSERT_NE(use_font(description, &tm), nullptr);
    Tk_FontMetrics fm;
    Tk_GetFontMetrics(f, &fm);
    EXPECT_NEAR(tm.tmAscent + tm.tmDescent, fm.linespace, 2);
    EXPECT_NEAR(tm.tmAscent, fm.ascent, 2);
    EXPECT_NEAR(tm.tmDescent, fm.descent, 2);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_LE(tm.tmFirstChar, ' ');
    EXPECT_GE(tm.tmLastChar, 'z');
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);

    // Glyphs are there and stay within the font's ascent and descent.
    Box m = bounds(draw("M"));
    Box g = bounds(draw("g"));
    ASSERT_FALSE(m.empty());
    ASSERT_FALSE(g.empty());
    EXPECT_LE(m.top, tm.tmAscent);
    EXPECT_GE(g.bottom, -tm.tmDescent - 1);
    EXPECT_LT(g.bottom, m.bottom) << "'g' hangs below the baseline 'M' sits on";
    EXPECT_GE(m.bottom, -1);

    // The right way up: T is widest at the top, L at the bottom.
    PixelSet t = draw("T");
    Box tb = bounds(t);
    EXPECT_GT(row_count(t, tb.top), row_count(t, tb.bottom));
    PixelSet l = draw("L");
    Box lb = bounds(l);
    EXPECT_GT(row_count(l, lb.bottom), row_count(l, lb.top));

    // Advances are whole pixels and the string is about as wide as Tk
    // measures it (hinting for one bit per pixel moves a glyph's advance by a
    // pixel now and then).
    const std::string text = "Hello, Kanv";
    float dx = 0, dy = 0;
    draw(text, &dx, &dy);
    EXPECT_EQ(dy, 0.0f);
    EXPECT_EQ(dx, static_cast<float>(static_cast<int>(dx)));
    int tk_width = Tk_TextWidth(f, text.data(), static_cast<int>(text.size()));
    EXPECT_NEAR(dx, tk_width, text.size() / 2.0);

    // A code the face does not map (below its first) is an empty list.
    ASSERT_GT(tm.tmFirstChar, 0) << "text faces map no control code 0";
    float cx = 1, cy = 1;
    PixelSet none = draw(std::string(1, '\0'), &cx, &cy);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(cx, 0.0f);
    EXPECT_EQ(cy, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Font, FaceFonts, ::testing::Values("Helvetica 14", "{DejaVu Sans} 12", "Courier 18 bold"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n;
                             for (const char* p = info.param; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

// --- handles ------------------------------------------------------------------

TEST_F(PlatformFonts, FontHandlesAreOnePerFontAndDescription)
{
    EXPECT_EQ(TkFontHFONT(nullptr), nullptr);

    int live = x11::live_fonts();
    Tk_Font a = tk_font("Helvetica 13");
    HFONT ha = TkFontHFONT(a);
    ASSERT_NE(ha, nullptr);
    EXPECT_EQ(x11::live_fonts(), live + 1);
    EXPECT_TRUE(x11::is_font(reinterpret_cast<HGDIOBJ>(ha)));

    // Freed and made again by Tk: still the same handle, nothing new.
    Tk_FreeFont(a);
    tk_fonts.clear();
    Tk_Font a2 = tk_font("Helvetica 13");
    EXPECT_EQ(TkFontHFONT(a2), ha);
    EXPECT_EQ(x11::live_fonts(), live + 1);

    // Another size is another handle.
    Tk_Font b = tk_font("Helvetica 21");
    HFONT hb = TkFontHFONT(b);
    ASSERT_NE(hb, nullptr);
    EXPECT_NE(hb, ha);
    EXPECT_EQ(x11::live_fonts(), live + 2);

    // A named font that changes is described anew: a new handle with the
    // new size's metrics, while the old one stays valid.
    eval("font create kanvFontTestNamed -family Helvetica -size 10");
    Tk_Font n1 = tk_font("kanvFontTestNamed");
    HFONT h1 = TkFontHFONT(n1);
    ASSERT_NE(h1, nullptr);
    TEXTMETRICA small, large;
    SelectObject(gl.dc, reinterpret_cast<HGDIOBJ>(h1));
    ASSERT_EQ(GetTextMetricsA(gl.dc, &small), TRUE);
    eval("font configure kanvFontTestNamed -size 30");
    Tk_Font n2 = tk_font("kanvFontTestNamed");
    HFONT h2 = TkFontHFONT(n2);
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, h1);
    SelectObject(gl.dc, reinterpret_cast<HGDIOBJ>(h2));
    ASSERT_EQ(GetTextMetricsA(gl.dc, &large), TRUE);
    EXPECT_GT(large.tmHeight, small.tmHeight + 10);
    EXPECT_TRUE(x11::is_font(reinterpret_cast<HGDIOBJ>(h1)));

    // Not a font: a palette, a made-up font handle, a null handle.
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE palette = CreatePalette(&lp);
    EXPECT_FALSE(x11::is_font(reinterpret_cast<HGDIOBJ>(palette)));
    DeleteObject(reinterpret_cast<HGDIOBJ>(palette));
    HGDIOBJ forged = reinterpret_cast<HGDIOBJ>(reinterpret_cast<std::uintptr_t>(ha) + (1u << 20) * 8);
    EXPECT_FALSE(x11::is_font(forged));
    EXPECT_FALSE(x11::is_font(nullptr));
    TEXTMETRICA tm;
    EXPECT_EQ(x11::font_metrics(forged, &tm), FALSE);
    EXPECT_EQ(x11::font_bitmaps(forged, display, 0, 1, list_base), FALSE);
}

TEST_F(PlatformFonts, SelectObjectReturnsThePreviousFont)
{
    TEXTMETRICA tm;
    EXPECT_EQ(GetTextMetricsA(gl.dc, &tm), FALSE) << "no font selected yet";

    HGDIOBJ fixed = reinterpret_cast<HGDIOBJ>(TkFontHFONT(tk_font("8x13")));
    HGDIOBJ face = reinterpret_cast<HGDIOBJ>(TkFontHFONT(tk_font("Helvetica 16")));
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(SelectObject(gl.dc, fixed), nullptr);
    EXPECT_EQ(SelectObject(gl.dc, face), fixed);
    EXPECT_EQ(SelectObject(gl.dc, fixed), face);

    // A handle that is no font changes nothing.
    HGDIOBJ forged = reinterpret_cast<HGDIOBJ>(reinterpret_cast<std::uintptr_t>(face) + (1u << 20) * 8);
    EXPECT_EQ(SelectObject(gl.dc, forged), nullptr);
    ASSERT_EQ(GetTextMetricsA(gl.dc, &tm), TRUE);
    EXPECT_EQ(tm.tmHeight, 13) << "8x13 is still the one selected";
    EXPECT_EQ(GetTextMetricsA(gl.dc, nullptr), FALSE);
}

TEST_F(PlatformFonts, BitmapsNeedACurrentContext)
{
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(TkFontHFONT(tk_font("9x15")));
    ASSERT_NE(h, nullptr);
    // Lists 'A'..'Z' at |base|, addressed by character code through base - 'A'.
    const GLuint base = list_base + 256;
    for (GLuint i = 0; i < 27; ++i) mark(base + i);
    float dx = 0;

    EXPECT_EQ(wglUseFontBitmapsA(gl.dc, 'A', 26, base), FALSE) << "no font selected yet";
    SelectObject(gl.dc, h);
    ASSERT_EQ(wglMakeCurrent(nullptr, nullptr), TRUE);
    EXPECT_EQ(wglUseFontBitmapsA(gl.dc, 'A', 26, base), FALSE);
    ASSERT_EQ(wglMakeCurrent(gl.dc, gl.context), TRUE);
    EXPECT_TRUE(draw("MW", &dx, nullptr, base - 'A').empty());
    EXPECT_EQ(dx, 14.0f) << "the markers are untouched: nothing was made without a context";

    EXPECT_EQ(wglUseFontBitmapsA(gl.dc, 'A', 26, 0), FALSE) << "0 names no list";
    ASSERT_EQ(wglUseFontBitmapsA(gl.dc, 'A', 26, base), TRUE);
    PixelSet via_offset = draw("MW", &dx, nullptr, base - 'A');
    EXPECT_FALSE(via_offset.empty());
    EXPECT_EQ(dx, 18.0f);
    draw("[", &dx, nullptr, base - 'A');
    EXPECT_EQ(dx, 7.0f) << "only |count| lists: the one after them is still a marker";

    // List i holds code first + i: the same glyphs as lists made from code 0.
    ASSERT_EQ(wglUseFontBitmapsA(gl.dc, 0, 256, list_base), TRUE);
    EXPECT_EQ(draw("MW"), via_offset);
}

TEST_F(PlatformFonts, BitmapsIgnoreTheCallersUnpackStateAndRestoreIt)
{
    for (const char* description : {"8x13", "Helvetica 14"}) {
        SCOPED_TRACE(description);
        TEXTMETRICA tm;
        ASSERT_NE(use_font(description, &tm), nullptr);
        PixelSet plain = draw("Fg%");
        ASSERT_FALSE(plain.empty());

        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 40);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
        ASSERT_EQ(wglUseFontBitmapsA(gl.dc, 0, 256, list_base), TRUE);
        GLint alignment = 0, lsb = 0, row_length = 0, skip_rows = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsb);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
        EXPECT_EQ(alignment, 8);
        EXPECT_EQ(lsb, GL_TRUE);
        EXPECT_EQ(row_length, 40);
        EXPECT_EQ(skip_rows, 2);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        EXPECT_EQ(draw("Fg%"), plain);
    }
}

TEST_F(PlatformFonts, CodesACoreFontLacksAreEmptyLists)
{
    // 8x13 has one row of 256 codes: 256 and up are not in it.
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(TkFontHFONT(tk_font("8x13")));
    ASSERT_NE(h, nullptr);
    SelectObject(gl.dc, h);
    XFontStruct* fs = server_font("8x13");
    ASSERT_NE(fs, nullptr);
    ASSERT_EQ(fs->max_byte1, 0u);
    for (GLuint i = 0; i < 4; ++i) mark(list_base + i);
    ASSERT_EQ(wglUseFontBitmapsA(gl.dc, 0x100, 4, list_base), TRUE);
    float dx = 1, dy = 1;
    EXPECT_TRUE(draw(std::string("\x00\x01\x02\x03", 4), &dx, &dy).empty());
    EXPECT_EQ(dx, 0.0f) << "the markers were replaced by empty lists";
    EXPECT_EQ(dy, 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
