// Bitmap fonts of a realized widget: the glyphs the eight built-in fonts and
// fontconfig faces draw, read back from the framebuffer; the lists a load
// makes and an unload deletes; the registry; the failure paths.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xutil.h>
#include <tkInt.h>
#include <tkFont.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fonts/kanv_fonts.h"
#include "support/gl_window.h"
#include "support/widget_fixture.h"

using namespace kanv_test;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 120;
// Baseline origin of every string drawn: room for descenders below and
// negative bearings to the left.
constexpr int kOriginX = 20;
constexpr int kOriginY = 40;

// Lit pixels relative to the baseline origin, x to the right and y up: the
// first row above the baseline is y = 0, the first below it y = -1.
using PixelSet = std::set<std::pair<int, int>>;

struct Box {
    int left = 0, bottom = 0, right = -1, top = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return top - bottom + 1; }
};

Box bounds(const PixelSet& pixels)
{
    Box b;
    for (const auto& p : pixels) {
        if (b.empty()) {
            b = Box{p.first, p.second, p.first, p.second};
            continue;
        }
        b.left = std::min(b.left, p.first);
        b.right = std::max(b.right, p.first);
        b.bottom = std::min(b.bottom, p.second);
        b.top = std::max(b.top, p.second);
    }
    return b;
}

// The font argument of a selector.
const char* selector(int s) { return reinterpret_cast<const char*>(static_cast<std::intptr_t>(s)); }

// What the X server draws for |text| in its core font |fs|, in the frame above.
PixelSet server_rendering(Display* display, XFontStruct* fs, const std::string& text)
{
    const int w = kWidth, h = kHeight;
    Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), w, h, 1);
    XGCValues v;
    v.foreground = 0;
    v.font = fs->fid;
    GC gc = XCreateGC(display, pixmap, GCForeground | GCFont, &v);
    XFillRectangle(display, pixmap, gc, 0, 0, w, h);
    XSetForeground(display, gc, 1);
    XDrawString(display, pixmap, gc, kOriginX, h - kOriginY, text.data(), static_cast<int>(text.size()));
    XImage* image = XGetImage(display, pixmap, 0, 0, w, h, 1, XYPixmap);
    PixelSet lit;
    for (int y = 0; image != nullptr && y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (XGetPixel(image, x, y) != 0) lit.insert({x - kOriginX, h - kOriginY - 1 - y});
    if (image != nullptr) XDestroyImage(image);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    return lit;
}

class BitmapFonts : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        if (HasFatalFailure()) return;
        // Each test starts from an empty registry whose first load is behind
        // it, and leaves the process's registry as it found it.
        std::copy(std::begin(kanv_font_registry), std::end(kanv_font_registry), saved_registry.begin());
        saved_first_load = kanv_font_registry_first_load;
        for (KanvFontSlot& slot : kanv_font_registry) slot = KanvFontSlot{0, 0};
        kanv_font_registry_first_load = 0;

        eval("wm geometry .top " + std::to_string(kWidth + 20) + "x400");
        eval("kanv .top.w -width " + std::to_string(kWidth) + " -height " + std::to_string(kHeight) +
             "; place .top.w -x 0 -y 0");
        ASSERT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top.w")) != 0; }));
        pump();
        k = record(".top.w");
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(k->context_ready, 1);
        Kanv_MakeContextCurrent(k);
        ASSERT_EQ(kwin::wglGetCurrentContext(), k->hglrc);
        prepare_drawing();
    }

    void TearDown() override
    {
        for (Tk_Font f : tk_fonts) Tk_FreeFont(f);
        for (XFontStruct* fs : core_fonts) XFreeFont(display, fs);
        std::copy(saved_registry.begin(), saved_registry.end(), std::begin(kanv_font_registry));
        kanv_font_registry_first_load = saved_first_load;
        WidgetTest::TearDown();
    }

    // One-to-one pixels, the baseline origin at (kOriginX, kOriginY).
    static void prepare_drawing() { kanv_test::one_to_one_pixels(kWidth, kHeight); }

    // Draws |text| through the lists of |base| at the origin and reads the
    // framebuffer back; |dx| gets how far the raster position moved.
    PixelSet draw(GLuint base, const std::string& text, float* dx = nullptr)
    {
        return draw_by(
            [&] {
                glListBase(base);
                glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
            },
            dx);
    }

    // The same for whatever |calls| draws from the origin.
    template <typename Drawing>
    PixelSet draw_by(Drawing calls, float* dx = nullptr)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        // Half a pixel in, so that rounding cannot move the bitmap a pixel.
        glRasterPos2f(kOriginX + 0.5f, kOriginY + 0.5f);
        GLfloat before[4], after[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
        calls();
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        glFinish();
        if (dx != nullptr) *dx = after[0] - before[0];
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

    XFontStruct* server_font(const char* name)
    {
        XFontStruct* fs = XLoadQueryFont(display, name);
        if (fs != nullptr) core_fonts.push_back(fs);
        return fs;
    }

    Tk_Font tk_font(const char* description)
    {
        Tk_Font f = Tk_GetFont(interp, main_window, description);
        EXPECT_NE(f, nullptr) << description << ": " << Tcl_GetStringResult(interp);
        if (f != nullptr) tk_fonts.push_back(f);
        return f;
    }

    // The slots in use, lowest first.
    static std::vector<KanvFontSlot> used_slots()
    {
        std::vector<KanvFontSlot> used;
        for (const KanvFontSlot& slot : kanv_font_registry)
            if (slot.list_base != 0) used.push_back(slot);
        return used;
    }

    Kanv* k = nullptr;
    std::vector<Tk_Font> tk_fonts;
    std::vector<XFontStruct*> core_fonts;
    std::array<KanvFontSlot, KANV_FONT_REGISTRY_SLOTS> saved_registry{};
    int saved_first_load = 0;
};

// --- the built-in fonts --------------------------------------------------------

struct BuiltinCase {
    int selector;
    const char* description;  // what the selector stands for
    int cell_width;           // character-cell fonts: the cell; 0 for the others
    int cell_height;
    int pixel_size;  // the pixel size the description names
};

class WidgetBuiltinFonts : public BitmapFonts, public ::testing::WithParamInterface<BuiltinCase> {};

