// kanv_eps.cpp -- the EPS export: a widget's framebuffer, read from the
// current OpenGL context (through the colour-index maps in colour-index
// mode), written as an Encapsulated PostScript file with a 1-bit preview.
//
// The writer formats both hexadecimal sections into a large buffer that goes
// to the file in a few writes: a 256-entry table of digit pairs, with whole
// 16-byte runs done by SSE2 arithmetic where the processor has it.  The
// preview bits are computed in one pass over the pixels.

#include <GL/gl.h>
#if defined(__SSE2__) || defined(_M_X64)
#define KANV_EPS_SSE2 1
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "export/kanv_export.h"
#include "palette/kanv_palette.h"
#include "kanv.h"
#include "boundary/kanv_boundary.h"

using namespace kwin;

namespace {

// ---------------------------------------------------------------------------
// Output buffer

constexpr std::size_t kChunkBytes = std::size_t{1} << 21;  // bytes handed to one write
constexpr std::size_t kBytesPerLine = 40;                  // 80 hexadecimal digits

struct HexPair {
    char digits[2];
};

constexpr std::array<HexPair, 256> make_hex_table()
{
    std::array<HexPair, 256> table{};
    constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)].digits[0] = kDigits[i >> 4];
        table[static_cast<std::size_t>(i)].digits[1] = kDigits[i & 15];
    }
    return table;
}
constexpr std::array<HexPair, 256> kHex = make_hex_table();

// The file being written and the chunk that collects its text.  Once a
// write fails nothing more is written, and the failure is kept for the end.
struct EpsOutput {
    std::FILE* file;
    char* chunk;       // kChunkBytes bytes
    std::size_t used;  // bytes of chunk filled
    bool failed;       // a write came short
    int reason;        // errno of the write that came short
};

// Hands the chunk's text to the file in one write and empties the chunk.
void flush_chunk(EpsOutput& out)
{
    if (out.used > 0 && !out.failed && std::fwrite(out.chunk, 1, out.used, out.file) != out.used) {
        out.failed = true;
        out.reason = errno != 0 ? errno : EIO;
    }
    out.used = 0;
}

// Room for |n| bytes (n well below kChunkBytes) at the end of the chunk.
char* room(EpsOutput& out, std::size_t n)
{
    if (out.used + n > kChunkBytes) flush_chunk(out);
    return out.chunk + out.used;
}

// Fixed text (far shorter than a chunk).
void put_text(EpsOutput& out, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(room(out, n), text, n);
    out.used += n;
}

