// x11_font.cpp -- native font handles for Tk fonts, their text metrics and
// their glBitmap display lists.
//
// A Tk font gets one handle per display and description, made on first use
// and kept for as long as the process runs, or until its display closes
// (then the handles of that display stop being fonts).  Two kinds:
//   * core fonts -- the font's name is one the X server can open ("fixed",
//     "8x13", an XLFD).  The XFontStruct is kept with the handle; glyphs are
//     drawn by the server into a 1-bit pixmap and read back.
//   * faces -- anything else.  Tk 8.6 draws those through Xft, so we resolve
//     the TkFont's attributes with fontconfig the way Xft does and render the
//     matched file with FreeType, monochrome, and move along the line by
//     Tk's own advance of each character.  The face is opened for each
//     wglUseFontBitmapsA and closed again; the handle only keeps the file, the
//     pixel size, the synthesis flags and Tk's advances.
// Character codes are Latin-1 / Unicode code points (a 16-bit core font
// takes code c as byte1 = c >> 8, byte2 = c & 0xff).

// For glBindBuffer (unpack buffers, GL 2.1).
#define GL_GLEXT_PROTOTYPES 1

#include <tkInt.h>
#include <tkFont.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xatom.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "x11_internal.h"

namespace kwin {

namespace x11 {

namespace {

struct FontObject {
    Display* display = nullptr;
    int screen = 0;
    TEXTMETRICA metrics{};

    // Core font: kept open for the life of the handle.
    XFontStruct* core = nullptr;

