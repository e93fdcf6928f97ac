// EPS export of real widgets' framebuffers: the file text, what Ghostscript
// draws from it, the pack state and the colour-index maps around the read,
// and what a failed open, write or close leaves behind.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/kanv_export.h"
#include "support/eps_files.h"
#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"

using namespace kanv_test;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// What the render procedures draw

enum SceneKind {
    // The scene is just the clear to the flat colour; the other kinds draw over that clear.
    FLAT,
    GRADIENT,
    NOISE,
    PIXELS
};

// What draw_scene is to draw. For NOISE, pixels is filled by draw_scene itself to fit the widget,
// while for PIXELS the test must supply exactly width x height x 3 bytes.
struct Scene {
    SceneKind kind = FLAT;
    std::vector<unsigned char> pixels;  // PIXELS: W x H RGB, bottom row first
    unsigned char flat[3] = {0, 0, 0};
};
// A render procedure receives nothing but the widget, so the picture and the call count travel
// through globals. SetUp resets both, so that no test sees another's scene.
Scene scene;
int render_calls = 0;

// Copies RGB bytes to the framebuffer from the lower left corner. It relies on the identity
// matrices and the full viewport set by draw_scene, which put (-1, -1) at that corner.
void draw_pixels(int w, int h, const std::vector<unsigned char>& rgb)
{
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // Rows are packed without gaps. With an alignment of 4, a row of 3 pixels, 9 bytes, would be
    // taken as 12, which skews the image and reads past the vector.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2f(-1.0f, -1.0f);
    glDrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

// Draws the scene over the whole widget; the render procedure of the dumps.
void draw_scene(Kanv* k)
{
    ++render_calls;
    int w = Kanv_Width(k), h = Kanv_Height(k);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Dithering could change the bytes on their way into the framebuffer, and the tests compare
    // them exactly.
    glDisable(GL_DITHER);
    glClearColor(scene.flat[0] / 255.0f, scene.flat[1] / 255.0f, scene.flat[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scene.kind == GRADIENT) {
        // Corner colours whose sums run from 0 past full intensity, so
        // that the grey read has both plain and clamped values.
        glShadeModel(GL_SMOOTH);
        // Going round from the lower left, the corner sums are 0, 230, 360 and 250, so the clamped
        // grey values lie towards the upper right.
        glBegin(GL_QUADS);
        glColor3ub(0, 0, 0);
        glVertex2f(-1, -1);
        glColor3ub(200, 30, 0);
        glVertex2f(1, -1);
        glColor3ub(120, 120, 120);
        glVertex2f(1, 1);
        glColor3ub(0, 90, 160);
        glVertex2f(-1, 1);
        glEnd();
    } else if (scene.kind == NOISE || scene.kind == PIXELS) {
        if (scene.kind == NOISE) {
            scene.pixels.resize(static_cast<std::size_t>(w) * h * 3);
            // A fixed seed makes the noise the same on each call for a given size. Unsigned
            // overflow wraps by definition, and the byte is taken from bits 16 to 23 because the
            // low bits of such a generator repeat quickly.
            unsigned seed = 12345u;
            for (auto& byte : scene.pixels) {
                seed = seed * 1103515245u + 12345u;
                byte = static_cast<unsigned char>(seed >> 16);
            }
        }
        draw_pixels(w, h, scene.pixels);
    }
    // Waits until drawing is complete, so a read that follows sees the finished picture.
    glFinish();
}

// Leaves the framebuffer as it is but still counts, so a test can tell that the dump called its
// render procedure.
void draw_nothing(Kanv*) { ++render_calls; }

// ---------------------------------------------------------------------------
// Reading back

// The image's hex digits: the lines between "colorimage" and "grestore", joined.
std::string image_hex(const std::vector<std::string>& lines)
{
    std::string image;
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "colorimage") ++at;
    // The first increment steps over the "colorimage" line. If that line was not found, the index
    // is already past the end and the result is empty. Whole lines are compared, so the prolog's
    // own mentions of colorimage do not match.
    for (++at; at < lines.size() && lines[at] != "grestore"; ++at) image += lines[at];
    return image;
}

// The current context's framebuffer as RGB, bottom row first.
std::vector<unsigned char> framebuffer_rgb(int w, int h)
{
    // Changes just the pack alignment and restores it; the other pack parameters must be at their
    // defaults, or the rows land elsewhere in the vector.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return rgb;
}

// What a grey read makes of RGB pixels: the sum, clamped to 255.
std::vector<unsigned char> clamped_sums(const std::vector<unsigned char>& rgb)
{
    // OpenGL turns RGB into luminance by adding the components, not by averaging: (10, 20, 30)
    // becomes 60, and (128, 128, 128) adds up to 384 and becomes 255.
    std::vector<unsigned char> grey(rgb.size() / 3);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        int sum = rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2];
        grey[i] = static_cast<unsigned char>(sum > 255 ? 255 : sum);
    }
    return grey;
}