// One formatted line; the lines the writer formats are a few dozen
// characters, and anything past kMax would be cut.
#ifdef __GNUC__
void put_line(EpsOutput& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif
void put_line(EpsOutput& out, const char* format, ...)
{
    constexpr int kMax = 128;
    char* p = room(out, kMax);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(p, kMax, format, args);
    va_end(args);
    out.used += static_cast<std::size_t>(n < 0 ? 0 : n < kMax ? n : kMax - 1);
}

// The digits of 4 bytes as one 8-byte word whose memory image is the 8
// digits in order: one store instead of four.
inline std::uint64_t hex_of_four(const unsigned char* in)
{
    std::uint64_t pair[4];
    for (int i = 0; i < 4; ++i) {
        std::uint16_t digits;
        std::memcpy(&digits, kHex[in[i]].digits, 2);
        pair[i] = digits;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return pair[0] << 48 | pair[1] << 32 | pair[2] << 16 | pair[3];
#else
    return pair[0] | pair[1] << 16 | pair[2] << 32 | pair[3] << 48;
#endif
}

#ifdef KANV_EPS_SSE2
// The digits of 16 bytes, 32 of them in order, by arithmetic on all 16 at
// once: each nibble n becomes '0' + n, plus 'a' - '0' - 10 when above 9.
// Several times faster than the table, on the whole lines where the writer
// spends most of its time.
inline void hex_of_sixteen(const unsigned char* in, char* out)
{
    const __m128i low_nibbles = _mm_set1_epi8(15);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero_digit = _mm_set1_epi8('0');
    const __m128i letter_gap = _mm_set1_epi8('a' - '0' - 10);
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i low = _mm_and_si128(bytes, low_nibbles);
    __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
    __m128i first = _mm_unpacklo_epi8(high, low), second = _mm_unpackhi_epi8(high, low);
    first = _mm_add_epi8(_mm_add_epi8(first, zero_digit), _mm_and_si128(_mm_cmpgt_epi8(first, nine), letter_gap));
    second = _mm_add_epi8(_mm_add_epi8(second, zero_digit), _mm_and_si128(_mm_cmpgt_epi8(second, nine), letter_gap));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
}
#endif

// The 80 digits of a full line of 40 bytes.
inline void hex_of_line(const unsigned char* in, char* out)
{
    static_assert(kBytesPerLine == 40, "a line of two 16-byte runs and two 4-byte groups");
    std::size_t j = 0;
#ifdef KANV_EPS_SSE2
    hex_of_sixteen(in, out);
    hex_of_sixteen(in + 16, out + 32);
    j = 32;
#endif
    for (; j < kBytesPerLine; j += 4) {
        std::uint64_t digits = hex_of_four(in + j);
        std::memcpy(out + 2 * j, &digits, 8);
    }
}

// |n| bytes as hexadecimal digits, |kBytesPerLine| to a line.  After each
// full line |line_end| is written (image data: "\n"; preview: "\n%"); a
// last, shorter line gets nothing, for the caller to end.
void put_hex(EpsOutput& out, const unsigned char* data, std::uint64_t n, const char* line_end)
{
    const std::size_t end_length = std::strlen(line_end);
    const std::size_t full_line = 2 * kBytesPerLine + end_length;
    while (n >= kBytesPerLine) {
        // As many full lines as fit in the rest of the chunk, at least one.
        char* p = room(out, full_line);
        std::size_t lines = (kChunkBytes - out.used) / full_line;
        if (lines > n / kBytesPerLine) lines = static_cast<std::size_t>(n / kBytesPerLine);
        for (std::size_t l = 0; l < lines; ++l) {
            hex_of_line(data, p);
            std::memcpy(p + 2 * kBytesPerLine, line_end, end_length);
            p += full_line;
            data += kBytesPerLine;
        }
        out.used += lines * full_line;
        n -= lines * kBytesPerLine;
    }
    if (n > 0) {
        char* p = room(out, 2 * kBytesPerLine);
        for (std::size_t j = 0; j < n; ++j) std::memcpy(p + 2 * j, kHex[data[j]].digits, 2);
        out.used += 2 * static_cast<std::size_t>(n);
    }
}

// ---------------------------------------------------------------------------
// Preview

// The preview bits of |pixels| (one bit per pixel, the first pixel in the
// high bit of byte 0, the last byte padded with 0 bits), in one pass.  A
// grey pixel is bright when its byte is above 127.  A colour pixel is bright
// when (0.11 B + 0.59 G) + 0.3 R, evaluated in double precision, is above
// 127; over all 2^24 byte triples that evaluation agrees exactly with the
// integer test 30 R + 59 G + 11 B > 12700 (every triple whose weighted sum
// is exactly 127 comes out at or below 127 in double precision), so the
// integer test is used: it is exact and several times faster.
inline unsigned bright_colour(const unsigned char* p)
{
    return 30u * p[0] + 59u * p[1] + 11u * p[2] > 12700u ? 1u : 0u;
}
inline unsigned bright_grey(const unsigned char* p) { return p[0] > 127 ? 1u : 0u; }

template <std::size_t Step, unsigned (*Bright)(const unsigned char*)>
void preview_pass(const unsigned char* pixels, std::uint64_t count, unsigned char* bits)
{
    const std::uint64_t full = count / 8;
    for (std::uint64_t k = 0; k < full; ++k, pixels += 8 * Step) {
        unsigned byte = 0;
        for (std::size_t j = 0; j < 8; ++j) byte = (byte << 1) | Bright(pixels + j * Step);
        bits[k] = static_cast<unsigned char>(byte);
    }
    const unsigned rest = static_cast<unsigned>(count % 8);
    if (rest > 0) {
        unsigned byte = 0;
        for (unsigned j = 0; j < rest; ++j) byte |= Bright(pixels + j * Step) << (7 - j);
        bits[full] = static_cast<unsigned char>(byte);
    }
}

#ifdef KANV_EPS_SSE2
// Which of 12 consecutive 16-bit lanes start a pixel (lanes 0, 3, 6, 9),
// for a 12-bit lane mask: the 4 pixel bits, the first in bit 3.
struct PixelLaneTable {
    unsigned char bits[4096];
    constexpr PixelLaneTable() : bits()
    {
        for (int mask = 0; mask < 4096; ++mask) {
            int v = 0;
            for (int p = 0; p < 4; ++p)
                if ((mask >> (3 * p)) & 1) v |= 8 >> p;
            bits[mask] = static_cast<unsigned char>(v);
        }
    }
};
constexpr PixelLaneTable kPixelLanes;

// The colour preview of 16 pixels (48 bytes) at a time, two preview bytes
// each.  Every byte is widened to a 16-bit lane and weighted by its
// component (30, 59, 11 repeating); a lane plus the next two is the
// weighted sum of the pixel that starts there, compared with 12700 (sums
// stay below 32768, so the signed compare is exact).  Returns the pixels
// done; the caller does the rest.
std::uint64_t preview_colour_wide(const unsigned char* pixels, std::uint64_t count, unsigned char* bits)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i threshold = _mm_set1_epi16(12700);
    const __m128i weights[3] = {_mm_setr_epi16(30, 59, 11, 30, 59, 11, 30, 59),
                                _mm_setr_epi16(11, 30, 59, 11, 30, 59, 11, 30),
                                _mm_setr_epi16(59, 11, 30, 59, 11, 30, 59, 11)};
    const std::uint64_t groups = count / 16;
    for (std::uint64_t g = 0; g < groups; ++g, pixels += 48) {
        __m128i lanes[7];
        for (int v = 0; v < 3; ++v) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * v));
            // Lanes 8v .. 8v + 7 start at byte 16v, phase (16v) mod 3.
            lanes[2 * v] = _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), weights[(2 * v) % 3]);
            lanes[2 * v + 1] = _mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), weights[(2 * v + 1) % 3]);
        }
        lanes[6] = zero;
        __m128i bright[6];
        for (int i = 0; i < 6; ++i) {
            __m128i next1 = _mm_or_si128(_mm_srli_si128(lanes[i], 2), _mm_slli_si128(lanes[i + 1], 14));
            __m128i next2 = _mm_or_si128(_mm_srli_si128(lanes[i], 4), _mm_slli_si128(lanes[i + 1], 12));
            bright[i] = _mm_cmpgt_epi16(_mm_add_epi16(_mm_add_epi16(lanes[i], next1), next2), threshold);
        }
        std::uint64_t mask = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(bright[0], bright[1]))) |
                             static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(bright[2], bright[3])))
                                 << 16 |
                             static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(bright[4], bright[5]))) << 32;
        unsigned sixteen = static_cast<unsigned>(kPixelLanes.bits[mask & 0xfff]) << 12 |
                           static_cast<unsigned>(kPixelLanes.bits[(mask >> 12) & 0xfff]) << 8 |
                           static_cast<unsigned>(kPixelLanes.bits[(mask >> 24) & 0xfff]) << 4 |
                           static_cast<unsigned>(kPixelLanes.bits[(mask >> 36) & 0xfff]);
        bits[2 * g] = static_cast<unsigned char>(sixteen >> 8);
        bits[2 * g + 1] = static_cast<unsigned char>(sixteen & 0xff);
    }
    return groups * 16;
}
#else
std::uint64_t preview_colour_wide(const unsigned char*, std::uint64_t, unsigned char*) { return 0; }
#endif