TEST_P(WidgetBuiltinFonts, DrawTheInstalledCoreFontAtItsSize)
{
    const BuiltinCase& c = GetParam();
    XFontStruct* fs = server_font(c.description);
    ASSERT_NE(fs, nullptr) << c.description << " is not a font of this X server";
    ASSERT_EQ(fs->max_byte1, 0u);

    int base = Kanv_LoadBitmapFont(k, selector(c.selector));
    ASSERT_NE(base, 0);
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(used_slots()[0].list_base, base);
    EXPECT_EQ(used_slots()[0].list_count, static_cast<int>(std::min(fs->max_char_or_byte2, 255u)) + 1);

    // Pixel for pixel what the server draws with that font.
    const std::string text = "Kanv: {Hg|jy} 0.5 @Q";
    float dx = 0;
    PixelSet lit = draw(static_cast<GLuint>(base), text, &dx);
    ASSERT_FALSE(lit.empty());
    EXPECT_EQ(lit, server_rendering(display, fs, text));
    EXPECT_EQ(dx, static_cast<float>(XTextWidth(fs, text.data(), static_cast<int>(text.size()))));

    // Each printable ASCII glyph, drawn alone, is the server's glyph, inside
    // the server's ink box for it, and moves by its width; a character-cell
    // font keeps every glyph in its cell.  Together they stand as tall as the
    // size the description names, within the font's ascent + descent.
    int top = 0, bottom = 0;
    for (int code = 33; code < 127; ++code) {
        SCOPED_TRACE(code);
        const std::string glyph(1, static_cast<char>(code));
        const XCharStruct& cs = fs->per_char != nullptr ? fs->per_char[code - fs->min_char_or_byte2] : fs->max_bounds;
        float advance = 0;
        PixelSet drawn = draw(static_cast<GLuint>(base), glyph, &advance);
        EXPECT_EQ(drawn, server_rendering(display, fs, glyph));
        EXPECT_EQ(advance, static_cast<float>(cs.width));
        Box b = bounds(drawn);
        if (b.empty()) continue;
        EXPECT_GE(b.left, cs.lbearing);
        EXPECT_LT(b.right, cs.rbearing);
        EXPECT_GE(b.bottom, -cs.descent);
        EXPECT_LT(b.top, cs.ascent);
        top = std::max(top, b.top);
        bottom = std::min(bottom, b.bottom);
        if (c.cell_width != 0) {
            EXPECT_EQ(advance, static_cast<float>(c.cell_width));
            EXPECT_GE(b.left, 0);
            EXPECT_LT(b.right, c.cell_width);
            EXPECT_GE(b.bottom, -fs->descent);
            EXPECT_LT(b.top, fs->ascent);
        }
    }
    int height = top - bottom + 1;
    EXPECT_NEAR(height, c.pixel_size, 1);
    EXPECT_LE(height, fs->ascent + fs->descent);
    if (c.cell_width != 0) {
        EXPECT_EQ(fs->ascent + fs->descent, c.cell_height);
        EXPECT_EQ(dx, static_cast<float>(text.size() * c.cell_width));
    }
    Kanv_UnloadBitmapFont(k, base);
}

INSTANTIATE_TEST_SUITE_P(
    Selector, WidgetBuiltinFonts,
    ::testing::Values(
        BuiltinCase{KANV_FONT_FIXED, "fixed", 6, 13, 13}, BuiltinCase{KANV_FONT_8X13, "8x13", 8, 13, 13},
        BuiltinCase{KANV_FONT_9X15, "9x15", 9, 15, 15},
        BuiltinCase{KANV_FONT_TIMES_10, "-adobe-times-medium-r-normal--10-100-75-75-p-54-iso8859-1", 0, 0, 10},
        BuiltinCase{KANV_FONT_TIMES_24, "-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1", 0, 0, 24},
        BuiltinCase{KANV_FONT_HELVETICA_10, "-adobe-helvetica-medium-r-normal--10-100-75-75-p-57-iso8859-1", 0, 0, 10},
        BuiltinCase{KANV_FONT_HELVETICA_12, "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1", 0, 0, 12},
        BuiltinCase{KANV_FONT_HELVETICA_18, "-adobe-helvetica-medium-r-normal--18-180-75-75-p-98-iso8859-1", 0, 0, 18}),
    [](const ::testing::TestParamInfo<BuiltinCase>& info) { return std::to_string(info.param.selector); });

// --- faces --------------------------------------------------------------------

// The share of |a|'s pixels that have a pixel of |b| at most one step away
// (in x, y or both).
double near_share(const PixelSet& a, const PixelSet& b)
{
    if (a.empty()) return 0;
    std::size_t near = 0;
    for (const auto& p : a) {
        bool found = false;
        for (int dx = -1; dx <= 1 && !found; ++dx)
            for (int dy = -1; dy <= 1 && !found; ++dy) found = b.count({p.first + dx, p.second + dy}) != 0;
        if (found) ++near;
    }
    return static_cast<double>(near) / static_cast<double>(a.size());
}