    // Face: what it takes to open it again.
    std::string file;
    int face_index = 0;
    double pixel_size = 0;
    bool embolden = false;
    bool transformed = false;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    // How far Tk moves along a line for each code below 256 (-1: not
    // measured).  Tk lays out text with Xft's hinted advances, which monochrome
    // hinting does not reproduce; the lists take Tk's, so that a string drawn
    // through them is as wide as Tk measures it.
    std::vector<int> tk_advances;
};

HandleTable<FontObject> fonts(TAG_FONT);

// (display, description) -> handle.
std::map<std::pair<Display*, std::string>, HFONT> font_cache;

// Windows' TEXTMETRIC pitch-and-family bits.  TMPF_FIXED_PITCH set means a
// *variable* pitch font: the name is historical.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;

// Codes are done in batches of this many: one pixmap or one pass over the
// face, then their lists.
constexpr DWORD kBatch = 256;

// The largest glyph cell, either way, that is made into display lists.  A
// font past it (a pixel size of thousands, or Tk's scaling raised so far
// that a point size becomes one) would take minutes to rasterise and
// gigabytes of bitmaps: 224 glyphs of 1024 x 1024 already hold 28 MB.
constexpr long kMaxGlyphPixels = 1024;

// The cache key of a Tk font: its name and attributes, and the metrics Tk
// resolved them to.  The same description is another font under another
// "tk scaling" (a point size becomes another pixel size), so the metrics
// keep a handle made under one scaling from standing in under another.
std::string describe(Tk_Font font, const char* name, const TkFontAttributes& fa)
{
    Tk_FontMetrics fm{};
    Tk_GetFontMetrics(font, &fm);
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%.17g|%d|%d|%d|%d|%d", fa.size, fa.weight, fa.slant, fm.ascent, fm.descent,
                  fm.linespace);
    std::string key = name ? name : "";
    key += '\x1f';
    key += fa.family ? fa.family : "";
    key += '\x1f';
    key += numbers;
    return key;
}

// --- glyphs -> display lists --------------------------------------------------

struct Glyph {
    bool present = false;
    int width = 0, height = 0;
    float xorig = 0, yorig = 0, xmove = 0;
    std::vector<GLubyte> bits;  // rows bottom to top, (width + 7) / 8 bytes each, MSB first
    void set(int gx, int gy_from_top)
    {
        int row = height - 1 - gy_from_top;
        bits[static_cast<std::size_t>(row) * ((width + 7) / 8) + gx / 8] |= static_cast<GLubyte>(0x80 >> (gx % 8));
    }
    void allocate(int w, int h)
    {
        width = w > 0 && h > 0 ? w : 0;
        height = w > 0 && h > 0 ? h : 0;
        bits.assign(static_cast<std::size_t>((width + 7) / 8) * height, 0);
    }
};

bool gl_version_at_least(int major, int minor)
{
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int ma = 0, mi = 0;
    if (v == nullptr || std::sscanf(v, "%d.%d", &ma, &mi) != 2) return false;
    return ma > major || (ma == major && mi >= minor);
}

void compile_lists(const std::vector<Glyph>& glyphs, DWORD list_base)
{
    // glBitmap reads client memory at compile time, through the unpack state
    // the caller left: set ours, put theirs back afterwards.
    GLint unpack_buffer = 0;
    bool has_unpack_buffers = gl_version_at_least(2, 1);
    if (has_unpack_buffers) {
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer);
        if (unpack_buffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // An empty glyph (a space) still needs a non-null pointer: Mesa compiles
    // glBitmap(0, 0, ..., NULL) as out of memory and drops the advance.
    static const GLubyte no_bits = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        glNewList(list_base + static_cast<GLuint>(i), GL_COMPILE);
        if (g.present) {
            glBitmap(g.width, g.height, g.xorig, g.yorig, g.xmove, 0.0f, g.bits.empty() ? &no_bits : g.bits.data());
        }
        glEndList();
    }
    glPopClientAttrib();
    if (unpack_buffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_buffer));
}

// --- core fonts -------------------------------------------------------------

// The metrics of code |code|, or null when the font has no such character
// (out of range, or all-zero metrics, which is how X marks a hole).
const XCharStruct* core_char(const XFontStruct* fs, DWORD code)
{
    unsigned byte1 = (code >> 8) & 0xff, byte2 = code & 0xff;
    if (code > 0xffff || byte1 < fs->min_byte1 || byte1 > fs->max_byte1 || byte2 < fs->min_char_or_byte2 ||
        byte2 > fs->max_char_or_byte2)
        return nullptr;
    if (fs->per_char == nullptr) return &fs->max_bounds;
    unsigned row_length = fs->max_char_or_byte2 - fs->min_char_or_byte2 + 1;
    const XCharStruct* cs = &fs->per_char[(byte1 - fs->min_byte1) * row_length + (byte2 - fs->min_char_or_byte2)];
    if (cs->width == 0 && cs->lbearing == 0 && cs->rbearing == 0 && cs->ascent == 0 && cs->descent == 0) return nullptr;
    return cs;
}

// The fourteen XLFD fields (charset registry and encoding apart) of the
// name the server gives the font, its FONT property; none when it has no
// such name.
constexpr std::size_t kXlfdFields = 14;
constexpr std::size_t kXlfdRegistry = 12, kXlfdEncoding = 13;

std::vector<std::string> core_xlfd(Display* display, XFontStruct* fs)
{
    std::vector<std::string> fields;
    unsigned long atom = 0;
    if (!XGetFontProperty(fs, XA_FONT, &atom) || atom == 0) return fields;
    char* name = XGetAtomName(display, static_cast<Atom>(atom));
    if (name == nullptr) return fields;
    if (name[0] == '-') {
        std::string field;
        for (const char* p = name + 1;; ++p) {
            if (*p == '-' || *p == '\0') {
                fields.push_back(field);
                field.clear();
                if (*p == '\0') break;
            } else {
                field += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            }
        }
    }
    XFree(name);
    if (fields.size() != kXlfdFields) fields.clear();
    return fields;
}

LONG weight_of_name(const std::string& w)
{
    if (w.find("thin") != std::string::npos) return 100;
    if (w.find("extralight") != std::string::npos || w.find("ultralight") != std::string::npos) return 200;
    if (w.find("light") != std::string::npos) return 300;
    if (w.find("semibold") != std::string::npos || w.find("demi") != std::string::npos) return 600;
    if (w.find("extrabold") != std::string::npos || w.find("ultrabold") != std::string::npos ||
        w.find("heavy") != std::string::npos)
        return 800;
    if (w.find("black") != std::string::npos) return 900;
    if (w.find("bold") != std::string::npos) return 700;
    return 400;
}

TEXTMETRICA core_metrics(Display* display, XFontStruct* fs)
{
    TEXTMETRICA tm{};
    long low = fs->min_byte1 * 256L + fs->min_char_or_byte2;
    long high = fs->max_byte1 * 256L + fs->max_char_or_byte2;
    tm.tmFirstChar = static_cast<BYTE>(std::clamp(low, 0L, 255L));
    tm.tmLastChar = static_cast<BYTE>(std::clamp(high, 0L, 255L));
    tm.tmAscent = fs->ascent;
    tm.tmDescent = fs->descent;
    tm.tmHeight = fs->ascent + fs->descent;
    tm.tmMaxCharWidth = fs->max_bounds.width;
    long sum = 0, n = 0;
    for (DWORD c = 32; c < 127; ++c) {
        if (const XCharStruct* cs = core_char(fs, c)) {
            sum += cs->width;
            ++n;
        }
    }
    tm.tmAveCharWidth = n ? static_cast<LONG>((sum + n / 2) / n) : tm.tmMaxCharWidth;
    tm.tmDefaultChar = fs->default_char <= 255 ? static_cast<BYTE>(fs->default_char) : tm.tmFirstChar;
    tm.tmBreakChar = core_char(fs, ' ') ? ' ' : tm.tmFirstChar;
    tm.tmWeight = 400;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 75;
    tm.tmPitchAndFamily = TMPF_DEVICE;
    tm.tmCharSet = ANSI_CHARSET;

    std::vector<std::string> x = core_xlfd(display, fs);
    if (!x.empty()) {
        tm.tmWeight = weight_of_name(x[XLFD_WEIGHT]);
        tm.tmItalic = x[XLFD_SLANT] == "i" || x[XLFD_SLANT] == "o" ? 1 : 0;
        int pixels = std::atoi(x[XLFD_PIXEL_SIZE].c_str());
        if (pixels > 0) tm.tmInternalLeading = std::max(0, static_cast<int>(tm.tmHeight) - pixels);
        int rx = std::atoi(x[XLFD_RESOLUTION_X].c_str()), ry = std::atoi(x[XLFD_RESOLUTION_Y].c_str());
        if (rx > 0 && ry > 0) {
            tm.tmDigitizedAspectX = rx;
            tm.tmDigitizedAspectY = ry;
        }
        const std::string& spacing = x[XLFD_SPACING];
        if (spacing == "m" || spacing == "c")
            tm.tmPitchAndFamily |= FF_MODERN;
        else
            tm.tmPitchAndFamily |= TMPF_FIXED_PITCH;
        std::string charset = x[kXlfdRegistry] + "-" + x[kXlfdEncoding];
        if (charset == "adobe-fontspecific")
            tm.tmCharSet = SYMBOL_CHARSET;
        else if (charset != "iso8859-1" && charset != "iso10646-1")
            tm.tmCharSet = DEFAULT_CHARSET;
    } else if (fs->min_bounds.width != fs->max_bounds.width) {
        tm.tmPitchAndFamily |= TMPF_FIXED_PITCH;
    }
    return tm;
}

std::unique_ptr<FontObject> open_core(Display* display, int screen, const char* name)
{
    if (name == nullptr || *name == '\0') return nullptr;
    XErrorTrap trap(display);
    XFontStruct* fs = XLoadQueryFont(display, name);
    if (fs == nullptr) {
        trap.failed();  // drain whatever the open may have raised
        return nullptr;
    }
    TEXTMETRICA tm = core_metrics(display, fs);
    if (trap.failed()) {
        XFreeFont(display, fs);
        return nullptr;
    }
    auto f = std::make_unique<FontObject>();
    f->display = display;
    f->screen = screen;
    f->core = fs;
    f->metrics = tm;
    return f;
}

// Reads the pixels of a 1-plane XY image.  A call of XGetPixel per pixel
// costs more than drawing the glyphs, so when the image's byte order and bit
// order agree, as they do on every common server, the bit is read from the
// data directly: the unit does not matter then, pixel x is bit x % 8 of byte
// x / 8, counted from the order's end.  Other layouts go through Xlib.
class BitReader {
public:
    explicit BitReader(XImage* image)
        : image_(image),
          data_(reinterpret_cast<const unsigned char*>(image->data)),
          direct_(image->bitmap_unit == 8 || image->byte_order == image->bitmap_bit_order),
          lsb_first_(image->bitmap_bit_order == LSBFirst)
    {
    }
    bool operator()(int x, int y) const
    {
        if (!direct_) return XGetPixel(image_, x, y) != 0;
        x += image_->xoffset;
        const unsigned char byte = data_[static_cast<long>(y) * image_->bytes_per_line + (x >> 3)];
        return (byte >> (lsb_first_ ? x & 7 : 7 - (x & 7))) & 1;
    }

private:
    XImage* image_;
    const unsigned char* data_;
    bool direct_;
    bool lsb_first_;
};

// Draws codes [first, first + n) with the server into 1-bit pixmaps, a grid
// of cells big enough for any glyph of the font, and reads them back.
bool rasterise_core(const FontObject& f, DWORD first, DWORD n, std::vector<Glyph>* out)
{
    const XFontStruct* fs = f.core;
    out->assign(n, Glyph());
    const XCharStruct& hi = fs->max_bounds;
    const XCharStruct& lo = fs->min_bounds;
    int cell_w = std::max(1, hi.rbearing - lo.lbearing);
    int cell_h = std::max(1, hi.ascent + hi.descent);
    int origin_x = -lo.lbearing, origin_y = hi.ascent;
    int columns = std::clamp(4096 / cell_w, 1, 16);
    int rows = std::clamp(4096 / cell_h, 1, 16);
    DWORD per_pixmap = static_cast<DWORD>(columns * rows);

    Display* display = f.display;
    XErrorTrap trap(display);
    for (DWORD start = 0; start < n; start += per_pixmap) {
        DWORD batch = std::min(per_pixmap, n - start);
        bool any = false;
        for (DWORD i = 0; i < batch && !any; ++i) any = core_char(fs, first + start + i) != nullptr;
        if (!any) continue;
        unsigned width = static_cast<unsigned>(columns * cell_w);
        unsigned height = static_cast<unsigned>(((batch + columns - 1) / columns) * cell_h);
        Pixmap pixmap = XCreatePixmap(display, RootWindow(display, f.screen), width, height, 1);
        XGCValues values;
        values.foreground = 0;
        values.background = 0;
        values.font = fs->fid;
        values.graphics_exposures = False;
        GC gc = XCreateGC(display, pixmap, GCForeground | GCBackground | GCFont | GCGraphicsExposures, &values);
        XFillRectangle(display, pixmap, gc, 0, 0, width, height);
        XSetForeground(display, gc, 1);
        for (DWORD i = 0; i < batch; ++i) {
            DWORD code = first + start + i;
            if (core_char(fs, code) == nullptr) continue;
            XChar2b ch;
            ch.byte1 = static_cast<unsigned char>((code >> 8) & 0xff);
            ch.byte2 = static_cast<unsigned char>(code & 0xff);
            int cx = static_cast<int>(i % columns) * cell_w, cy = static_cast<int>(i / columns) * cell_h;
            XDrawString16(display, pixmap, gc, cx + origin_x, cy + origin_y, &ch, 1);
        }
        XImage* image = XGetImage(display, pixmap, 0, 0, width, height, 1, XYPixmap);
        XFreeGC(display, gc);
        XFreePixmap(display, pixmap);
        if (image == nullptr || trap.failed_so_far()) {
            if (image != nullptr) XDestroyImage(image);
            return false;
        }
        const BitReader bit(image);
        for (DWORD i = 0; i < batch; ++i) {
            const XCharStruct* cs = core_char(fs, first + start + i);
            if (cs == nullptr) continue;
            Glyph& g = (*out)[start + i];
            g.present = true;
            g.allocate(cs->rbearing - cs->lbearing, cs->ascent + cs->descent);
            g.xorig = static_cast<float>(-cs->lbearing);
            g.yorig = static_cast<float>(cs->descent);
            g.xmove = static_cast<float>(cs->width);
            int cx = static_cast<int>(i % columns) * cell_w, cy = static_cast<int>(i / columns) * cell_h;
            int left = cx + origin_x + cs->lbearing, top = cy + origin_y - cs->ascent;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    if (bit(left + x, top + y)) g.set(x, y);
        }
        XDestroyImage(image);
    }
    // The image's reply came after every error of the requests before it;
    // errors of the two frees after it are the trap's to swallow.
    return !trap.failed_so_far();
}

// --- faces ------------------------------------------------------------------

// The resolution Xft gives the pattern of a Tk font: the Xft.dpi resource,
// or the screen's own.
double xft_dpi(Display* display, int screen)
{
    if (const char* v = XGetDefault(display, "Xft", "dpi")) {
        double dpi = std::strtod(v, nullptr);
        if (dpi > 0) return dpi;
    }
    int mm = DisplayHeightMM(display, screen);
    return mm > 0 ? DisplayHeight(display, screen) * 25.4 / mm : 75.0;
}

// Owns an FT_Library and one face; both go when it does.
class OpenFace {
public:
    OpenFace(const std::string& file, int index)
    {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        if (FT_New_Face(library_, file.c_str(), index, &face_) != 0) face_ = nullptr;
        if (face_ != nullptr && (face_->charmap == nullptr || face_->charmap->encoding != FT_ENCODING_UNICODE)) {
            if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL);
        }
    }
    ~OpenFace()
    {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    OpenFace(const OpenFace&) = delete;
    OpenFace& operator=(const OpenFace&) = delete;
    FT_Face get() const { return face_; }

    // Sizes the face as Xft does: the nearest strike of a bitmap face, the
    // exact pixel size (truncated to 26.6) of a scalable one.
    bool set_size(double pixels)
    {
        if (!FT_IS_SCALABLE(face_) && face_->num_fixed_sizes > 0) {
            int best = 0;
            for (int i = 1; i < face_->num_fixed_sizes; ++i) {
                if (std::fabs(face_->available_sizes[i].y_ppem / 64.0 - pixels) <
                    std::fabs(face_->available_sizes[best].y_ppem / 64.0 - pixels))
                    best = i;
            }
            return FT_Select_Size(face_, best) == 0;
        }
        FT_F26Dot6 size = static_cast<FT_F26Dot6>(pixels * 64.0);
        return FT_Set_Char_Size(face_, size, size, 0, 0) == 0;
    }

    FT_UInt index_of(DWORD code) const
    {
        FT_UInt index = FT_Get_Char_Index(face_, code);
        if (index == 0 && face_->charmap != nullptr && face_->charmap->encoding == FT_ENCODING_MS_SYMBOL &&
            code < 0x100)
            index = FT_Get_Char_Index(face_, 0xF000 + code);
        return index;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// 26.6 to whole pixels, rounding toward minus infinity.
LONG floor_pixels(FT_Pos v) { return static_cast<LONG>(v >= 0 ? v / 64 : -((-v + 63) / 64)); }

TEXTMETRICA face_metrics(OpenFace& face, const FontObject& f, FcPattern* match, double dpi)
{
    FT_Face ft = face.get();
    const FT_Size_Metrics& m = ft->size->metrics;
    TEXTMETRICA tm{};
    // Xft's ascent and descent, which Tk reports as the font's.
    tm.tmAscent = floor_pixels(m.ascender);
    tm.tmDescent = -floor_pixels(m.descender);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmExternalLeading = std::max(0, static_cast<int>(floor_pixels(m.height) - tm.tmHeight));
    LONG em = static_cast<LONG>(std::lround(FT_IS_SCALABLE(ft) ? f.pixel_size : m.y_ppem));
    tm.tmInternalLeading = std::max(0, static_cast<int>(tm.tmHeight - em));
    tm.tmMaxCharWidth = static_cast<LONG>((m.max_advance + 63) / 64);

    int first = -1, last = -1;
    for (DWORD c = 0; c < 256; ++c) {
        if (face.index_of(c) == 0) continue;
        if (first < 0) first = static_cast<int>(c);
        last = static_cast<int>(c);
    }
    tm.tmFirstChar = static_cast<BYTE>(first < 0 ? 0 : first);
    tm.tmLastChar = static_cast<BYTE>(last < 0 ? 0 : last);
    tm.tmDefaultChar = tm.tmFirstChar;
    tm.tmBreakChar = face.index_of(' ') ? ' ' : tm.tmFirstChar;

    // Average advance of the printable ASCII the face has, hinted as drawn.
    long sum = 0, n = 0;
    for (DWORD c = 32; c < 127; ++c) {
        FT_UInt index = face.index_of(c);
        if (index == 0 || FT_Load_Glyph(ft, index, FT_LOAD_TARGET_MONO) != 0) continue;
        if (f.embolden && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(ft->glyph);
        sum += (ft->glyph->advance.x + 32) / 64;
        ++n;
    }
    tm.tmAveCharWidth = n ? static_cast<LONG>((sum + n / 2) / n) : tm.tmMaxCharWidth;

    int weight = FC_WEIGHT_MEDIUM, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
    int opentype_weight = FcWeightToOpenType(weight);
    tm.tmWeight = f.embolden ? 700 : opentype_weight > 0 ? opentype_weight : 400;
    tm.tmItalic = slant != FC_SLANT_ROMAN || f.transformed ? 1 : 0;
    if (spacing == FC_MONO || spacing == FC_CHARCELL)
        tm.tmPitchAndFamily = FF_MODERN;
    else
        tm.tmPitchAndFamily = TMPF_FIXED_PITCH;
    if (FT_IS_SCALABLE(ft)) tm.tmPitchAndFamily |= TMPF_VECTOR;
    if (FT_IS_SFNT(ft)) tm.tmPitchAndFamily |= TMPF_TRUETYPE;
    bool symbol = ft->charmap != nullptr && ft->charmap->encoding == FT_ENCODING_MS_SYMBOL;
    tm.tmCharSet = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = static_cast<LONG>(std::lround(dpi));
    return tm;
}

std::unique_ptr<FontObject> open_face(Display* display, int screen, const TkFontAttributes& fa)
{
    // The pattern Tk hands Xft for these attributes.
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    if (fa.family != nullptr) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fa.family));
    if (fa.size > 0)
        FcPatternAddDouble(pattern, FC_SIZE, fa.size);
    else if (fa.size < 0)
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, -fa.size);
    else
        FcPatternAddDouble(pattern, FC_SIZE, 12.0);
    FcPatternAddInteger(pattern, FC_WEIGHT, fa.weight == TK_FW_BOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    FcPatternAddInteger(pattern, FC_SLANT,
                        fa.slant == TK_FS_ITALIC    ? FC_SLANT_ITALIC
                        : fa.slant == TK_FS_OBLIQUE ? FC_SLANT_OBLIQUE
                                                    : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    double dpi = xft_dpi(display, screen);
    double existing = 0;
    if (FcPatternGetDouble(pattern, FC_DPI, 0, &existing) != FcResultMatch)
        FcPatternAddDouble(pattern, FC_DPI, dpi);
    else
        dpi = existing;
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;

    auto f = std::make_unique<FontObject>();
    f->display = display;
    f->screen = screen;
    FcChar8* file = nullptr;
    double pixels = 0;
    FcBool embolden = FcFalse;
    FcMatrix* matrix = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        FcPatternDestroy(match);
        return nullptr;
    }
    f->file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &f->face_index);
    if (FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixels) != FcResultMatch || pixels <= 0) {
        double points = fa.size > 0 ? fa.size : 12.0;
        pixels = fa.size < 0 ? -fa.size : points * dpi / 72.0;
    }
    f->pixel_size = pixels;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) f->embolden = embolden != FcFalse;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix != nullptr &&
        (matrix->xx != 1 || matrix->xy != 0 || matrix->yx != 0 || matrix->yy != 1)) {
        f->transformed = true;
        f->matrix.xx = static_cast<FT_Fixed>(matrix->xx * 0x10000);
        f->matrix.xy = static_cast<FT_Fixed>(matrix->xy * 0x10000);
        f->matrix.yx = static_cast<FT_Fixed>(matrix->yx * 0x10000);
        f->matrix.yy = static_cast<FT_Fixed>(matrix->yy * 0x10000);
    }

    OpenFace face(f->file, f->face_index);
    if (face.get() == nullptr || !face.set_size(f->pixel_size)) {
        FcPatternDestroy(match);
        return nullptr;
    }
    f->metrics = face_metrics(face, *f, match, dpi);
    FcPatternDestroy(match);
    return f;
}