void preview_bits(const unsigned char* pixels, std::uint64_t count, int colour, unsigned char* bits)
{
    if (colour) {
        std::uint64_t done = preview_colour_wide(pixels, count, bits);
        preview_pass<3, bright_colour>(pixels + 3 * done, count - done, bits + done / 8);
    } else {
        preview_pass<1, bright_grey>(pixels, count, bits);
    }
}

// ---------------------------------------------------------------------------
// The file

constexpr const char* kProlog =
    "gsave\n"
    "/bwproc {\n"
    "    rgbproc\n"
    "    dup length 3 idiv string 0 3 0\n"
    "    5 -1 roll {\n"
    "    add 2 1 roll 1 sub dup 0 eq\n"
    "    { pop 3 idiv 3 -1 roll dup 4 -1 roll dup\n"
    "        3 1 roll 5 -1 roll put 1 add 3 0 }\n"
    "    { 2 1 roll } ifelse\n"
    "    } forall\n"
    "    pop pop pop\n"
    "} def\n"
    "systemdict /colorimage known not {\n"
    "    /colorimage {\n"
    "        pop\n"
    "        pop\n"
    "        /rgbproc exch def\n"
    "        { bwproc } image\n"
    "    } def\n"
    "} if\n";

// Writes the whole file text; false when a write failed.
bool put_file(EpsOutput& out, int colour, int width, int height, const unsigned char* pixels)
{
    const int components = colour ? 3 : 1;
    const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t preview_bytes = (count + 7) / 8;
    const std::uint64_t preview_lines = preview_bytes / kBytesPerLine;

    std::unique_ptr<unsigned char[]> bits(new (std::nothrow) unsigned char[preview_bytes > 0 ? preview_bytes : 1]);
    if (!bits) {
        out.reason = ENOMEM;
        return false;
    }
    preview_bits(pixels, count, colour, bits.get());

    put_text(out, "%!PS-Adobe-2.0 EPSF-1.2\n%%Creator: OpenGL pixmap render output\n");
    put_line(out, "%%%%BoundingBox: 0 0 %d %d\n", width, height);
    put_text(out, "%%EndComments\n");
    put_line(out, "%%%%BeginPreview: %d %d %d %llu\n%%", width, height, 1,
             static_cast<unsigned long long>(preview_lines));
    put_hex(out, bits.get(), preview_bytes, "\n%");
    put_text(out, preview_bytes % kBytesPerLine != 0 ? "\n%%EndPreview\n" : "%EndPreview\n");
    bits.reset();

    put_text(out, kProlog);
    put_line(out, "/picstr %lld string def\n", static_cast<long long>(components) * width);
    put_line(out, "%d %d scale\n", width, height);
    put_line(out, "%d %d %d\n", width, height, 8);
    put_line(out, "[%d 0 0 %d 0 0]\n", width, height);
    put_text(out, "{currentfile picstr readhexstring pop}\n");
    put_line(out, "false %d\n", components);
    put_text(out, "colorimage\n");
    const std::uint64_t image_bytes = count * static_cast<std::uint64_t>(components);
    put_hex(out, pixels, image_bytes, "\n");
    if (image_bytes % kBytesPerLine != 0) put_text(out, "\n");
    put_text(out, "grestore\n");
    flush_chunk(out);
    return !out.failed;
}