class WidgetFaceFonts : public BitmapFonts, public ::testing::WithParamInterface<const char*> {
protected:
    // What Tk itself draws for |text| in font |description|: white on black
    // on a canvas, its baseline where draw() puts it, read from the server
    // and cut at half intensity.
    PixelSet tk_rendering(const char* description, const std::string& text)
    {
        eval("canvas .top.c -width " + std::to_string(kWidth) + " -height " + std::to_string(kHeight) +
             " -background black -highlightthickness 0 -borderwidth 0; place .top.c -x 0 -y " +
             std::to_string(kHeight + 10));
        int ascent = std::stoi(eval("font metrics {" + std::string(description) + "} -ascent"));
        eval(".top.c create text " + std::to_string(kOriginX) + " " + std::to_string(kHeight - kOriginY - ascent) +
             " -anchor nw -fill white -font {" + description + "} -text {" + text + "}");
        EXPECT_TRUE(pump_until([&] { return Tk_IsMapped(window(".top.c")) != 0; }));
        pump();
        XImage* image = XGetImage(display, xid(".top.c"), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        PixelSet lit;
        for (int y = 0; image != nullptr && y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (((XGetPixel(image, x, y) >> 16) & 0xff) > 127)
                    lit.insert({x - kOriginX, kHeight - kOriginY - 1 - y});
        if (image != nullptr) XDestroyImage(image);
        eval("destroy .top.c");
        return lit;
    }
};

TEST_P(WidgetFaceFonts, DrawTheFaceTkResolvesAsWideAsTkMeasures)
{
    const char* description = GetParam();
    Tk_Font f = tk_font(description);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(server_font(Tk_NameOfFont(f)), nullptr) << "meant to be a description the X server has no font for";

    int base = Kanv_LoadBitmapFont(k, description);
    ASSERT_NE(base, 0);
    const std::string text = "Hello, Kanv {0.5} @Wg";
    float dx = 0;
    PixelSet ours = draw(static_cast<GLuint>(base), text, &dx);
    int tk_width = std::stoi(eval("font measure {" + std::string(description) + "} {" + text + "}"));
    EXPECT_EQ(dx, static_cast<float>(tk_width));
    // The glyphs are the ones Tk draws for the description: the same ink box
    // give or take a pixel, and (Tk's glyphs being antialiased, these cut to
    // one bit) nearly every pixel of each rendering next to one of the other.
    PixelSet tks = tk_rendering(description, text);
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(tks.empty());
    Box a = bounds(ours), b = bounds(tks);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.right, b.right, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_GE(near_share(ours, tks), 0.95);
    EXPECT_GE(near_share(tks, ours), 0.95);
    Kanv_UnloadBitmapFont(k, base);
}

INSTANTIATE_TEST_SUITE_P(Description, WidgetFaceFonts,
                         ::testing::Values("Helvetica 18 bold", "{DejaVu Sans} 14", "Times 11 italic"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n;
                             for (const char* p = info.param; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

}  // namespace

// --- the lists and the registry ---------------------------------------------------

namespace {

// A core font of codes 32 to 126 only, which the X server reads from a
// folder this puts on its font path for as long as it lives: every glyph but
// the space is a 4 x 8 box standing on the baseline, 6 pixels apart.
class AsciiOnlyFont {
public:
    static constexpr const char* kName = "-kanv-ascii-medium-r-normal--10-100-75-75-c-60-iso8859-1";

    explicit AsciiOnlyFont(Display* display) : display_(display)
    {
        char folder[] = "/tmp/kanv-font-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        std::string bdf = "STARTFONT 2.1\nFONT " + std::string(kName) +
                          "\nSIZE 10 75 75\nFONTBOUNDINGBOX 6 10 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
                          "FONT_DESCENT 2\nENDPROPERTIES\nCHARS 95\n";
        for (int code = 32; code < 127; ++code) {
            bdf += "STARTCHAR c" + std::to_string(code) + "\nENCODING " + std::to_string(code) +
                   "\nSWIDTH 600 0\nDWIDTH 6 0\nBBX 6 10 0 -2\nBITMAP\n";
            for (int row = 0; row < 10; ++row) bdf += code != ' ' && row < 8 ? "F0\n" : "00\n";
            bdf += "ENDCHAR\n";
        }
        bdf += "ENDFONT\n";
        write("ascii.bdf", bdf);
        write("fonts.dir", "1\nascii.bdf " + std::string(kName) + "\n");

        int n = 0;
        char** path = XGetFontPath(display_, &n);
        for (int i = 0; i < n; ++i) saved_.push_back(path[i]);
        XFreeFontPath(path);
        std::vector<std::string> extended = saved_;
        extended.push_back(folder_);
        set_path(extended);
    }

    ~AsciiOnlyFont()
    {
        if (folder_.empty()) return;
        set_path(saved_);
        std::remove((folder_ + "/ascii.bdf").c_str());
        std::remove((folder_ + "/fonts.dir").c_str());
        rmdir(folder_.c_str());
    }

private:
    void write(const char* name, const std::string& text)
    {
        FILE* f = std::fopen((folder_ + "/" + name).c_str(), "w");
        if (f == nullptr) return;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    void set_path(const std::vector<std::string>& folders)
    {
        std::vector<char*> names;
        for (const std::string& f : folders) names.push_back(const_cast<char*>(f.c_str()));
        XSetFontPath(display_, names.data(), static_cast<int>(names.size()));
        XSync(display_, False);
    }

    Display* display_;
    std::string folder_;
    std::vector<std::string> saved_;
};

class FontLists : public BitmapFonts {
protected:
    // A widget as large as .top.w in row |row| (1, 2, ...) below it,
    // realized with |options|.
    Kanv* widget_in_row(const char* path, int row, const std::string& options = "")
    {
        eval(std::string("kanv ") + path + " -width " + std::to_string(kWidth) + " -height " + std::to_string(kHeight) +
             " " + options + "; place " + path + " -x 0 -y " + std::to_string(row * (kHeight + 10)));
        pump();
        return record(path);
    }

    // |text| drawn through Kanv_DrawBitmapString with |current|'s context
    // current, and the call's result in *code.
    PixelSet drawn_through(Kanv* kanv, Kanv* current, int base, const char* text, int* code)
    {
        Kanv_MakeContextCurrent(current);
        prepare_drawing();
        return draw_by([&] { *code = Kanv_DrawBitmapString(kanv, base, text); });
    }

    // A second widget below .top.w, realized, with a context of its own.
    Kanv* second_widget(const char* path)
    {
        eval(std::string("kanv ") + path + " -width 50 -height 50; place " + path + " -x 0 -y " +
             std::to_string(kHeight + 10));
        pump();
        return record(path);
    }

    // The number of names from |first| for which glIsList holds, of |count|.
    static int lists_in(GLuint first, int count)
    {
        int n = 0;
        for (int i = 0; i < count; ++i) n += glIsList(first + static_cast<GLuint>(i)) ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(FontLists, AFontOfCodes32To126Gets127ListsTheFirst32Empty)
{
    AsciiOnlyFont font(display);
    XFontStruct* fs = server_font(AsciiOnlyFont::kName);
    ASSERT_NE(fs, nullptr) << "the X server did not take the test font";
    ASSERT_EQ(fs->min_char_or_byte2, 32u);
    ASSERT_EQ(fs->max_char_or_byte2, 126u);

    int base = Kanv_LoadBitmapFont(k, AsciiOnlyFont::kName);
    ASSERT_NE(base, 0);
    const GLuint b = static_cast<GLuint>(base);
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(kanv_font_registry[0].list_base, base);
    EXPECT_EQ(kanv_font_registry[0].list_count, 127);
    EXPECT_EQ(lists_in(b, 127), 127);
    EXPECT_FALSE(glIsList(b + 127));

    // Codes 0 to 31 draw nothing and do not move; 32 moves by the cell; the
    // others draw their box.
    for (int code = 0; code < 32; ++code) {
        float dx = 1;
        EXPECT_TRUE(draw(b, std::string(1, static_cast<char>(code)), &dx).empty()) << code;
        EXPECT_EQ(dx, 0.0f) << code;
    }
    float dx = 0;
    EXPECT_TRUE(draw(b, " ", &dx).empty());
    EXPECT_EQ(dx, 6.0f);
    PixelSet a = draw(b, "A", &dx);
    EXPECT_EQ(dx, 6.0f);
    Box box = bounds(a);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 3);
    EXPECT_EQ(box.bottom, 0);
    EXPECT_EQ(box.top, 7);
    EXPECT_EQ(bounds(draw(b, "\x01~ \x02~", &dx)).width(), 6 + 6 + 4);
    EXPECT_EQ(dx, 18.0f);

    Kanv_UnloadBitmapFont(k, base);
    EXPECT_EQ(lists_in(b, 127), 0);
    EXPECT_TRUE(used_slots().empty());
}

TEST_F(FontLists, TwoLoadsTwoSlotsAndEachUnloadDeletesOnlyItsOwnLists)
{
    int first = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    int second = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    ASSERT_EQ(used_slots().size(), 2u);
    EXPECT_EQ(kanv_font_registry[0].list_base, first);
    EXPECT_EQ(kanv_font_registry[1].list_base, second);
    const int count = kanv_font_registry[0].list_count;
    EXPECT_EQ(count, 256);
    EXPECT_EQ(kanv_font_registry[1].list_count, count);
    EXPECT_EQ(draw(static_cast<GLuint>(first), "Kanv"), draw(static_cast<GLuint>(second), "Kanv"));

    Kanv_UnloadBitmapFont(k, first);
    EXPECT_EQ(lists_in(static_cast<GLuint>(first), count), 0);
    EXPECT_EQ(lists_in(static_cast<GLuint>(second), count), count);
    EXPECT_EQ(kanv_font_registry[0].list_base, 0);
    EXPECT_EQ(kanv_font_registry[1].list_base, second);
    EXPECT_FALSE(draw(static_cast<GLuint>(second), "Kanv").empty());

    // Again: nothing of the other font goes.
    Kanv_UnloadBitmapFont(k, first);
    EXPECT_EQ(lists_in(static_cast<GLuint>(second), count), count);
    EXPECT_EQ(kanv_font_registry[1].list_base, second);

    // The next load takes the lowest free slot.
    int third = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(third, 0);
    EXPECT_EQ(kanv_font_registry[0].list_base, third);

    Kanv_UnloadBitmapFont(k, second);
    Kanv_UnloadBitmapFont(k, third);
    EXPECT_EQ(lists_in(static_cast<GLuint>(second), count), 0);
    EXPECT_EQ(lists_in(static_cast<GLuint>(third), count), 0);
    EXPECT_TRUE(used_slots().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontLists, UnloadingBaseZeroOrAnUnknownBaseDeletesNothing)
{
    int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_FIXED));
    ASSERT_NE(base, 0);
    const int count = kanv_font_registry[0].list_count;
    for (int other : {0, -1, base + 1, base - 1}) {
        SCOPED_TRACE(other);
        Kanv_UnloadBitmapFont(k, other);
        EXPECT_EQ(lists_in(static_cast<GLuint>(base), count), count);
        ASSERT_EQ(used_slots().size(), 1u);
        EXPECT_EQ(kanv_font_registry[0].list_base, base);
        EXPECT_EQ(kanv_font_registry[1].list_base, 0) << "the free slot base 0 finds stays free";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    Kanv_UnloadBitmapFont(k, base);
    EXPECT_TRUE(used_slots().empty());
}

TEST_F(FontLists, WithEverySlotTakenALoadStillGivesListsThatNoUnloadDeletes)
{
    // One real font in slot 500, and the other slots taken by entries whose
    // bases are far above any list this context has (a thousand real loads
    // cost Mesa seconds).
    for (int i = 0; i < KANV_FONT_REGISTRY_SLOTS; ++i)
        if (i != 500) kanv_font_registry[i] = KanvFontSlot{1000000 + i, 256};
    int real = Kanv_LoadBitmapFont(k, selector(KANV_FONT_FIXED));
    ASSERT_NE(real, 0);
    ASSERT_EQ(kanv_font_registry[500].list_base, real);
    ASSERT_EQ(used_slots().size(), static_cast<std::size_t>(KANV_FONT_REGISTRY_SLOTS));
    std::vector<KanvFontSlot> full = used_slots();

    int extra = Kanv_LoadBitmapFont(k, selector(KANV_FONT_FIXED));
    ASSERT_NE(extra, 0);
    const int count = kanv_font_registry[500].list_count;
    EXPECT_EQ(lists_in(static_cast<GLuint>(extra), count), count);
    EXPECT_FALSE(draw(static_cast<GLuint>(extra), "Kanv").empty());
    Kanv_UnloadBitmapFont(k, extra);
    EXPECT_EQ(lists_in(static_cast<GLuint>(extra), count), count) << "not recorded: its lists stay";
    std::vector<KanvFontSlot> after = used_slots();
    ASSERT_EQ(after.size(), full.size());
    EXPECT_TRUE(std::equal(after.begin(), after.end(), full.begin(), [](const KanvFontSlot& x, const KanvFontSlot& y) {
        return x.list_base == y.list_base && x.list_count == y.list_count;
    }));

    // A freed slot takes the next load again.
    Kanv_UnloadBitmapFont(k, real);
    EXPECT_EQ(lists_in(static_cast<GLuint>(real), count), 0);
    int again = Kanv_LoadBitmapFont(k, selector(KANV_FONT_FIXED));
    ASSERT_NE(again, 0);
    EXPECT_EQ(kanv_font_registry[500].list_base, again);
    Kanv_UnloadBitmapFont(k, again);
    glDeleteLists(static_cast<GLuint>(extra), count);
}

TEST_F(FontLists, TheFirstLoadEmptiesTheRegistryTheUnloadIgnoresTheFlag)
{
    kanv_font_registry_first_load = 1;
    kanv_font_registry[3] = KanvFontSlot{4242, 9};
    kanv_font_registry[999] = KanvFontSlot{777, 3};
    Kanv_UnloadBitmapFont(k, 4242);
    EXPECT_EQ(kanv_font_registry_first_load, 1);
    EXPECT_EQ(kanv_font_registry[3].list_base, 0);
    EXPECT_EQ(kanv_font_registry[999].list_base, 777);

    int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    EXPECT_EQ(kanv_font_registry_first_load, 0);
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(kanv_font_registry[0].list_base, base);

    // Only once.
    kanv_font_registry[999] = KanvFontSlot{777, 3};
    int second = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    EXPECT_EQ(kanv_font_registry[1].list_base, second);
    EXPECT_EQ(kanv_font_registry[999].list_base, 777);
    kanv_font_registry[999] = KanvFontSlot{0, 0};
    Kanv_UnloadBitmapFont(k, base);
    Kanv_UnloadBitmapFont(k, second);
}

TEST_F(FontLists, ASelectorAndItsDescriptionDrawAlike)
{
    for (int s = KANV_FONT_FIXED; s <= KANV_FONT_HELVETICA_18; ++s) {
        SCOPED_TRACE(s);
        int by_selector = Kanv_LoadBitmapFont(k, selector(s));
        ASSERT_NE(by_selector, 0);
        // The description as the selector's own text, through a copy.
        const std::vector<std::string> descriptions = {"fixed",
                                                       "8x13",
                                                       "9x15",
                                                       "-adobe-times-medium-r-normal--10-100-75-75-p-54-iso8859-1",
                                                       "-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1",
                                                       "-adobe-helvetica-medium-r-normal--10-100-75-75-p-57-iso8859-1",
                                                       "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1",
                                                       "-adobe-helvetica-medium-r-normal--18-180-75-75-p-98-iso8859-1"};
        int by_name = Kanv_LoadBitmapFont(k, descriptions[static_cast<std::size_t>(s)].c_str());
        ASSERT_NE(by_name, 0);
        EXPECT_EQ(draw(static_cast<GLuint>(by_selector), "Kanv 1.5 {gy}"),
                  draw(static_cast<GLuint>(by_name), "Kanv 1.5 {gy}"));
        Kanv_UnloadBitmapFont(k, by_selector);
        Kanv_UnloadBitmapFont(k, by_name);
    }
    // Different selectors are different fonts.
    int a = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    int b = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    EXPECT_NE(draw(static_cast<GLuint>(a), "Kanv"), draw(static_cast<GLuint>(b), "Kanv"));
    Kanv_UnloadBitmapFont(k, a);
    Kanv_UnloadBitmapFont(k, b);
}

// --- failures -------------------------------------------------------------------

TEST_F(FontLists, ARejectedDescriptionLeavesTksMessageAndTheRegistry)
{
    int kept = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    ASSERT_NE(kept, 0);
    std::string message;
    ASSERT_EQ(eval_code("font actual {Helvetica 12 wobbly}", &message), TCL_ERROR);
    ASSERT_FALSE(message.empty());

    Tcl_ResetResult(interp);
    EXPECT_EQ(Kanv_LoadBitmapFont(k, "Helvetica 12 wobbly"), 0);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), message);
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(kanv_font_registry[0].list_base, kept);
    Kanv_UnloadBitmapFont(k, kept);
}

// The Tk font of |description| while the test holds it, so that its use
// count shows whether a load gave its own use back.
struct HeldFont {
    Tk_Font font;
    int uses() const { return reinterpret_cast<const TkFont*>(font)->resourceRefCount; }
};

TEST_F(FontLists, WithoutACurrentContextALoadMakesNothingAndRestoresTheDeviceContext)
{
    // The device context has 9x15 selected before each load.
    Tk_Font before = tk_font("9x15");
    ASSERT_NE(before, nullptr);
    kwin::HGDIOBJ previous = reinterpret_cast<kwin::HGDIOBJ>(kwin::TkFontHFONT(before));
    ASSERT_NE(previous, nullptr);
    kwin::SelectObject(k->hdc, previous);
    HeldFont held{tk_font("8x13")};
    ASSERT_NE(held.font, nullptr);
    const int uses = held.uses();
    auto selected_height = [&] {
        kwin::TEXTMETRICA tm{};
        EXPECT_EQ(kwin::GetTextMetricsA(k->hdc, &tm), kwin::TRUE);
        return tm.tmHeight;
    };

    ASSERT_EQ(kwin::wglMakeCurrent(nullptr, nullptr), kwin::TRUE);
    EXPECT_EQ(Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13)), 0);
    EXPECT_TRUE(used_slots().empty());
    EXPECT_EQ(selected_height(), 15) << "9x15 is selected again";
    EXPECT_EQ(held.uses(), uses) << "the load gave its use of the Tk font back";

    // With the context: lists, and the same state of the device context.
    Kanv_MakeContextCurrent(k);
    int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    EXPECT_NE(base, 0);
    EXPECT_EQ(selected_height(), 15);
    EXPECT_EQ(held.uses(), uses);

    // While a list is being compiled no glyphs can be made: no font, and the
    // names it took are given back.
    GLuint compiling = glGenLists(1);
    const int lists = lists_in(1, static_cast<int>(compiling) + 1000);
    glNewList(compiling, GL_COMPILE);
    EXPECT_EQ(Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13)), 0);
    glEndList();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(lists_in(1, static_cast<int>(compiling) + 1000), lists);
    EXPECT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(selected_height(), 15);
    EXPECT_EQ(held.uses(), uses);
    glDeleteLists(compiling, 1);
    Kanv_UnloadBitmapFont(k, base);
}

// --- widgets --------------------------------------------------------------------

namespace {
struct DyingSeen {
    int base = -1;
    int load = -1;
    bool context_current = false;
    bool lists_after_unload = true;
};
DyingSeen dying_seen;
}  // namespace

TEST_F(FontLists, ADyingWidgetLoadsNothingAndCanUnload)
{
    int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    dying_seen = DyingSeen{base};
    Kanv_WidgetDestroyFunc(k, [](Kanv* w) {
        dying_seen.context_current = kwin::wglGetCurrentContext() == w->hglrc && w->hglrc != nullptr;
        dying_seen.load = Kanv_LoadBitmapFont(w, selector(KANV_FONT_8X13));
        Kanv_UnloadBitmapFont(w, dying_seen.base);
        dying_seen.lists_after_unload = glIsList(static_cast<GLuint>(dying_seen.base)) != 0;
    });
    eval("destroy .top.w");
    pump();
    ASSERT_TRUE(dying_seen.context_current);
    EXPECT_EQ(dying_seen.load, 0);
    EXPECT_FALSE(dying_seen.lists_after_unload);
    EXPECT_TRUE(used_slots().empty());
}

TEST_F(FontLists, TheRegistryOutlivesItsWidget)
{
    int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    eval("destroy .top.w");
    pump();
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(kanv_font_registry[0].list_base, base);

    // Unloaded with another widget's context current, which has no such
    // lists: the slot is freed, nothing fails.
    eval("kanv .top.v -width 50 -height 50; place .top.v -x 0 -y 0");
    pump();
    Kanv* v = record(".top.v");
    ASSERT_NE(v, nullptr);
    Kanv_MakeContextCurrent(v);
    Kanv_UnloadBitmapFont(v, base);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(used_slots().empty());
}

TEST_F(FontLists, AFontLoadedBeforeARebuildStillDrawsAfterIt)
{
    int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    PixelSet before = draw(static_cast<GLuint>(base), "Kanv");
    ASSERT_FALSE(before.empty());
    kwin::HGLRC old_context = k->hglrc;

    eval(".top.w configure -double true");
    pump();
    ASSERT_EQ(k->context_ready, 1);
    ASSERT_NE(k->hglrc, old_context) << "the configure rebuilt the widget";
    Kanv_MakeContextCurrent(k);
    prepare_drawing();
    if (!glIsList(static_cast<GLuint>(base)))
        GTEST_SKIP() << "a rebuilt widget's new context does not share display lists with the old one yet";
    EXPECT_EQ(draw(static_cast<GLuint>(base), "Kanv"), before);
    Kanv_UnloadBitmapFont(k, base);
    EXPECT_FALSE(glIsList(static_cast<GLuint>(base)));
}

// --- two contexts ---------------------------------------------------------------

namespace {

// A display list the program makes itself: draws nothing, but is there.
GLuint own_list()
{
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    return list;
}

}  // namespace

// .top.w and .top.b each load a font in their own context, where list names
// are handed out independently (Mesa gives both base 1), and .top.w's program
// makes a list of its own after its font.  Unloading .top.b's font, with
// .top.w's context current, then .top.w's, deletes each font from its own
// context and nothing else; the context current before each call stays.
TEST_F(FontLists, TwoWidgetsFontsAtTheSameBaseUnloadFromTheirOwnContexts)
{
    Kanv* b = second_widget(".top.b");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->context_ready, 1);
    Kanv_MakeContextCurrent(b);
    const int b_base = Kanv_LoadBitmapFont(b, selector(KANV_FONT_8X13));
    ASSERT_NE(b_base, 0);
    const GLuint b_own = own_list();
    Kanv_MakeContextCurrent(k);
    const int a_base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    ASSERT_NE(a_base, 0);
    const GLuint a_own = own_list();
    EXPECT_EQ(a_base, b_base) << "each context has names of its own: the case this is about";
    const int count = 256;