// Ghostscript's rendering of an EPS file at 72 dpi (one pixel per point),
// RGB, top row first; empty when it fails.  A grey image shows as equal
// components (the RGB device renders every grey level exactly, while its
// grey device does not).
std::vector<unsigned char> ghostscript(const std::string& eps, int* w, int* h)
{
    // Written next to the EPS file, so it goes away with the test's folder.
    std::string out = eps + ".ppm";
    // EPSCrop makes the page as large as the bounding box, so at 72 dpi the picture is exactly w x
    // h pixels. NOINTERPOLATE keeps Ghostscript from smoothing between pixels, which would break
    // the byte comparison.
    std::string command =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -dNOINTERPOLATE -r72 -sDEVICE=ppmraw -sOutputFile=" + out + " " +
        eps + " >/dev/null 2>&1";
    // On failure w and h stay as the caller set them. Callers start them at 0, so a size check
    // fails as well.
    if (std::system(command.c_str()) != 0) return {};
    std::string data = read_file(out);
    // The header: magic, width, height, maximum, with "#" comment lines between.
    std::istringstream in(data);
    std::vector<std::string> fields;
    while (fields.size() < 4 && in) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        std::string field;
        in >> field;
        fields.push_back(field);
    }
    // Exactly one whitespace byte separates the maximum from the pixels. Skipping whitespace in
    // general would swallow leading pixel bytes that happen to be 10 or 32.
    in.get();
    if (fields.size() != 4 || fields[0] != "P6" || fields[3] != "255") return {};
    *w = std::atoi(fields[1].c_str());
    *h = std::atoi(fields[2].c_str());
    std::size_t bytes = static_cast<std::size_t>(*w) * *h * 3;
    std::size_t at = static_cast<std::size_t>(in.tellg());
    // A truncated file gives an empty result, although w and h have been set by then.
    if (data.size() < at + bytes) return {};
    return std::vector<unsigned char>(data.begin() + static_cast<long>(at),
                                      data.begin() + static_cast<long>(at + bytes));
}

// Grey bytes as the RGB that shows them.
std::vector<unsigned char> as_rgb(const std::vector<unsigned char>& grey)
{
    std::vector<unsigned char> rgb;
    rgb.reserve(grey.size() * 3);
    for (unsigned char v : grey) rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

// Bottom-row-first pixels turned top row first.
std::vector<unsigned char> flipped(const std::vector<unsigned char>& pixels, int w, int h, int n)
{
    // OpenGL reads the bottom row first while the PPM starts at the top, so row y moves to row h -
    // 1 - y. The order of bytes within a row is kept; n is the number of bytes per pixel.
    std::vector<unsigned char> out(pixels.size());
    std::size_t row = static_cast<std::size_t>(w) * n;
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels.begin() + static_cast<long>(row * y), row,
                    out.begin() + static_cast<long>(row * (h - 1 - y)));
    return out;
}

// Gives each test a temporary folder of its own and a fresh scene, and offers helpers that lay out
// widgets at known sizes. Dumps read the current OpenGL context, so the order in which contexts
// are made current matters throughout.
class EpsExport : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kanv-eps-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        scene = Scene{};
        render_calls = 0;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed clean-up cannot keep the
        // base class's TearDown from running.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        WidgetTest::TearDown();
    }

    // A double-buffered widget of w x h, mapped, its context current.
    Kanv* widget(const std::string& path, int w, int h, const std::string& options = "")
    {
        // place without a size grants the widget what it requests, so its window gets exactly w x
        // h.
        eval("kanv " + path + " -double true -width " + std::to_string(w) + " -height " + std::to_string(h) + " " +
             options + "; place " + path + " -x 0 -y 0");
        // The framebuffer contents of a window that is not on screen are undefined, so drawing and
        // reading wait until it is mapped.
        EXPECT_TRUE(pump_until([&] { return Tk_IsMapped(window(path.c_str())) != 0; }));
        pump();
        Kanv* k = record(path.c_str());
        EXPECT_EQ(Kanv_Width(k), w);
        EXPECT_EQ(Kanv_Height(k), h);
        Kanv_MakeContextCurrent(k);
        return k;
    }

    std::string file(const std::string& name) const { return folder + "/" + name; }

    // A single-buffered widget made at its default 400 x 400 and laid out
    // by pack at 37 x 240 in a 320 x 240 top-level, .small.
    Kanv* laid_out_smaller()
    {
        // The widget asks for its default height of 400, but the top-level is just 240 high, so
        // pack cuts it down while the width of 37 is granted. The helper does not make the context
        // current; the caller does.
        eval(
            "toplevel .small; wm geometry .small 320x240+0+0; kanv .small.k -double false -width 37; "
            "pack .small.k");
        EXPECT_TRUE(pump_until([&] {
            Tk_Window t = window(".small.k");
            return t != nullptr && Tk_IsMapped(t) && Tk_Width(t) == 37 && Tk_Height(t) == 240;
        }));
        pump();
        return record(".small.k");
    }

    static void clear_white(Kanv*)
    {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Runs in the child: dumps under a file-size limit; true when every
    // failed dump gave 2 and left nothing behind.
    bool dumps_under_a_size_limit()
    {
        // 200 x 150 pixels are 90000 bytes and so 180000 hex digits, before line ends, preview and
        // prolog. The limit of 60000 set below is therefore hit in the middle of the image.
        Kanv* k = widget(".top.w", 200, 150);
        scene.kind = NOISE;
        std::string fresh = file("fresh.eps"), older = file("older.eps");
        std::string target = file("target.eps"), link = file("link.eps");
        std::ofstream(older) << "an earlier dump";
        std::ofstream(target) << "an earlier dump";
        fs::create_symlink(target, link);
        // The file of this image takes about 190000 bytes.
        struct rlimit limit {
            60000, 60000
        };
        // The default action of this signal would kill the process at the limit, and the dump
        // would never get to return 2.
        signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the rest of the process, which is why this helper belongs in the
        // child of a death test.
        setrlimit(RLIMIT_FSIZE, &limit);
        int results[3] = {Kanv_DumpToEpsFile(k, fresh.c_str(), 1, draw_scene),
                          Kanv_DumpToEpsFile(k, older.c_str(), 1, draw_scene),
                          Kanv_DumpToEpsFile(k, link.c_str(), 1, draw_scene)};
        bool ok = results[0] == 2 && results[1] == 2 && results[2] == 2;
        // symlink_status does not follow links, so even a dangling link would count as something
        // left behind. The older file goes too: a failed dump does not bring its earlier contents
        // back.
        ok = ok && !fs::exists(fs::symlink_status(fresh)) && !fs::exists(fs::symlink_status(older));
        // Through a symbolic link neither the link nor its target is removed. The target is left
        // empty, so no partial image remains.
        ok = ok && fs::is_symlink(link) && fs::is_regular_file(target) && fs::file_size(target) == 0;
        // Nothing else was made in the folder: no temporary file.
        int entries = 0;
        for (const auto& e : fs::directory_iterator(folder)) entries += e.path() != link && e.path() != target;
        ok = ok && entries == 0;
        // A small image still fits under the limit.
        eval("destroy .top.w");
        Kanv* small = widget(".top.s", 20, 20);
        // 20 x 20 pixels need 2400 hex digits. Writing to the same path again also shows that the
        // earlier failure does not block a later dump.
        ok = ok && Kanv_DumpToEpsFile(small, fresh.c_str(), 1, draw_scene) == 0 && fs::file_size(fresh) < 60000;
        // The death test matches its pattern against the child's standard error, so the results
        // have to be printed there.
        std::fprintf(stderr, "results %d %d %d\n", results[0], results[1], results[2]);
        std::error_code ignored;
        // The child leaves through std::exit, so TearDown does not run and the folder has to be
        // removed here.
        fs::remove_all(folder, ignored);
        return ok;
    }

    std::string folder;
};