// Copies a rendered glyph slot into |g|: mono as it is, grey and colour
// glyphs thresholded at half coverage.  A slot larger than the largest cell
// is refused (false): a face's outline may reach far past its metrics.
bool take_bitmap(const FT_GlyphSlot slot, Glyph* g)
{
    const FT_Bitmap& b = slot->bitmap;
    if (static_cast<long>(b.width) > kMaxGlyphPixels || static_cast<long>(b.rows) > kMaxGlyphPixels) return false;
    g->allocate(static_cast<int>(b.width), static_cast<int>(b.rows));
    g->xorig = static_cast<float>(-slot->bitmap_left);
    g->yorig = static_cast<float>(static_cast<int>(b.rows) - slot->bitmap_top);
    g->xmove = static_cast<float>((slot->advance.x + 32) / 64);
    if (g->width == 0) return true;
    for (int y = 0; y < g->height; ++y) {
        const unsigned char* row = b.pitch >= 0 ? b.buffer + static_cast<long>(y) * b.pitch
                                                : b.buffer + static_cast<long>(g->height - 1 - y) * -b.pitch;
        for (int x = 0; x < g->width; ++x) {
            bool on = false;
            switch (b.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                on = (row[x / 8] >> (7 - x % 8)) & 1;
                break;
            case FT_PIXEL_MODE_GRAY:
                on = row[x] >= 128;
                break;
            case FT_PIXEL_MODE_BGRA:
                on = row[x * 4 + 3] >= 128;
                break;
            default:
                break;
            }
            if (on) g->set(x, y);
        }
    }
    return true;
}