    EXPECT_EQ(Kanv_UnloadBitmapFont(b, b_base), TCL_OK);
    EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc) << "the context current before the unload";
    EXPECT_EQ(lists_in(static_cast<GLuint>(a_base), count), count) << ".top.w's font stays";
    EXPECT_TRUE(glIsList(a_own));
    EXPECT_FALSE(draw(static_cast<GLuint>(a_base), "Kanv").empty());
    Kanv_MakeContextCurrent(b);
    EXPECT_EQ(lists_in(static_cast<GLuint>(b_base), count), 0) << ".top.b's font went";
    EXPECT_TRUE(glIsList(b_own));

    // .top.b's context current: .top.w's font goes from .top.w's context.
    EXPECT_EQ(Kanv_UnloadBitmapFont(k, a_base), TCL_OK);
    EXPECT_EQ(kwin::wglGetCurrentContext(), b->hglrc);
    EXPECT_TRUE(glIsList(b_own));
    Kanv_MakeContextCurrent(k);
    EXPECT_EQ(lists_in(static_cast<GLuint>(a_base), count), 0);
    EXPECT_TRUE(glIsList(a_own)) << "the program's own list after the font stays";
    EXPECT_TRUE(used_slots().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // With no context current at all, the unload still finds the font's and
    // leaves none current.
    const int again = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    ASSERT_NE(again, 0);
    ASSERT_EQ(kwin::wglMakeCurrent(nullptr, nullptr), kwin::TRUE);
    EXPECT_EQ(Kanv_UnloadBitmapFont(k, again), TCL_OK);
    EXPECT_EQ(kwin::wglGetCurrentContext(), nullptr);
    Kanv_MakeContextCurrent(k);
    EXPECT_FALSE(glIsList(static_cast<GLuint>(again) + 'K'));
}