// The fixed PostScript between the preview and the image, compared byte for byte. It defines
// colorimage just for interpreters that lack it: bwproc averages each three components into one
// grey byte, so red, 255 0 0, becomes 85. Its opening gsave is closed by the grestore at the end
// of the file.
const char* const kProlog =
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

}  // namespace

TEST_F(EpsExport, ThreeByTwoColourFileIsExactlyTheLayout)
{
    Kanv* k = widget(".top.w", 3, 2);
    // Bottom row: red, green, blue; top row: grey 128, grey 127, a dark colour.
    scene.kind = PIXELS;
    scene.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128, 127, 127, 127, 10, 20, 30};
    ASSERT_EQ(Kanv_DumpToEpsFile(k, file("a.eps").c_str(), 1, draw_scene), 0);
    // Preview bits 0 (red: 76.5) 1 (green: 150.45) 0 (blue) 1 (128) 0 (127) 0, then two padding bits.
    std::string expected = std::string(
                               "%!PS-Adobe-2.0 EPSF-1.2\n"
                               "%%Creator: OpenGL pixmap render output\n"
                               "%%BoundingBox: 0 0 3 2\n"
                               "%%EndComments\n"
                               "%%BeginPreview: 3 2 1 0\n"
                               "%50\n"
                               "%%EndPreview\n") +
                           kProlog +
                           "/picstr 9 string def\n"
                           "3 2 scale\n"
                           "3 2 8\n"
                           "[3 0 0 2 0 0]\n"
                           "{currentfile picstr readhexstring pop}\n"
                           "false 3\n"
                           "colorimage\n"
                           "ff000000ff000000ff8080807f7f7f0a141e\n"
                           "grestore\n";
    // Preview bits run on from one row to the next without row padding: 010100 and two padding
    // bits make 0101 0000, hex 50. The image is 18 bytes, 36 digits, so it fits on one line.
    EXPECT_EQ(read_file(file("a.eps")), expected);
    EXPECT_EQ(render_calls, 1);
}

TEST_F(EpsExport, WidthZeroWritesTheWholeFileWithoutImageLines)
{
    widget(".top.w", 4, 4);
    // Calls the writer directly with a size of its own. No pixels means no preview data and no
    // image lines, not even an empty one, yet the call succeeds. The widget is there to provide a
    // current context.
    ASSERT_EQ(kanv_write_eps(file("zero.eps").c_str(), 1, 0, 5), 0);
    std::string expected = std::string(
                               "%!PS-Adobe-2.0 EPSF-1.2\n"
                               "%%Creator: OpenGL pixmap render output\n"
                               "%%BoundingBox: 0 0 0 5\n"
                               "%%EndComments\n"
                               "%%BeginPreview: 0 5 1 0\n"
                               "%%EndPreview\n") +
                           kProlog +
                           "/picstr 0 string def\n"
                           "0 5 scale\n"
                           "0 5 8\n"
                           "[0 5 0 0 0 0]\n"
                           "{currentfile picstr readhexstring pop}\n"
                           "false 3\n"
                           "colorimage\n"
                           "grestore\n";
    // The matrix line is [W 0 0 H 0 0]: [0 0 0 5 0 0].
    expected.replace(expected.find("[0 5 0 0 0 0]"), 13, "[0 0 0 5 0 0]");
    EXPECT_EQ(read_file(file("zero.eps")), expected);
}

