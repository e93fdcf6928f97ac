// eps_files.cpp -- EPS files read back, and the file the writer's layout
// rules give for a set of pixels.

#include "support/eps_files.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kanv_test {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // When the open failed nothing is inserted and the result stays empty, so a caller cannot tell
    // a missing file from an empty one.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Stepping past each newline means a final one ends the loop instead of adding a line, while
    // empty lines inside are kept: "a\n\nb\n" gives "a", "", "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The file the layout rules give for |pixels|, spelled out byte by byte.
std::string expected_eps(int colour, int w, int h, const std::vector<unsigned char>& pixels)
{
    const int n = colour ? 3 : 1;
    const unsigned count = static_cast<unsigned>(w * h);
    // One bit a pixel, rounded up to whole bytes over the whole image: rows are not padded, so a 5
    // x 2 image takes 10 bits and 2 bytes.
    const unsigned p = (count + 7) / 8;
    std::vector<unsigned char> preview(p, 0);
    for (unsigned i = 0; i < count; ++i) {
        bool bright;
        if (colour) {
            const unsigned char* px = &pixels[3 * i];
            // The channels weigh in by brightness: full green alone gives 150.45 and counts as
            // bright, full red alone gives 76.5 and does not.
            bright = (0.11 * px[2] + 0.59 * px[1]) + 0.3 * px[0] > 127;
        } else {
            bright = pixels[i] > 127;
        }
        // The leftmost pixel is the highest bit: pixel 0 sets 0x80 of byte 0, pixel 9 sets 0x40 of
        // byte 1.
        if (bright) preview[i / 8] |= static_cast<unsigned char>(128 >> (i % 8));
    }
    char buf[256];
    std::string s = "%!PS-Adobe-2.0 EPSF-1.2\n%%Creator: OpenGL pixmap render output\n";
    std::snprintf(buf, sizeof buf, "%%%%BoundingBox: 0 0 %d %d\n", w, h);
    s += buf;
    s += "%%EndComments\n";
    std::snprintf(buf, sizeof buf, "%%%%BeginPreview: %d %d %d %u\n", w, h, 1, p / 40);
    s += buf;
    for (unsigned i = 0; i < p; ++i) {
        if (i % 40 == 0) s += "%";
        std::snprintf(buf, sizeof buf, "%02x", preview[i]);
        s += buf;
        // Forty bytes make a line of 80 digits. The two conditions share one test so that a last
        // byte which also fills its line gets a single newline.
        if (i % 40 == 39 || i == p - 1) s += "\n";
    }
    s += "%%EndPreview\n";
    // For interpreters without colorimage the prolog defines one that drops the two operands
    // before it ("false 3") and runs the data through bwproc, which averages each three samples
    // into one grey byte.
    s += "gsave\n/bwproc {\n    rgbproc\n    dup length 3 idiv string 0 3 0\n    5 -1 roll {\n"
         "    add 2 1 roll 1 sub dup 0 eq\n    { pop 3 idiv 3 -1 roll dup 4 -1 roll dup\n"
         "        3 1 roll 5 -1 roll put 1 add 3 0 }\n    { 2 1 roll } ifelse\n    } forall\n"
         "    pop pop pop\n} def\nsystemdict /colorimage known not {\n    /colorimage {\n        pop\n"
         "        pop\n        /rgbproc exch def\n        { bwproc } image\n    } def\n} if\n";
    // picstr holds one row, n * w bytes, so each call of the data procedure reads one row. The
    // matrix has a positive height, which puts the first row at the bottom.
    std::snprintf(buf, sizeof buf, "/picstr %d string def\n%d %d scale\n%d %d %d\n[%d 0 0 %d 0 0]\n", n * w, w, h, w, h,
                  8, w, h);
    s += buf;
    s += "{currentfile picstr readhexstring pop}\n";
    std::snprintf(buf, sizeof buf, "false %d\ncolorimage\n", n);
    s += buf;
    // |pixels| must hold at least this many bytes, since the loop below indexes it unchecked.
    std::size_t bytes = static_cast<std::size_t>(count) * n;
    for (std::size_t i = 0; i < bytes; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", pixels[i]);
        s += buf;
        if (i % 40 == 39 || i == bytes - 1) s += "\n";
    }
    s += "grestore\n";
    return s;
}

}  // namespace kanv_test