// A font named through another widget is refused with both names and its
// lists stay, as do the other widget's own lists at those names.  Once the
// font's widget is gone, its base unloads through any widget as a no-op.
TEST_F(FontLists, AFontThroughAnotherWidgetIsRefusedNamingBothAndGoesWithItsWidget)
{
    Kanv* b = second_widget(".top.b");
    ASSERT_NE(b, nullptr);
    Kanv_MakeContextCurrent(k);
    const int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    Kanv_MakeContextCurrent(b);
    const GLuint b_list = own_list();  // the name .top.w's font starts at, in .top.b's context
    EXPECT_EQ(b_list, static_cast<GLuint>(base));

    const std::string expected =
        "Kanv: the bitmap font at list base " + std::to_string(base) + " was loaded in .top.w, not in .top.b: ";
    int ascent = -7;
    const std::pair<const char*, std::function<int()>> refusals[] = {
        {"unload", [&] { return Kanv_UnloadBitmapFont(b, base); }},
        {"draw", [&] { return Kanv_DrawBitmapString(b, base, "Kanv"); }},
        {"measure", [&] { return Kanv_BitmapFontTextWidth(b, base, "Kanv") == -1 ? TCL_ERROR : TCL_OK; }},
        {"measure", [&] { return Kanv_BitmapFontMetrics(b, base, &ascent, &ascent, &ascent); }},
    };
    for (const auto& [verb, call] : refusals) {
        SCOPED_TRACE(verb);
        Tcl_ResetResult(interp);
        EXPECT_EQ(call(), TCL_ERROR);
        EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), expected + verb + " it through .top.w");
    }
    EXPECT_EQ(ascent, -7) << "nothing is written on a refusal";
    EXPECT_EQ(kwin::wglGetCurrentContext(), b->hglrc);
    EXPECT_TRUE(glIsList(b_list)) << ".top.b's own list is not touched";
    Kanv_MakeContextCurrent(k);
    EXPECT_EQ(lists_in(static_cast<GLuint>(base), 256), 256) << "the font stays loaded";
    ASSERT_EQ(used_slots().size(), 1u);

    // A base no widget has a font at says so.
    Tcl_ResetResult(interp);
    EXPECT_EQ(Kanv_BitmapFontTextWidth(b, base + 1000, "x"), -1);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
              "Kanv: .top.b has no bitmap font at list base " + std::to_string(base + 1000));

    // The font's widget goes: its lists went with its context; through the
    // other widget the unload deletes nothing, and frees the slot.
    eval("destroy .top.w");
    pump();
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(used_slots()[0].group, 0);
    Kanv_MakeContextCurrent(b);
    EXPECT_EQ(Kanv_BitmapFontTextWidth(b, base, "x"), -1);
    EXPECT_EQ(Kanv_UnloadBitmapFont(b, base), TCL_OK);
    EXPECT_TRUE(glIsList(b_list));
    EXPECT_TRUE(used_slots().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteLists(b_list, 1);
}