TEST_F(EpsExport, PreviewAndImageLinesBreakEveryFortyBytes)
{
    struct Case {
        int colour, w, h;
        std::vector<std::string> preview;  // the preview lines after "%%BeginPreview"
        std::string begin_preview;
        int image_lines;
        std::size_t last_image_digits;
    };
    // The underscores stand for digits that depend on the noise. For such lines the test checks
    // the length and that hex digits follow the percent sign, while lines without underscores must
    // match exactly.
    const std::string full(81, '_');  // a full preview line: "%" and 80 digits
    // Grey 330 x 1 has 330 preview bits, 42 bytes, so a full line of 40 and one of 2. Its 330
    // image bytes fill 8 lines and leave 10 bytes, 20 digits. Colour 7 x 5 has 105 image bytes:
    // two full lines and 25 bytes, 50 digits. The 320 and 160 x 2 cases end exactly on a full
    // line, where an extra empty line could slip in.
    const std::vector<Case> cases = {
        {0, 320, 1, {full, "%%EndPreview"}, "%%BeginPreview: 320 1 1 1", 8, 80},
        {0, 330, 1, {full, "%____", "%%EndPreview"}, "%%BeginPreview: 330 1 1 1", 9, 20},
        {0, 40, 1, {"%__________", "%%EndPreview"}, "%%BeginPreview: 40 1 1 0", 1, 80},
        {1, 7, 5, {"%__________", "%%EndPreview"}, "%%BeginPreview: 7 5 1 0", 3, 50},
        {1, 160, 2, {full, "%%EndPreview"}, "%%BeginPreview: 160 2 1 1", 24, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        Kanv* k = widget(".top.w", c.w, c.h);
        scene.kind = NOISE;
        std::string path = file("lines.eps");
        ASSERT_EQ(Kanv_DumpToEpsFile(k, path.c_str(), c.colour, draw_scene), 0);
        std::vector<std::string> lines = lines_of(read_file(path));
        // Makes sure the header, the preview lines and the line after them exist before they are
        // indexed below.
        ASSERT_GT(lines.size(), 5u + c.preview.size());
        EXPECT_EQ(lines[4], c.begin_preview);
        for (std::size_t i = 0; i < c.preview.size(); ++i) {
            const std::string& line = lines[5 + i];
            if (c.preview[i].find('_') == std::string::npos) {
                EXPECT_EQ(line, c.preview[i]);
            } else {
                EXPECT_EQ(line.size(), c.preview[i].size()) << line;
                EXPECT_EQ(line[0], '%');
                EXPECT_EQ(line.find_first_not_of("0123456789abcdef", 1), std::string::npos) << line;
            }
        }
        // The prolog follows the preview directly, so a surplus preview line would show up here.
        EXPECT_EQ(lines[5 + c.preview.size()], "gsave");
        std::size_t image = 0;
        while (image < lines.size() && lines[image] != "colorimage") ++image;
        ASSERT_EQ(lines.size(), image + 1 + c.image_lines + 1) << "image lines, then grestore, no empty line";
        for (int i = 0; i < c.image_lines; ++i)
            EXPECT_EQ(lines[image + 1 + i].size(), i + 1 < c.image_lines ? 80u : c.last_image_digits);
        EXPECT_EQ(lines.back(), "grestore");
        // The dump does not swap buffers, so reading the framebuffer again after it gives the
        // pixels the file was made from.
        EXPECT_EQ(read_file(path),
                  expected_eps(c.colour, c.w, c.h,
                               c.colour ? framebuffer_rgb(c.w, c.h) : clamped_sums(framebuffer_rgb(c.w, c.h))));
        // The next case uses the same path with another size.
        eval("destroy .top.w");
    }
}

TEST_F(EpsExport, PreviewBitsAtTheBrightnessThreshold)
{
    struct Case {
        int colour;
        std::vector<unsigned char> rgb;  // 4 pixels
        std::string preview_line;
    };
    // Four pixels fill the upper half of one byte. In the first case the grey bytes are 127, 128,
    // 0 and 255 (300 clamped), bits 0101, hex 50. In the second they are 128, 127, 255 and 127,
    // bits 1010, hex a0. A pixel counts as bright from 128 on.
    const std::vector<Case> cases = {
        // Grey bytes 127 and 128 (the read sums the components), then 0 and 255.
        {0, {127, 0, 0, 128, 0, 0, 0, 0, 0, 100, 100, 100}, "%50"},
        {0, {0, 0, 128, 0, 127, 0, 255, 255, 255, 60, 60, 7}, "%a0"},
        // (127,127,127) weighs exactly 127: dark; (128,128,128) is bright.
        {1, {127, 127, 127, 128, 128, 128, 0, 0, 0, 255, 255, 255}, "%50"},
        {1, {128, 128, 128, 127, 127, 127, 0, 255, 0, 255, 0, 0}, "%a0"},
    };
    for (const Case& c : cases) {
        Kanv* k = widget(".top.w", 4, 1);
        scene.kind = PIXELS;
        scene.pixels = c.rgb;
        std::string path = file("t.eps");
        ASSERT_EQ(Kanv_DumpToEpsFile(k, path.c_str(), c.colour, draw_scene), 0);
        // Four header lines and the BeginPreview line come first, so the preview data is at index
        // 5.
        EXPECT_EQ(lines_of(read_file(path))[5], c.preview_line);
        eval("destroy .top.w");
    }
}

TEST_F(EpsExport, GhostscriptDrawsTheFramebufferPixelForPixel)
{
    struct Size {
        int w, h;
    };
    // Mostly sizes whose pixel count is no multiple of 8, so the last preview byte needs padding,
    // as with 401 x 233 = 93433. In colour their rows are also no multiple of 4 bytes, which
    // exposes alignment mistakes; 320 x 1 fills one preview line exactly.
    const std::vector<Size> sizes = {{3, 2}, {1, 1}, {7, 5}, {320, 1}, {401, 233}};
    int n = 0;
    for (const Size& size : sizes) {
        for (SceneKind kind : {GRADIENT, NOISE}) {
            std::string path = ".top.w" + std::to_string(n++);
            Kanv* k = widget(path, size.w, size.h);
            for (int colour : {1, 0}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) +
                             (kind == GRADIENT ? " gradient" : " noise") + (colour ? " colour" : " grey"));
                scene = Scene{};
                scene.kind = kind;
                std::string eps = file("g.eps");
                ASSERT_EQ(Kanv_DumpToEpsFile(k, eps.c_str(), colour, draw_scene), 0);
                std::vector<unsigned char> drawn = framebuffer_rgb(size.w, size.h);
                std::vector<unsigned char> expected = colour ? drawn : clamped_sums(drawn);
                // The file is checked in two independent ways: its text against the expected
                // layout, then what Ghostscript draws from it against the framebuffer.
                EXPECT_EQ(read_file(eps), expected_eps(colour, size.w, size.h, expected));
                int gw = 0, gh = 0;
                std::vector<unsigned char> shown = ghostscript(eps, &gw, &gh);
                ASSERT_EQ(gw, size.w);
                ASSERT_EQ(gh, size.h);
                std::vector<unsigned char> want = flipped(colour ? expected : as_rgb(expected), size.w, size.h, 3);
                ASSERT_EQ(shown.size(), want.size());
                std::size_t differing = 0;
                // Counting the differences keeps a failure message to one number; comparing the
                // vectors directly could print very long lists of bytes.
                for (std::size_t i = 0; i < want.size(); ++i) differing += shown[i] != want[i];
                EXPECT_EQ(differing, 0u) << "bytes Ghostscript shows otherwise";
                // A blank framebuffer would agree with its own dump, so this makes sure that
                // something was really drawn. Small images have too few pixels for the check.
                if (kind == GRADIENT && size.w * size.h > 100) {
                    std::size_t distinct = 0;
                    std::vector<bool> seen(256, false);
                    // Adds 1 the first time a value turns up and then marks it as seen; the comma
                    // keeps the two steps in that order.
                    for (unsigned char v : expected) distinct += !seen[v], seen[v] = true;
                    EXPECT_GT(distinct, 20u) << "the gradient draws many values";
                }
            }
            eval("destroy " + path);
        }
    }
}