// The font's glyph cell is within kMaxGlyphPixels both ways: for a core
// font the server's bounds of every glyph, for a face its line height, its
// widest advance and its pixel size.
bool cell_fits(const FontObject& f)
{
    if (f.core != nullptr) {
        const XCharStruct& hi = f.core->max_bounds;
        const XCharStruct& lo = f.core->min_bounds;
        return static_cast<long>(hi.rbearing) - lo.lbearing <= kMaxGlyphPixels &&
               static_cast<long>(hi.ascent) + hi.descent <= kMaxGlyphPixels;
    }
    return f.metrics.tmHeight <= kMaxGlyphPixels && f.metrics.tmMaxCharWidth <= kMaxGlyphPixels &&
           f.pixel_size <= kMaxGlyphPixels;
}

bool rasterise_face(OpenFace& face, const FontObject& f, DWORD first, DWORD n, std::vector<Glyph>* out)
{
    FT_Face ft = face.get();
    out->assign(n, Glyph());
    for (DWORD i = 0; i < n; ++i) {
        FT_UInt index = face.index_of(first + i);
        if (index == 0) continue;
        FT_Int32 flags = FT_LOAD_TARGET_MONO | (f.embolden ? 0 : FT_LOAD_RENDER);
        if (FT_Load_Glyph(ft, index, flags) != 0) continue;
        FT_GlyphSlot slot = ft->glyph;
        if (f.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
        Glyph& g = (*out)[i];
        g.present = true;
        if (!take_bitmap(slot, &g)) return false;
        DWORD code = first + i;
        if (code < f.tk_advances.size() && f.tk_advances[code] >= 0) g.xmove = static_cast<float>(f.tk_advances[code]);
    }
    return true;
}

// Tk's advance of each code from 1 to 255 (code 0 has no one-character
// string in Tcl).  Tk measures a string as the sum of its characters.
void measure_with_tk(Tk_Font font, FontObject* f)
{
    f->tk_advances.assign(256, -1);
    for (int code = 1; code < 256; ++code) {
        char utf[TCL_UTF_MAX + 1];
        int bytes = Tcl_UniCharToUtf(code, utf);
        int width = 0;
        Tk_MeasureChars(font, utf, bytes, -1, 0, &width);
        f->tk_advances[static_cast<std::size_t>(code)] = width;
    }
}

}  // namespace