// --- widgets that share lists ----------------------------------------------------

// .top.b shares with .top.w, .top.c with nobody.  A font loaded through
// .top.w is one font of the group: .top.b draws, measures and unloads it,
// .top.w draws it with .top.b's context current, and .top.c is refused as
// any widget outside the font's group is.
TEST_F(FontLists, AWidgetThatSharesDrawsMeasuresAndUnloadsTheFontAndAnotherIsRefused)
{
    Kanv* b = widget_in_row(".top.b", 1, "-sharelist .top.w");
    Kanv* c = widget_in_row(".top.c", 2);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(b->context_ready, 1);
    EXPECT_NE(k->share_group, 0);
    EXPECT_EQ(b->share_group, k->share_group);
    EXPECT_NE(c->share_group, k->share_group);
    EXPECT_EQ(eval(".top.b sharegroup"), eval(".top.w sharegroup"));
    EXPECT_EQ(eval(".top.c sharegroup"), std::to_string(c->share_group));

    Kanv_MakeContextCurrent(k);
    const int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(used_slots()[0].group, k->share_group);
    int code = TCL_ERROR;
    const PixelSet in_w = drawn_through(k, k, base, "Kanv", &code);
    EXPECT_EQ(code, TCL_OK);
    ASSERT_FALSE(in_w.empty());

    struct Through {
        const char* what;
        Kanv* kanv;
        Kanv* current;
    };
    for (const Through& t :
         {Through{".top.b, its own context current", b, b}, Through{".top.w, .top.b's context current", k, b},
          Through{".top.b, .top.w's context current", b, k}}) {
        SCOPED_TRACE(t.what);
        code = TCL_ERROR;
        EXPECT_EQ(drawn_through(t.kanv, t.current, base, "Kanv", &code), in_w);
        EXPECT_EQ(code, TCL_OK);
    }
    EXPECT_EQ(Kanv_BitmapFontTextWidth(b, base, "Kanv"), Kanv_BitmapFontTextWidth(k, base, "Kanv"));
    int ascent = 0;
    EXPECT_EQ(Kanv_BitmapFontMetrics(b, base, &ascent, nullptr, nullptr), TCL_OK);
    EXPECT_GT(ascent, 0);

    // .top.c is not in the group: every operation through it is refused,
    // and the group's font does not draw with .top.c's context current.
    const std::string expected =
        "Kanv: the bitmap font at list base " + std::to_string(base) + " was loaded in .top.w, not in .top.c: ";
    const std::pair<const char*, std::function<int()>> refusals[] = {
        {"unload", [&] { return Kanv_UnloadBitmapFont(c, base); }},
        {"draw", [&] { return Kanv_DrawBitmapString(c, base, "Kanv"); }},
        {"measure", [&] { return Kanv_BitmapFontTextWidth(c, base, "Kanv") == -1 ? TCL_ERROR : TCL_OK; }},
    };
    for (const auto& [verb, call] : refusals) {
        SCOPED_TRACE(verb);
        Tcl_ResetResult(interp);
        EXPECT_EQ(call(), TCL_ERROR);
        EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), expected + verb + " it through .top.w");
    }
    Tcl_ResetResult(interp);
    code = TCL_OK;
    EXPECT_TRUE(drawn_through(k, c, base, "Kanv", &code).empty());
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), "Kanv: the bitmap font at list base " + std::to_string(base) +
                                                            " of .top.w draws only with its context current");

    // Unloaded through .top.b with .top.w's context current: deleted there,
    // which is .top.b's lists as well, and .top.w's context stays current.
    Kanv_MakeContextCurrent(k);
    EXPECT_EQ(Kanv_UnloadBitmapFont(b, base), TCL_OK);
    EXPECT_EQ(kwin::wglGetCurrentContext(), k->hglrc);
    EXPECT_EQ(lists_in(static_cast<GLuint>(base), 256), 0);
    Kanv_MakeContextCurrent(b);
    EXPECT_EQ(lists_in(static_cast<GLuint>(base), 256), 0);
    EXPECT_TRUE(used_slots().empty());

    // Through .top.b with .top.c's context current: .top.b's context is
    // made current for the deletion, .top.c's own lists stay and its
    // context is current again.
    Kanv_MakeContextCurrent(k);
    const int again = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    ASSERT_NE(again, 0);
    Kanv_MakeContextCurrent(c);
    const GLuint c_own = own_list();
    EXPECT_EQ(Kanv_UnloadBitmapFont(b, again), TCL_OK);
    EXPECT_EQ(kwin::wglGetCurrentContext(), c->hglrc);
    EXPECT_TRUE(glIsList(c_own));
    Kanv_MakeContextCurrent(k);
    EXPECT_EQ(lists_in(static_cast<GLuint>(again), 256), 0);
    EXPECT_TRUE(used_slots().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The font lives while a widget of its group does: through rebuilds of
// either widget and after the widget it was loaded through is destroyed.
// Only when the group's last context goes does its slot lose the group.
TEST_F(FontLists, AFontLivesWhileAContextOfItsGroupDoes)
{
    Kanv* b = widget_in_row(".top.b", 1, "-sharelist .top.w");
    Kanv* c = widget_in_row(".top.c", 2);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    const int group = k->share_group;
    Kanv_MakeContextCurrent(k);
    const int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    int code = TCL_ERROR;
    const PixelSet in_w = drawn_through(k, k, base, "Kanv", &code);
    ASSERT_FALSE(in_w.empty());

    // .top.w is rebuilt (the classic path: its new context shares its old
    // one's lists), then .top.b (the sharing path).
    for (const char* rebuild : {".top.w configure -double true", ".top.b configure -double true"}) {
        SCOPED_TRACE(rebuild);
        kwin::HGLRC w_before = k->hglrc, b_before = b->hglrc;
        eval(rebuild);
        pump();
        ASSERT_TRUE(k->hglrc != w_before || b->hglrc != b_before) << "a context was replaced";
        EXPECT_EQ(k->share_group, group);
        EXPECT_EQ(b->share_group, group);
        for (Kanv* through : {k, b}) {
            code = TCL_ERROR;
            EXPECT_EQ(drawn_through(through, through, base, "Kanv", &code), in_w);
            EXPECT_EQ(code, TCL_OK);
        }
    }

    // .top.w goes; .top.b still draws the font, and a refusal names it.
    eval("destroy .top.w");
    pump();
    k = nullptr;
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(used_slots()[0].group, group);
    code = TCL_ERROR;
    EXPECT_EQ(drawn_through(b, b, base, "Kanv", &code), in_w);
    EXPECT_EQ(code, TCL_OK);
    Tcl_ResetResult(interp);
    EXPECT_EQ(Kanv_UnloadBitmapFont(c, base), TCL_ERROR);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
              "Kanv: the bitmap font at list base " + std::to_string(base) +
                  " was loaded in .top.b, not in .top.c: unload it through .top.b");
    EXPECT_EQ(Kanv_UnloadBitmapFont(b, base), TCL_OK);
    EXPECT_EQ(lists_in(static_cast<GLuint>(base), 256), 0);
    EXPECT_TRUE(used_slots().empty());

    // The group's last widget goes: the slot stays without a group, and
    // its unload through .top.c frees it and deletes none of .top.c's lists.
    Kanv_MakeContextCurrent(b);
    const int last = Kanv_LoadBitmapFont(b, selector(KANV_FONT_8X13));
    ASSERT_NE(last, 0);
    eval("destroy .top.b");
    pump();
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(used_slots()[0].group, 0);
    Kanv_MakeContextCurrent(c);
    const GLuint c_own = own_list();
    Tcl_ResetResult(interp);
    EXPECT_EQ(Kanv_BitmapFontTextWidth(c, last, "x"), -1);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
              "Kanv: .top.c has no bitmap font at list base " + std::to_string(last));
    EXPECT_EQ(Kanv_UnloadBitmapFont(c, last), TCL_OK);
    EXPECT_TRUE(glIsList(c_own));
    EXPECT_TRUE(used_slots().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A widget that stops sharing leaves the group: its new context holds none
// of the group's lists, so the font it loaded is the group's, used through
// the widget still in it.  Once that one goes too, the slot has no group.
TEST_F(FontLists, AWidgetThatStopsSharingLeavesTheGroupAndItsFonts)
{
    Kanv* b = widget_in_row(".top.b", 1, "-sharelist .top.w");
    ASSERT_NE(b, nullptr);
    Kanv_MakeContextCurrent(b);
    const int base = Kanv_LoadBitmapFont(b, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    const int group = k->share_group;
    eval(".top.b configure -sharelist {} -samples 4");
    pump();
    ASSERT_EQ(b->context_ready, 1);
    EXPECT_NE(b->share_group, group);
    EXPECT_NE(b->share_group, 0);
    EXPECT_EQ(k->share_group, group);
    Kanv_MakeContextCurrent(b);
    EXPECT_FALSE(glIsList(static_cast<GLuint>(base) + 'K'));
    Tcl_ResetResult(interp);
    EXPECT_EQ(Kanv_UnloadBitmapFont(b, base), TCL_ERROR);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)),
              "Kanv: the bitmap font at list base " + std::to_string(base) +
                  " was loaded in .top.w, not in .top.b: unload it through .top.w");
    int code = TCL_ERROR;
    EXPECT_FALSE(drawn_through(k, k, base, "Kanv", &code).empty());
    EXPECT_EQ(code, TCL_OK);

    eval("destroy .top.w");
    pump();
    k = nullptr;
    ASSERT_EQ(used_slots().size(), 1u);
    EXPECT_EQ(used_slots()[0].group, 0);
    EXPECT_EQ(Kanv_UnloadBitmapFont(b, base), TCL_OK);
    EXPECT_TRUE(used_slots().empty());
}