#if defined(_WIN32)
// A file name as the system takes it: the caller's UTF-8 (Tcl's strings),
// in UTF-16 after Tcl's own conversion, so that any name is written as
// given rather than through the ANSI code page.
class WidePath {
public:
    explicit WidePath(const char* utf8)
    {
        Tcl_DStringInit(&text_);
        wide_ = reinterpret_cast<const wchar_t*>(Tcl_WinUtfToTChar(utf8, -1, &text_));
    }
    ~WidePath() { Tcl_DStringFree(&text_); }
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;
    const wchar_t* get() const { return wide_; }

private:
    Tcl_DString text_;
    const wchar_t* wide_;
};

std::FILE* open_for_writing(const char* path) { return _wfopen(WidePath(path).get(), L"w"); }

// After a failed write or close: the regular file that was opened at |path|
// goes.  The Windows C runtime has neither symbolic links nor inode numbers,
// so a file is known by its path alone: one that is still a regular file
// there is taken for the one opened.
void discard_partial(const char* path, const struct stat& opened)
{
    if (!S_ISREG(opened.st_mode)) return;
    WidePath wide(path);
    struct _stat now;
    if (::_wstat(wide.get(), &now) == 0 && S_ISREG(now.st_mode)) ::_wunlink(wide.get());
}
#else
// The name's bytes are the file's name: Tcl's strings are UTF-8, as the
// system's names are.
std::FILE* open_for_writing(const char* path) { return std::fopen(path, "w"); }

// The two descriptions are of one file.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// After a failed write or close: the regular file that was opened at |path|
// loses what was written and, when |path| names it directly, is removed.
// Anything else at the path (a device, a pipe, a symbolic link, another
// file put there meanwhile) is left in place; a file reached through a
// symbolic link or another hard link is left empty.
void discard_partial(const char* path, const struct stat& opened)
{
    if (!S_ISREG(opened.st_mode)) return;
    struct stat now;
    if (::stat(path, &now) == 0 && same_file(now, opened)) (void)::truncate(path, 0);
    if (::lstat(path, &now) == 0 && S_ISREG(now.st_mode) && same_file(now, opened)) ::unlink(path);
}
#endif