bool is_font(HGDIOBJ object) { return fonts.find(object) != nullptr; }

BOOL font_metrics(HGDIOBJ font, TEXTMETRICA* metrics)
{
    FontObject* f = fonts.find(font);
    if (f == nullptr || metrics == nullptr) return FALSE;
    *metrics = f->metrics;
    return TRUE;
}

BOOL font_bitmaps(HGDIOBJ font, Display*, DWORD first, DWORD count, DWORD list_base)
{
    // The glyphs come from the font's own display; the device context's only
    // part is the current context the lists go into.
    FontObject* f = fonts.find(font);
    if (f == nullptr || glXGetCurrentContext() == nullptr) return FALSE;
    if (count == 0) return TRUE;
    if (list_base == 0 || count - 1 > 0xFFFFFFFFu - list_base || count - 1 > 0xFFFFFFFFu - first) return FALSE;
    GLint compiling = 0;
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    if (compiling != 0) return FALSE;  // lists cannot nest
    if (!cell_fits(*f)) return FALSE;

    std::unique_ptr<OpenFace> face;
    if (f->core == nullptr) {
        face = std::make_unique<OpenFace>(f->file, f->face_index);
        if (face->get() == nullptr || !face->set_size(f->pixel_size)) return FALSE;
        if (f->transformed) FT_Set_Transform(face->get(), &f->matrix, nullptr);
    }
    std::vector<Glyph> glyphs;
    for (DWORD start = 0; start < count; start += kBatch) {
        DWORD n = std::min(kBatch, count - start);
        bool ok = f->core != nullptr ? rasterise_core(*f, first + start, n, &glyphs)
                                     : rasterise_face(*face, *f, first + start, n, &glyphs);
        if (!ok) return FALSE;
        compile_lists(glyphs, list_base + start);
    }
    return TRUE;
}