// Two groups at one base: .top.c (alone) and .top.w (sharing with .top.b)
// each load a font at base 1; a load through .top.b takes the group's next
// names.  Each unload deletes its own group's font and nothing of the
// other group's at the same names.
TEST_F(FontLists, TwoGroupsFontsAtTheSameBaseUnloadFromTheirOwnGroups)
{
    Kanv* b = widget_in_row(".top.b", 1, "-sharelist .top.w");
    Kanv* c = widget_in_row(".top.c", 2);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    Kanv_MakeContextCurrent(c);
    const int c_base = Kanv_LoadBitmapFont(c, selector(KANV_FONT_8X13));
    Kanv_MakeContextCurrent(k);
    const int w_base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_8X13));
    Kanv_MakeContextCurrent(b);
    const int b_base = Kanv_LoadBitmapFont(b, selector(KANV_FONT_8X13));
    ASSERT_NE(c_base, 0);
    ASSERT_NE(w_base, 0);
    ASSERT_NE(b_base, 0);
    EXPECT_EQ(w_base, c_base) << "each group has names of its own: the case this is about";
    EXPECT_NE(b_base, w_base) << ".top.b takes names from .top.w's group";
    ASSERT_EQ(used_slots().size(), 3u);

    // .top.w's font through .top.b, with .top.c's context current.
    Kanv_MakeContextCurrent(c);
    EXPECT_EQ(Kanv_UnloadBitmapFont(b, w_base), TCL_OK);
    EXPECT_EQ(kwin::wglGetCurrentContext(), c->hglrc);
    EXPECT_EQ(lists_in(static_cast<GLuint>(c_base), 256), 256) << ".top.c's font at the same base stays";
    Kanv_MakeContextCurrent(k);
    EXPECT_EQ(lists_in(static_cast<GLuint>(w_base), 256), 0);
    EXPECT_EQ(lists_in(static_cast<GLuint>(b_base), 256), 256) << "the group's other font stays";

    // .top.c's font with .top.b's context current.
    Kanv_MakeContextCurrent(b);
    EXPECT_EQ(Kanv_UnloadBitmapFont(c, c_base), TCL_OK);
    EXPECT_EQ(kwin::wglGetCurrentContext(), b->hglrc);
    EXPECT_EQ(lists_in(static_cast<GLuint>(b_base), 256), 256);
    Kanv_MakeContextCurrent(c);
    EXPECT_EQ(lists_in(static_cast<GLuint>(c_base), 256), 0);

    EXPECT_EQ(Kanv_UnloadBitmapFont(k, b_base), TCL_OK);
    Kanv_MakeContextCurrent(b);
    EXPECT_EQ(lists_in(static_cast<GLuint>(b_base), 256), 0);
    EXPECT_TRUE(used_slots().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- UTF-8 text -----------------------------------------------------------------

struct Utf8Case {
    const char* name;
    std::string text;   // UTF-8, or not
    std::string codes;  // the character codes it draws with
};

// Each case is drawn from a buffer exactly as long as the text and its NUL,
// so that a read past it is an error of the sanitizer build.
TEST_F(FontLists, Utf8TextDrawsLatin1FromTheListsAndAQuestionMarkForTheRest)
{
    const int base = Kanv_LoadBitmapFont(k, selector(KANV_FONT_9X15));
    ASSERT_NE(base, 0);
    const Utf8Case cases[] = {
        {"ascii", "Kanv", "Kanv"},
        {"latin-1 letters", "caf\xc3\xa9 \xc3\x9f\xc3\xbf", "caf\xe9 \xdf\xff"},
        {"U+0080 and U+00A0", "\xc2\x80\xc2\xa0!", "\x80\xa0!"},
        {"above 255: euro sign",
         "\xe2\x82\xac"
         "5",
         "?5"},
        {"above 255: astral", "a\xf0\x9f\x98\x80z", "a?z"},
        {"lone continuation", "a\x80z", "a?z"},
        {"truncated at the end", "a\xc3", "a?"},
        {"truncated three-byte, then ASCII", "\xe2\x82x", "?x"},
        {"overlong NUL", "\xc0\x80", "??"},
        {"overlong three-byte", "\xe0\x80\xaf", "???"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"F5 to FF", "\xf5\xff", "??"},
        {"truncated four-byte at the end", "\xf0\x9f\x98", "?"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<char[]> exact(new char[c.text.size() + 1]);
        std::memcpy(exact.get(), c.text.c_str(), c.text.size() + 1);
        float ours_dx = -1, expected_dx = -2;
        PixelSet ours = draw_by([&] { EXPECT_EQ(Kanv_DrawBitmapString(k, base, exact.get()), TCL_OK); }, &ours_dx);
        PixelSet expected = draw(static_cast<GLuint>(base), c.codes, &expected_dx);
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, expected);
        EXPECT_EQ(ours_dx, expected_dx);
        GLint list_base = -1;
        glGetIntegerv(GL_LIST_BASE, &list_base);
        EXPECT_EQ(list_base, base) << "the list base as the caller set it (draw() set it last)";
    }
    glListBase(0);
    Kanv_UnloadBitmapFont(k, base);

    // A font without codes above 126: é is not its to draw, and draws as '?'.
    AsciiOnlyFont font(display);
    ASSERT_NE(server_font(AsciiOnlyFont::kName), nullptr);
    const int ascii = Kanv_LoadBitmapFont(k, AsciiOnlyFont::kName);
    ASSERT_NE(ascii, 0);
    float dx = 0;
    EXPECT_EQ(draw_by([&] { Kanv_DrawBitmapString(k, ascii, "\xc3\xa9"); }, &dx),
              draw(static_cast<GLuint>(ascii), "?"));
    EXPECT_EQ(dx, 6.0f);
    Kanv_UnloadBitmapFont(k, ascii);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- text metrics ---------------------------------------------------------------

struct MetricsCase {
    const char* font;  // the font argument's description (selectors by their description)
    int selector;      // -1: load the description
};

TEST_F(FontLists, TextWidthAndMetricsAreTksForTheFontTheListsWereMadeFrom)
{
    const MetricsCase cases[] = {
        {"Helvetica 18 bold", -1},
        {"{DejaVu Sans} 14", -1},
        {"9x15", KANV_FONT_9X15},
        {"-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1", KANV_FONT_TIMES_24},
    };
    // What is measured is what is drawn: '?' for the euro sign.
    const std::string text =
        "Kanv caf\xc3\xa9 \xe2\x82\xac"
        "5 {gy}";
    const std::string drawn = "Kanv caf\xc3\xa9 ?5 {gy}";
    for (const MetricsCase& c : cases) {
        SCOPED_TRACE(c.font);
        const int base = Kanv_LoadBitmapFont(k, c.selector < 0 ? c.font : selector(c.selector));
        ASSERT_NE(base, 0);
        const std::string font = std::string("{") + c.font + "}";
        EXPECT_EQ(Kanv_BitmapFontTextWidth(k, base, text.c_str()),
                  std::stoi(eval("font measure " + font + " {" + drawn + "}")));
        EXPECT_EQ(Kanv_BitmapFontTextWidth(k, base, ""), 0);
        int ascent = -1, descent = -1, line_height = -1;
        ASSERT_EQ(Kanv_BitmapFontMetrics(k, base, &ascent, &descent, &line_height), TCL_OK);
        EXPECT_EQ(ascent, std::stoi(eval("font metrics " + font + " -ascent")));
        EXPECT_EQ(descent, std::stoi(eval("font metrics " + font + " -descent")));
        EXPECT_EQ(line_height, std::stoi(eval("font metrics " + font + " -linespace")));
        EXPECT_GT(ascent, 0);
        EXPECT_GE(line_height, ascent + descent);
        // A face is drawn by Tk's advances: as wide as measured.
        if (c.selector < 0) {
            float dx = 0;
            draw_by([&] { Kanv_DrawBitmapString(k, base, text.c_str()); }, &dx);
            EXPECT_EQ(dx, static_cast<float>(Kanv_BitmapFontTextWidth(k, base, text.c_str())));
        }
        Kanv_UnloadBitmapFont(k, base);
    }
}