// The float colour maps from the widget's palette, then loaded as the
// index-to-colour pixel maps of the current context.  Without room for the
// palette copy the maps keep their entries and are loaded as they are.  A
// context whose pixel maps hold fewer entries than the widget's maps gets
// the longest prefix it holds (a power of two, as index maps must be).
void load_colour_maps(Kanv* kanv)
{
    if (kanv->map_size <= 0 || kanv->red_map == nullptr) return;
    const UINT size = static_cast<UINT>(kanv->map_size);
    TkWinColormap* cmap = kanv_widget_colormap(kanv);
    if (cmap != nullptr) {
        std::unique_ptr<PALETTEENTRY[]> copy(new (std::nothrow) PALETTEENTRY[size]);
        if (copy) {
            UINT n = GetPaletteEntries(cmap->palette, 0, size, copy.get());
            if (n > size) n = size;
            for (UINT i = 0; i < n; ++i) {
                kanv->red_map[i] = kanv_map_value(copy[i].peRed);
                kanv->green_map[i] = kanv_map_value(copy[i].peGreen);
                kanv->blue_map[i] = kanv_map_value(copy[i].peBlue);
            }
        }
    }
    GLint table_limit = 0;
    glGetIntegerv(GL_MAX_PIXEL_MAP_TABLE, &table_limit);
    if (table_limit <= 0) return;
    GLint loaded = kanv->map_size;
    if (loaded > table_limit) {
        loaded = 1;
        while (loaded <= table_limit / 2) loaded *= 2;
    }
    glPixelMapfv(GL_PIXEL_MAP_I_TO_R, loaded, kanv->red_map);
    glPixelMapfv(GL_PIXEL_MAP_I_TO_G, loaded, kanv->green_map);
    glPixelMapfv(GL_PIXEL_MAP_I_TO_B, loaded, kanv->blue_map);
}

// Leaves the message of a failed dump in |interp|'s result, "Dump to EPS
// file failed: PATH: REASON", and its error code: POSIX and the errno's
// name and text for a file not written, KANV NOMEM for no pixel buffer.
// The reason is the C library's text, as a shell command would print it.
void report_failure(Tcl_Interp* interp, const char* filename, int result, int reason, int width, int height)
{
    std::string text = "Dump to EPS file failed: ";
    text += filename != nullptr ? filename : "(no file name)";
    text += ": ";
    Tcl_ResetResult(interp);
    if (result == KANV_EPS_NO_MEMORY) {
        text += "no memory for the " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        Tcl_SetErrorCode(interp, "KANV", "NOMEM", nullptr);
    } else {
        text += std::strerror(reason);
        errno = reason;
        Tcl_SetErrorCode(interp, "POSIX", Tcl_ErrnoId(), Tcl_ErrnoMsg(reason), nullptr);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
}

}  // namespace

// The buffer is zero-filled, so that a read that delivers nothing (no
// current context) never puts leftover memory into a file; an allocation of
// this size comes fresh from the system, which zeroes it anyway.
unsigned char* kanv_grab_pixels(int colour, int width, int height, int readable_width, int readable_height)
{
    if (width < 0 || height < 0) return nullptr;
    const std::size_t components = colour ? 3 : 1;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if (h != 0 && w > std::numeric_limits<std::size_t>::max() / components / h) return nullptr;
    std::size_t bytes = w * h * components;
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    if (pixels == nullptr) return nullptr;

    constexpr GLenum kPack[6] = {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,   GL_PACK_ROW_LENGTH,
                                 GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT};
    const int read_width = readable_width < 0 || readable_width > width ? width : readable_width;
    const int read_height = readable_height < 0 || readable_height > height ? height : readable_height;
    const GLint read_values[6] = {0, 0, read_width < width ? width : 0, 0, 0, 1};
    GLint saved[6] = {0, 0, 0, 0, 0, 4};
    for (int i = 0; i < 6; ++i) glGetIntegerv(kPack[i], &saved[i]);
    for (int i = 0; i < 6; ++i) glPixelStorei(kPack[i], read_values[i]);
    glReadPixels(0, 0, read_width, read_height, colour ? GL_RGB : GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < 6; ++i) glPixelStorei(kPack[i], saved[i]);
    return pixels;
}