TEST_F(EpsExport, PackParametersAreKeptWhateverTheyWere)
{
    Kanv* k = widget(".top.w", 7, 5);
    scene.kind = NOISE;
    const GLenum names[6] = {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,   GL_PACK_ROW_LENGTH,
                             GL_PACK_SKIP_ROWS,  GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT};
    // Values are in the order of names. The first set has a row length of 11, 2 skipped rows and 3
    // skipped pixels; if it applied to the dump's own read of 7 x 5 pixels, the rows would be
    // spaced out and shifted.
    const std::vector<std::vector<GLint>> settings = {{1, 1, 11, 2, 3, 8}, {0, 1, 0, 0, 5, 2}, {0, 0, 0, 0, 0, 4}};
    for (const auto& values : settings) {
        for (int i = 0; i < 6; ++i) glPixelStorei(names[i], values[i]);
        ASSERT_EQ(Kanv_DumpToEpsFile(k, file("p.eps").c_str(), 1, draw_scene), 0);
        for (int i = 0; i < 6; ++i) {
            GLint now = -1;
            glGetIntegerv(names[i], &now);
            EXPECT_EQ(now, values[i]) << "pack parameter " << i;
        }
        // Back to OpenGL's defaults, alignment 4 and the rest 0, before framebuffer_rgb, which
        // sets no pack parameter but the alignment.
        for (int i = 0; i < 6; ++i) glPixelStorei(names[i], i == 5 ? 4 : 0);
        EXPECT_EQ(read_file(file("p.eps")), expected_eps(1, 7, 5, framebuffer_rgb(7, 5)))
            << "rows read without gaps or skips";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EpsExport, RenderRunsBeforeTheFileIsOpened)
{
    Kanv* k = widget(".top.w", 5, 3);
    // The render procedure is a lambda converted to a plain function pointer, so it cannot
    // capture. Static variables are how it shares the path and the result with the test.
    static std::string path;
    static bool existed;
    path = file("order.eps");
    // Starts as true, so that false afterwards proves the lambda ran and found no file.
    existed = true;
    auto render = [](Kanv* kanv) {
        existed = fs::exists(path);
        scene.kind = FLAT;
        scene.flat[0] = 10, scene.flat[1] = 200, scene.flat[2] = 30;
        draw_scene(kanv);
    };
    ASSERT_EQ(Kanv_DumpToEpsFile(k, path.c_str(), 1, render), 0);
    EXPECT_FALSE(existed);
    std::vector<unsigned char> green(5 * 3 * 3);
    for (std::size_t i = 0; i < green.size(); i += 3) green[i] = 10, green[i + 1] = 200, green[i + 2] = 30;
    EXPECT_EQ(read_file(path), expected_eps(1, 5, 3, green));
    // A dump without a render procedure reads what is there.
    ASSERT_EQ(Kanv_DumpToEpsFile(k, path.c_str(), 1, nullptr), 0);
    EXPECT_EQ(read_file(path), expected_eps(1, 5, 3, green));
}

TEST_F(EpsExport, NegativeSizeIsNoMemoryAndTouchesNoFile)
{
    widget(".top.w", 4, 4);
    std::string path = file("kept.eps");
    std::ofstream(path) << "earlier contents";
    // The size is rejected with 1 before the file is opened. Opening for writing would already
    // have emptied the earlier contents.
    EXPECT_EQ(kanv_write_eps(path.c_str(), 1, -1, 4), 1);
    EXPECT_EQ(kanv_write_eps(path.c_str(), 0, 4, -3), 1);
    EXPECT_EQ(read_file(path), "earlier contents");
    EXPECT_EQ(kanv_grab_pixels(1, -1, 1), nullptr);
    // With both sides negative the product is positive, -2 * -2 = 4, so a check of the product
    // alone would let this through.
    EXPECT_EQ(kanv_write_eps(file("new.eps").c_str(), 1, -2, -2), 1);
    EXPECT_FALSE(fs::exists(file("new.eps")));
}

TEST_F(EpsExport, PathsThatCannotBeCreatedGiveTwoAndLeaveNothing)
{
    Kanv* k = widget(".top.w", 6, 4);
    const std::vector<std::string> paths = {file("missing/folder/x.eps"), "/proc/kanv-export-test.eps",
                                            "/proc/self/kanv.eps", folder};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        render_calls = 0;
        EXPECT_EQ(Kanv_DumpToEpsFile(k, path.c_str(), 1, draw_nothing), 2);
        EXPECT_EQ(render_calls, 1) << "the render procedure runs before the open";
        // The folder exists by design, so the check that nothing was left at the path cannot apply
        // to it.
        if (path != folder) {
            // Looks at the path itself without following a link, so a dangling link would also be
            // noticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        }
    }
    EXPECT_TRUE(fs::is_directory(folder)) << "a folder at the path stays";
    EXPECT_FALSE(fs::exists(file("missing")));
}

// A failed dump says where and why, in the widget's interpreter: the
// message and the error code a Tcl command built on it hands on.
TEST_F(EpsExport, AFailedDumpLeavesWhereAndWhyInTheInterpreter)
{
    Kanv* k = widget(".top.w", 6, 4);
    struct Case {
        std::string path;
        int width;  // of the record during the dump; -1: no pixel buffer
        int result;
        std::string reason, error_code;
    };
    // The message carries the system's wording and the error code carries Tcl's, which is why the
    // two texts differ for the same error. /dev/full opens without trouble and fails once data is
    // written, so that case covers the write and not the open.
    const std::vector<Case> cases = {
        {file("missing/x.eps"), 6, 2, "No such file or directory", "POSIX ENOENT {no such file or directory}"},
        {folder, 6, 2, "Is a directory", "POSIX EISDIR {illegal operation on a directory}"},
        {"/dev/full", 6, 2, "No space left on device", "POSIX ENOSPC {no space left on device}"},
        {file("never.eps"), -1, 1, "no memory for the -1 x 4 pixels", "KANV NOMEM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Leaves "unchanged" as the interpreter's result, so the message read below must come from
        // the dump.
        eval("set before unchanged");
        // The dump takes its size from the record, so a width of -1 reaches the case without a
        // pixel buffer through the public call. It is put back right after the dump, before
        // anything else uses the record.
        k->width = c.width;
        int result = Kanv_DumpToEpsFile(k, c.path.c_str(), 1, draw_nothing);
        k->width = 6;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), "Dump to EPS file failed: " + c.path + ": " + c.reason);
        Tcl_Obj* options = Tcl_GetReturnOptions(interp, TCL_ERROR);
        // The returned object is new and has no owner yet. Holding a reference keeps the
        // dictionary, and the error code found inside it, alive until the comparison is done.
        Tcl_IncrRefCount(options);
        Tcl_Obj* key = Tcl_NewStringObj("-errorcode", -1);
        Tcl_IncrRefCount(key);
        Tcl_Obj* code = nullptr;
        // With no interpreter passed, a failed lookup cannot overwrite the result under test. If
        // the key is missing, code stays null and the comparison shows "(none)".
        Tcl_DictObjGet(nullptr, options, key, &code);
        EXPECT_EQ(std::string(code != nullptr ? Tcl_GetString(code) : "(none)"), c.error_code);
        Tcl_DecrRefCount(key);
        Tcl_DecrRefCount(options);
    }
    eval("set before unchanged");
    EXPECT_EQ(Kanv_DumpToEpsFile(k, file("fine.eps").c_str(), 1, draw_nothing), 0);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), "unchanged") << "a dump that works leaves the result";
}