int live_fonts() { return fonts.size(); }

void forget_fonts(Display* display)
{
    fonts.erase_if([display](FontObject& f) {
        if (f.display != display) return false;
        if (f.core != nullptr) XFreeFont(display, f.core);
        f.core = nullptr;
        return true;
    });
    erase_entries_of(font_cache, display);
}

}  // namespace x11

using namespace x11;

HFONT TkFontHFONT(Tk_Font font)
{
    if (font == nullptr) return nullptr;
    const TkFont* record = reinterpret_cast<const TkFont*>(font);
    Screen* screen = record->screen;
    Display* display = DisplayOfScreen(screen);
    int screen_number = 0;
    for (int s = 0; s < ScreenCount(display); ++s) {
        if (ScreenOfDisplay(display, s) == screen) screen_number = s;
    }
    const char* name = Tk_NameOfFont(font);
    std::string key = describe(font, name, record->fa);
    auto known = font_cache.find(std::make_pair(display, key));
    if (known != font_cache.end() && fonts.find(known->second) != nullptr) return known->second;

    std::unique_ptr<FontObject> object = open_core(display, screen_number, name);
    if (object == nullptr) {
        object = open_face(display, screen_number, record->fa);
        if (object == nullptr) return nullptr;
        // A face too large for lists is not measured: Xft would render each
        // of its glyphs to answer.
        if (cell_fits(*object)) measure_with_tk(font, object.get());
    }
    watch_display(display);
    HFONT handle = reinterpret_cast<HFONT>(fonts.add(std::move(object)));
    font_cache[std::make_pair(display, key)] = handle;
    return handle;
}

}  // namespace kwin