int kanv_write_eps(const char* filename, int colour, int width, int height, int readable_width, int readable_height)
{
    unsigned char* pixels = kanv_grab_pixels(colour, width, height, readable_width, readable_height);
    if (pixels == nullptr) {
        errno = ENOMEM;
        return KANV_EPS_NO_MEMORY;
    }
    return kanv_write_eps_pixels(filename, colour, width, height, pixels);
}

// Opens the file as the standard library's "w" does (created, or truncated
// in place, so that devices, links and the file's owner and mode behave as
// for any program writing there), writes it unbuffered in large chunks and
// reports a write or close that failed, with its errno, which the clean-up
// after it must not change.
int kanv_write_eps_pixels(const char* filename, int colour, int width, int height, unsigned char* pixels)
{
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(pixels, &std::free);
    if (filename == nullptr) {
        errno = EINVAL;
        return KANV_EPS_NOT_WRITTEN;
    }
    std::FILE* file = open_for_writing(filename);
    if (file == nullptr) return KANV_EPS_NOT_WRITTEN;
    struct stat opened;
    std::memset(&opened, 0, sizeof opened);
    if (::fstat(fileno(file), &opened) != 0) opened.st_mode = 0;
    std::setvbuf(file, nullptr, _IONBF, 0);

    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunkBytes]);
    EpsOutput out{file, chunk.get(), 0, chunk == nullptr, chunk == nullptr ? ENOMEM : 0};
    bool written = chunk != nullptr && put_file(out, colour, width, height, pixels);
    owned.reset();
    chunk.reset();
    if (!written && S_ISREG(opened.st_mode)) (void)::ftruncate(fileno(file), 0);
    bool closed = std::fclose(file) == 0;
    if (written && closed) return KANV_EPS_WRITTEN;
    int reason = !written ? out.reason : (errno != 0 ? errno : EIO);
    discard_partial(filename, opened);
    errno = reason != 0 ? reason : EIO;
    return KANV_EPS_NOT_WRITTEN;
}

// Saves the widget's framebuffer, as the current context reads it, to
// |filename|.  In colour-index mode the float maps are refreshed from the
// palette and loaded as pixel maps first; then |render| draws, and what it
// drew is read after a glFlush.  The size is the widget's native window's
// at the start (not -width and -height, which only ask for a size).
//
// Only what lies inside the window the current context draws to, as the
// server has it, is read; the rest of the image stays black.  That window
// is the widget's own unless the caller made another context current, or
// the render procedure resized it.  Outside the window OpenGL
// defines no pixels, and Mesa's software renderer, reading past a window
// whose size changed since it last drew there, reads past its buffers and
// ends the process.
//
// A dump that fails leaves its message and error code in the widget's
// interpreter, as a Tcl command's failure does; one that succeeds leaves
// the result alone.
int Kanv_DumpToEpsFile(Kanv* kanv, const char* filename, int colour, Kanv_Callback render)
{
    int width = kanv->width, height = kanv->height;
    // Where a failure's message goes, read now: the render procedure may end
    // the widget (though not its interpreter).
    Tcl_Interp* interp = kanv->interp;
    if (!kanv->rgba_flag) load_colour_maps(kanv);
    // The render procedure may end the widget: the record is held until the
    // read's size is known, and not used after that.
    Tcl_Preserve(kanv);
    if (render != nullptr) kanv_call(render, kanv, "EPS render");
    glFlush();
    int readable_width = width, readable_height = height;
    kwin::RECT client;
    kwin::HDC current = kwin::wglGetCurrentDC();
    kwin::HWND drawn = current != nullptr ? kwin::WindowFromDC(current) : nullptr;
    if (drawn != nullptr && kwin::GetClientRect(drawn, &client)) {
        readable_width = static_cast<int>(client.right);
        readable_height = static_cast<int>(client.bottom);
    }
    Tcl_Release(kanv);
    int result = kanv_write_eps(filename, colour, width, height, readable_width, readable_height);
    if (result != KANV_EPS_WRITTEN && interp != nullptr) report_failure(interp, filename, result, errno, width, height);
    return result;
}