TEST_F(EpsExport, DevicesAndSymbolicLinksWorkAsForAnyWriter)
{
    Kanv* k = widget(".top.w", 9, 9);
    scene.kind = NOISE;
    EXPECT_EQ(Kanv_DumpToEpsFile(k, "/dev/null", 1, draw_scene), 0);
    // The device node must survive: a dump that replaced its path with a new file, or removed it,
    // would fail here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::string target = file("target.eps"), link = file("link.eps");
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    EXPECT_EQ(Kanv_DumpToEpsFile(k, link.c_str(), 0, draw_scene), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    // The data went through the link into its target, and the earlier contents were replaced in
    // full.
    EXPECT_EQ(read_file(target), expected_eps(0, 9, 9, clamped_sums(framebuffer_rgb(9, 9))));
    EXPECT_EQ(Kanv_DumpToEpsFile(k, "/dev/full", 1, draw_scene), 2) << "a device that takes no data";
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A write that fails part-way, as on a full disk: a file-size limit in a
// child process, with SIGXFSZ ignored so that the write returns EFBIG.
TEST_F(EpsExport, AWriteThatFailsPartWayGivesTwoAndLeavesNoPartialFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(dumps_under_a_size_limit() ? 0 : 1), ::testing::ExitedWithCode(0), "results 2 2 2");
}

TEST_F(EpsExport, ColourIndexDumpRefreshesTheMapsFromThePalette)
{
    Kanv* k = widget(".top.p", 8, 8, "-rgba false -privatecmap true");
    ASSERT_EQ(k->map_size, 4096);
    kwin::TkWinColormap* cmap = kwin::TkWinColormapRecord(display, Tk_Colormap(window(".top.p")));
    ASSERT_NE(cmap, nullptr);
    kwin::PALETTEENTRY red{255, 0, 0, 0}, mixed{1, 128, 254, 0};
    // The entries are set directly in the palette, which leaves the float maps behind, so the
    // values expected below can come only from the dump's own refresh.
    kwin::SetPaletteEntries(cmap->palette, 3, 1, &red);
    kwin::SetPaletteEntries(cmap->palette, 4095, 1, &mixed);
    k->red_map[3] = k->green_map[3] = k->blue_map[3] = 0.25f;
    // A stale value over a palette entry that is black, to show that the refresh also writes
    // zeros.
    k->green_map[7] = 0.75f;
    ASSERT_EQ(Kanv_DumpToEpsFile(k, file("ci.eps").c_str(), 1, draw_nothing), 0);
    EXPECT_EQ(k->red_map[3], 1.0f);
    EXPECT_EQ(k->green_map[3], 0.0f);
    EXPECT_EQ(k->blue_map[3], 0.0f);
    EXPECT_EQ(k->green_map[7], 0.0f) << "a black entry of the palette";
    EXPECT_EQ(k->red_map[4095], static_cast<float>(1 * (1.0 / 255)));
    EXPECT_EQ(k->green_map[4095], 0.50196081f);
    EXPECT_EQ(k->blue_map[4095], static_cast<float>(254 * (1.0 / 255)));

    // The shared palette has 20 entries: the maps past them keep their values.
    Kanv* s = widget(".top.s", 8, 8, "-rgba false");
    kwin::TkWinColormap* shared = kwin::TkWinColormapRecord(display, Tk_Colormap(window(".top.s")));
    ASSERT_NE(shared, nullptr);
    kwin::UINT n = kwin::GetPaletteEntries(shared->palette, 0, 0, nullptr);
    ASSERT_LT(n, 4096u);
    // Marks the first place past the palette's entries, and the next line the last place of the
    // map. Both must survive, while the stale value at index 0 must be replaced.
    s->red_map[n] = 0.125f;
    s->blue_map[4095] = 0.5f;
    s->red_map[0] = 0.5f;
    // A grey dump refreshes the maps as well as a colour one.
    ASSERT_EQ(Kanv_DumpToEpsFile(s, file("shared.eps").c_str(), 0, draw_nothing), 0);
    std::vector<kwin::PALETTEENTRY> entries(n);
    kwin::GetPaletteEntries(shared->palette, 0, n, entries.data());
    for (kwin::UINT i = 0; i < n; ++i) {
        EXPECT_EQ(s->red_map[i], static_cast<float>(entries[i].peRed * (1.0 / 255))) << i;
        EXPECT_EQ(s->green_map[i], static_cast<float>(entries[i].peGreen * (1.0 / 255))) << i;
        EXPECT_EQ(s->blue_map[i], static_cast<float>(entries[i].peBlue * (1.0 / 255))) << i;
    }
    EXPECT_EQ(s->red_map[n], 0.125f);
    EXPECT_EQ(s->blue_map[4095], 0.5f);
}

TEST_F(EpsExport, ColourIndexMapsAreLoadedIntoTheCurrentContext)
{
    Kanv* k = widget(".top.p", 8, 8, "-rgba false -privatecmap true");
    kwin::TkWinColormap* cmap = kwin::TkWinColormapRecord(display, Tk_Colormap(window(".top.p")));
    ASSERT_NE(cmap, nullptr);
    // Gives the three components different patterns, wrapped to a byte, so that swapped or shifted
    // maps show. Entry 5 is (35, 65, 250).
    for (kwin::UINT i = 0; i < 4096; ++i) {
        kwin::PALETTEENTRY e{static_cast<kwin::BYTE>(i * 7), static_cast<kwin::BYTE>(i * 13),
                             static_cast<kwin::BYTE>(255 - i), 0};
        kwin::SetPaletteEntries(cmap->palette, i, 1, &e);
    }
    GLint limit = 0;
    glGetIntegerv(GL_MAX_PIXEL_MAP_TABLE, &limit);
    // 32 is the smallest table OpenGL allows, so the 16 entries of the first case are sure to fit.
    ASSERT_GE(limit, 32);
    GLint alpha_size_before = 0;
    glGetIntegerv(GL_PIXEL_MAP_I_TO_A_SIZE, &alpha_size_before);

    auto loaded = [](GLenum map, GLenum size_name) {
        GLint size = 0;
        // glGetPixelMapfv writes the whole map, so the vector must first be given the size that
        // OpenGL reports.
        glGetIntegerv(size_name, &size);
        std::vector<GLfloat> values(static_cast<std::size_t>(size));
        glGetPixelMapfv(map, values.data());
        return values;
    };
    // A map that fits: all of it, as it is in the record.
    const int small = 16;
    k->map_size = small;
    ASSERT_EQ(Kanv_DumpToEpsFile(k, file("m.eps").c_str(), 1, draw_nothing), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<GLfloat> red = loaded(GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_R_SIZE);
    std::vector<GLfloat> green = loaded(GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_G_SIZE);
    std::vector<GLfloat> blue = loaded(GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_B_SIZE);
    ASSERT_EQ(red.size(), static_cast<std::size_t>(small));
    ASSERT_EQ(green.size(), static_cast<std::size_t>(small));
    ASSERT_EQ(blue.size(), static_cast<std::size_t>(small));
    for (int i = 0; i < small; ++i) {
        EXPECT_EQ(red[i], k->red_map[i]) << i;
        EXPECT_EQ(green[i], k->green_map[i]) << i;
        EXPECT_EQ(blue[i], k->blue_map[i]) << i;
    }
    EXPECT_EQ(red[5], static_cast<float>(35 * (1.0 / 255)));
    // Palette entry 16 has red 16 * 7 = 112, so a refresh that went past map_size would leave a
    // nonzero value here.
    EXPECT_EQ(k->red_map[small], 0.0f) << "entries past map_size are not the dump's";

    // The widget's 4096 entries do not fit Mesa's table: the longest prefix
    // that does is loaded, and no OpenGL error is left behind.
    k->map_size = 4096;
    ASSERT_EQ(Kanv_DumpToEpsFile(k, file("m.eps").c_str(), 1, draw_nothing), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // An implementation whose table holds all 4096 entries has no prefix to check.
    if (limit < 4096) {
        red = loaded(GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_R_SIZE);
        blue = loaded(GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_B_SIZE);
        // OpenGL accepts just powers of two as sizes for maps indexed by colour index, so the
        // longest prefix is the largest power of two within the limit.
        GLint expected = 1;
        while (expected * 2 <= limit) expected *= 2;
        ASSERT_EQ(red.size(), static_cast<std::size_t>(expected));
        ASSERT_EQ(blue.size(), static_cast<std::size_t>(expected));
        for (int i = 0; i < expected; ++i) {
            EXPECT_EQ(red[i], k->red_map[i]) << i;
            EXPECT_EQ(blue[i], k->blue_map[i]) << i;
        }
    }
    // 255 - 4000 = -3745 wraps to the byte 95, so the expected value is 95 / 255. It lies beyond a
    // shorter loaded prefix, yet the record has it.
    EXPECT_EQ(k->blue_map[4000], static_cast<float>(static_cast<kwin::BYTE>(255 - 4000) * (1.0 / 255)))
        << "the record's maps are filled in full";
    GLint alpha_size = 0;
    glGetIntegerv(GL_PIXEL_MAP_I_TO_A_SIZE, &alpha_size);
    EXPECT_EQ(alpha_size, alpha_size_before) << "no alpha map is loaded";
}

TEST_F(EpsExport, AWidgetMadeFromTclIsDrawnByItsDisplayCallbackAndDumped)
{
    // Paints the window blue, then its left half red. The scissor is what limits the second clear,
    // because glClear ignores the viewport.
    auto display_callback = [](Kanv* k) {
        int w = Kanv_Width(k), h = Kanv_Height(k);
        glViewport(0, 0, w, h);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, w / 2, h);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Left on, the scissor would confine the blue clear of the next call to the left half.
        glDisable(GL_SCISSOR_TEST);
        callback_log.push_back("display");
    };
    // Registered before the widget is created, so the new widget is drawn with it.
    Kanv_DisplayFunc(display_callback);
    eval("kanv .top.t -width 30 -height 20 -double true; place .top.t -x 0 -y 0");
    ASSERT_TRUE(pump_until([] { return logged("display") > 0; }));
    Kanv* k = record(".top.t");
    Kanv_MakeContextCurrent(k);
    std::string path = file("tcl.eps");
    // Without a render procedure the dump can show only what the display callback has drawn, which
    // is why the test first waits for the callback.
    ASSERT_EQ(Kanv_DumpToEpsFile(k, path.c_str(), 1, nullptr), 0);
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "%%BoundingBox: 0 0 30 20");
    // Each row: 15 red pixels, then 15 blue ones.
    std::string row;
    for (int x = 0; x < 30; ++x) row += x < 15 ? "ff0000" : "0000ff";
    std::string image = image_hex(lines);
    std::string expected;
    for (int y = 0; y < 20; ++y) expected += row;
    EXPECT_EQ(image, expected);
    int gw = 0, gh = 0;
    std::vector<unsigned char> shown = ghostscript(path, &gw, &gh);
    ASSERT_EQ(shown.size(), 30u * 20u * 3u);
    // The first three bytes are the top left pixel and the last three the bottom right one, so red
    // must be on the left and blue on the right.
    EXPECT_EQ(std::vector<unsigned char>(shown.begin(), shown.begin() + 3), (std::vector<unsigned char>{255, 0, 0}));
    EXPECT_EQ(std::vector<unsigned char>(shown.end() - 3, shown.end()), (std::vector<unsigned char>{0, 0, 255}));
}

// A -height the geometry manager does not grant leaves the widget's size,
// and with it the dump's, at the window's.  (When the record took the
// option as the size, a dump of a 600 x 500 window configured to
// 20000 x 20000 wrote 2.5 GB, nearly all black.)
TEST_F(EpsExport, ASizeTheGeometryManagerDoesNotGrantLeavesTheDumpAtTheWindowsSize)
{
    Kanv* k = laid_out_smaller();
    // The helper reports problems through EXPECT, which does not stop the test, so the test stops
    // itself here instead of going on with a widget of the wrong size.
    ASSERT_FALSE(HasFailure());
    eval(".small.k configure -height 4096; update");
    // The option keeps the requested 4096 while the record's height stays at the 240 of the
    // window; the dump must follow the latter.
    ASSERT_EQ(eval(".small.k cget -height"), "4096");
    ASSERT_EQ(Kanv_Height(k), 240);
    Kanv_MakeContextCurrent(k);
    auto white = clear_white;
    // After a window changes size, Mesa's software renderer gives black to
    // the first read of a single-buffered window whatever was drawn and
    // flushed before it; drawing, flushing and reading once settles that,
    // so a first dump does, and its file is not looked at.
    ASSERT_EQ(Kanv_DumpToEpsFile(k, file("settle.eps").c_str(), 0, white), 0);
    for (int colour : {0, 1}) {
        std::string path = file("granted" + std::to_string(colour) + ".eps");
        ASSERT_EQ(Kanv_DumpToEpsFile(k, path.c_str(), colour, white), 0);
        std::vector<std::string> lines = lines_of(read_file(path));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "%%BoundingBox: 0 0 37 240");
        std::string image = image_hex(lines);
        // Two hex digits per byte, and one byte per pixel in grey or three in colour. White is ff
        // in both, since the grey sum of 765 is clamped to 255.
        const std::size_t per_pixel = colour ? 6 : 2;
        EXPECT_EQ(image, std::string(37u * 240u * per_pixel, 'f')) << "colour " << colour;
    }
    // This top-level is separate from .top, so the test removes it itself.
    eval("destroy .small");
}

