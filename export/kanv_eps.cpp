// kanv_eps.cpp -- the EPS export: a widget's framebuffer, read from the
// current OpenGL context (through the colour-index maps in colour-index
// mode), written as an Encapsulated PostScript file with a 1-bit preview.
//
// The writer formats both hexadecimal sections through a 256-entry table
// into a large buffer that goes to the file in a few writes, and computes
// the preview bits in one pass over the pixels.

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "export/kanv_export.h"
#include "palette/kanv_palette.h"
#include "widget/kanv.h"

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
};

void flush_chunk(EpsOutput& out)
{
    if (out.used > 0 && !out.failed && std::fwrite(out.chunk, 1, out.used, out.file) != out.used) out.failed = true;
    out.used = 0;
}

// Room for |n| bytes (n well below kChunkBytes) at the end of the chunk.
char* room(EpsOutput& out, std::size_t n)
{
    if (out.used + n > kChunkBytes) flush_chunk(out);
    return out.chunk + out.used;
}

void put_text(EpsOutput& out, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(room(out, n), text, n);
    out.used += n;
}

// One formatted line; the lines the writer formats are short.
void put_line(EpsOutput& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put_line(EpsOutput& out, const char* format, ...)
{
    constexpr std::size_t kMax = 128;
    char* p = room(out, kMax);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(p, kMax, format, args);
    va_end(args);
    out.used += static_cast<std::size_t>(n);
}

// |n| bytes as hexadecimal digits, |kBytesPerLine| to a line.  Every line
// ends with a line feed; |last_line_end| is written after the last line
// instead when that line is full (image data: "\n"; preview: "\n%").
void put_hex(EpsOutput& out, const unsigned char* data, std::uint64_t n, const char* line_end)
{
    std::size_t end_length = std::strlen(line_end);
    while (n > 0) {
        std::size_t take = n < kBytesPerLine ? static_cast<std::size_t>(n) : kBytesPerLine;
        char* p = room(out, 2 * kBytesPerLine + end_length);
        for (std::size_t j = 0; j < take; ++j) std::memcpy(p + 2 * j, kHex[data[j]].digits, 2);
        std::size_t length = 2 * take;
        if (take == kBytesPerLine) {
            std::memcpy(p + length, line_end, end_length);
            length += end_length;
        }
        out.used += length;
        data += take;
        n -= take;
    }
}

// ---------------------------------------------------------------------------
// Preview

// The preview bits of |pixels| (one bit per pixel, the first pixel in the
// high bit of byte 0, the last byte padded with 0 bits), one pass.  A colour
// pixel is bright when (0.11 B + 0.59 G) + 0.3 R, in double precision, is
// above 127; a grey one when its byte is above 127.
void preview_bits(const unsigned char* pixels, std::uint64_t count, int colour, unsigned char* bits)
{
    auto bright = [colour](const unsigned char* p) -> unsigned {
        if (!colour) return p[0] > 127 ? 1u : 0u;
        return (0.11 * p[2] + 0.59 * p[1]) + 0.3 * p[0] > 127.0 ? 1u : 0u;
    };
    const std::size_t step = colour ? 3 : 1;
    std::uint64_t full = count / 8;
    for (std::uint64_t k = 0; k < full; ++k) {
        unsigned byte = 0;
        for (int j = 0; j < 8; ++j, pixels += step) byte = (byte << 1) | bright(pixels);
        bits[k] = static_cast<unsigned char>(byte);
    }
    unsigned rest = static_cast<unsigned>(count % 8);
    if (rest > 0) {
        unsigned byte = 0;
        for (unsigned j = 0; j < rest; ++j, pixels += step) byte |= bright(pixels) << (7 - j);
        bits[full] = static_cast<unsigned char>(byte);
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
    if (!bits) return false;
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
    put_line(out, "/picstr %d string def\n", components * width);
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

}  // namespace

// The buffer is zero-filled, so that a read that delivers nothing (no
// current context) never puts leftover memory into a file; an allocation of
// this size comes fresh from the system, which zeroes it anyway.
unsigned char* kanv_grab_pixels(int colour, int width, int height)
{
    if (width < 0 || height < 0) return nullptr;
    const std::size_t components = colour ? 3 : 1;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if (h != 0 && w > std::numeric_limits<std::size_t>::max() / components / h) return nullptr;
    std::size_t bytes = w * h * components;
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    if (pixels == nullptr) return nullptr;

    constexpr GLenum kPack[6] = {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,  GL_PACK_ROW_LENGTH,
                                 GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT};
    constexpr GLint kReadValues[6] = {0, 0, 0, 0, 0, 1};
    GLint saved[6] = {0, 0, 0, 0, 0, 4};
    for (int i = 0; i < 6; ++i) glGetIntegerv(kPack[i], &saved[i]);
    for (int i = 0; i < 6; ++i) glPixelStorei(kPack[i], kReadValues[i]);
    glReadPixels(0, 0, width, height, colour ? GL_RGB : GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < 6; ++i) glPixelStorei(kPack[i], saved[i]);
    return pixels;
}

int kanv_write_eps(const char* filename, int colour, int width, int height)
{
    unsigned char* pixels = kanv_grab_pixels(colour, width, height);
    if (pixels == nullptr) return KANV_EPS_NO_MEMORY;
    return kanv_write_eps_pixels(filename, colour, width, height, pixels);
}

// Opens the file as the standard library's "w" does (created, or truncated
// in place, so that devices, links and the file's owner and mode behave as
// for any program writing there), writes it unbuffered in large chunks and
// reports a write or close that failed.
int kanv_write_eps_pixels(const char* filename, int colour, int width, int height, unsigned char* pixels)
{
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(pixels, &std::free);
    std::FILE* file = std::fopen(filename, "w");
    if (file == nullptr) return KANV_EPS_NOT_WRITTEN;
    struct stat opened;
    std::memset(&opened, 0, sizeof opened);
    if (::fstat(fileno(file), &opened) != 0) opened.st_mode = 0;
    std::setvbuf(file, nullptr, _IONBF, 0);

    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunkBytes]);
    EpsOutput out{file, chunk.get(), 0, chunk == nullptr};
    bool written = chunk != nullptr && put_file(out, colour, width, height, pixels);
    owned.reset();
    chunk.reset();
    if (!written && S_ISREG(opened.st_mode)) (void)::ftruncate(fileno(file), 0);
    bool closed = std::fclose(file) == 0;
    if (written && closed) return KANV_EPS_WRITTEN;
    discard_partial(filename, opened);
    return KANV_EPS_NOT_WRITTEN;
}

// Saves the widget's framebuffer, as the current context reads it, to
// |filename|.  In colour-index mode the float maps are refreshed from the
// palette and loaded as pixel maps first; then |render| draws, and what it
// drew is read after a glFlush.  The size is the widget's at the start.
int Kanv_DumpToEpsFile(Kanv* kanv, const char* filename, int colour, Kanv_Callback render)
{
    int width = kanv->width, height = kanv->height;
    if (!kanv->rgba_flag) load_colour_maps(kanv);
    if (render != nullptr) {
        // The render procedure may end the widget; the record is not used after it.
        Tcl_Preserve(kanv);
        render(kanv);
        Tcl_Release(kanv);
    }
    glFlush();
    return kanv_write_eps(filename, colour, width, height);
}