// The dump reads through the current context, whichever widget's it is:
// what lies outside that context's window is black, and the read stays
// inside the window (before it did, this ended the process as above).
TEST_F(EpsExport, ADumpThroughAnotherWidgetsContextReadsOnlyThatWindow)
{
    Kanv* big = widget(".top.big", 64, 300);
    Kanv* small = laid_out_smaller();
    ASSERT_FALSE(HasFailure());
    // Creating the big widget made its context current, so this has to come after both widgets
    // exist. The dumps of big then take their size from big but draw and read in small's window.
    Kanv_MakeContextCurrent(small);
    auto white = clear_white;
    // The first read after the window's layout, as in the test above.
    ASSERT_EQ(Kanv_DumpToEpsFile(big, file("settle.eps").c_str(), 0, white), 0);
    std::string path = file("through.eps");
    ASSERT_EQ(Kanv_DumpToEpsFile(big, path.c_str(), 0, white), 0);
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "%%BoundingBox: 0 0 64 300");
    // Rows start at the bottom, where the two windows' origins coincide. The 37 x 240 pixels of
    // the small window are therefore white from the lower left, and the rest of the 64 x 300 area
    // is black.
    std::string expected;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 64; ++x) expected += x < 37 && y < 240 ? "ff" : "00";
    EXPECT_EQ(image_hex(lines), expected);
    eval("destroy .small");
}
