// bench_eps.cpp -- the EPS export of a 2048 x 2048 widget, measured side by
// side in one run against what it cannot avoid and against netpbm.
//
//   eps_ratio: time of a colour dump through Kanv_DumpToEpsFile (a render
//     procedure that draws nothing new) divided by that of reading the same
//     framebuffer with glReadPixels plus writing as many bytes as the dump
//     wrote, from memory, to a file in the same folder;
//   eps_vs_pnmtops: time of netpbm's pnmtops turning the same image, as a
//     binary PPM file, into PostScript, divided by that of the colour dump;
//   eps_grey_ratio: eps_ratio for a grey dump.
// The two sides of each figure run alternately; the figure is the median of
// the ratios of neighbouring runs, so that load on the machine falls on both,
// printed with the interquartile range of those ratios as its spread.

#include <GL/gl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kanv.h"

extern char** environ;

namespace {

using namespace kanv_bench;
constexpr int kSize = 2048;
constexpr int kPairs = 11;

void fail(const char* what)
{
    std::fprintf(stderr, "kanv_bench_eps: %s\n", what);
    std::exit(1);
}

// A widget-sized scene with both smooth and busy parts: a shaded quad over
// the whole window, then a block of pseudo-random pixels over half of it.
void draw_scene()
{
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glColor3f(0.0f, 0.0f, 0.0f);
    glVertex2f(-1, -1);
    glColor3f(1.0f, 0.2f, 0.0f);
    glVertex2f(1, -1);
    glColor3f(0.5f, 0.5f, 0.5f);
    glVertex2f(1, 1);
    glColor3f(0.0f, 0.4f, 0.7f);
    glVertex2f(-1, 1);
    glEnd();
    std::vector<unsigned char> noise(static_cast<std::size_t>(kSize) * (kSize / 2) * 3);
    unsigned seed = 1u;
    for (auto& byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(seed >> 16);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2f(-1.0f, -1.0f);
    glDrawPixels(kSize, kSize / 2, GL_RGB, GL_UNSIGNED_BYTE, noise.data());
    glFinish();
}

void draw_nothing(Kanv*) {}

// Reads the framebuffer as the dump does (rows without a gap).
void read_pixels(int colour, std::vector<unsigned char>& buffer)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, colour ? GL_RGB : GL_LUMINANCE, GL_UNSIGNED_BYTE, buffer.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Writes |bytes| bytes of |text| to |path| in large unbuffered writes.
void write_bytes(const std::string& path, const std::vector<char>& text)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) fail("cannot write the reference file");
    std::setvbuf(file, nullptr, _IONBF, 0);
    constexpr std::size_t kChunk = std::size_t{1} << 21;
    for (std::size_t at = 0; at < text.size(); at += kChunk)
        std::fwrite(text.data() + at, 1, std::min(kChunk, text.size() - at), file);
    std::fclose(file);
}

void dump(Kanv* kanv, const std::string& path, int colour)
{
    if (Kanv_DumpToEpsFile(kanv, path.c_str(), colour, draw_nothing) != 0) fail("the dump failed");
}

void run_pnmtops(const std::string& ppm, const std::string& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char arg0[] = "pnmtops", quiet[] = "-quiet", equal[] = "-equalpixels", noturn[] = "-noturn";
    std::vector<char> file(ppm.begin(), ppm.end());
    file.push_back('\0');
    char* argv[] = {arg0, quiet, equal, noturn, file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pnmtops", &actions, nullptr, argv, environ) != 0) fail("cannot run pnmtops (netpbm)");
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("pnmtops failed");
}

// The framebuffer as a binary PPM file (top row first).
void write_ppm(const std::string& path)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kSize) * kSize * 3);
    read_pixels(1, rgb);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write the PPM file");
    std::fprintf(file, "P6\n%d %d\n255\n", kSize, kSize);
    std::size_t row = static_cast<std::size_t>(kSize) * 3;
    for (int y = kSize - 1; y >= 0; --y) std::fwrite(rgb.data() + row * static_cast<std::size_t>(y), 1, row, file);
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv)
{
    (void)argc;
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK || Kanv_Init(interp) != TCL_OK)
        fail(Tcl_GetStringResult(interp));
    std::string script =
        "wm withdraw .; toplevel .top; wm geometry .top 2100x2100+0+0; kanv .top.w -double true -width " +
        std::to_string(kSize) + " -height " + std::to_string(kSize) + "; place .top.w -x 0 -y 0; update";
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) fail(Tcl_GetStringResult(interp));
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, ".top.w", &info)) fail("no widget");
    Kanv* kanv = static_cast<Kanv*>(info.clientData);
    Kanv_MakeContextCurrent(kanv);
    draw_scene();

    char pattern[] = "/tmp/kanv-bench-eps-XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("cannot make a folder");
    std::string folder = pattern;
    std::string eps = folder + "/dump.eps", plain = folder + "/plain.txt";
    std::string ppm = folder + "/image.ppm", ps = folder + "/pnmtops.ps";
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kSize) * kSize * 3);

    for (int colour : {1, 0}) {
        dump(kanv, eps, colour);
        std::vector<char> text(static_cast<std::size_t>(std::filesystem::file_size(eps)), '0');
        Pairs c = run_side_by_side(
            kPairs,
            [&] {
                return timed([&] {
                    read_pixels(colour, buffer);
                    write_bytes(plain, text);
                });
            },
            [&] { return timed([&] { dump(kanv, eps, colour); }); });
        const char* name = colour ? "eps" : "eps_grey";
        std::printf("%s_dump_ms: %.1f\n", name, median_wall(c.widget) * 1e3);
        std::printf("%s_read_and_write_ms: %.1f\n", name, median_wall(c.plain) * 1e3);
        print_figure(colour ? "eps_ratio" : "eps_grey_ratio", ratio_figure(c));
        std::fflush(stdout);
    }

    write_ppm(ppm);
    Pairs p = run_side_by_side(
        kPairs, [&] { return timed([&] { dump(kanv, eps, 1); }); },
        [&] { return timed([&] { run_pnmtops(ppm, ps); }); });
    std::printf("pnmtops_ms: %.1f\n", median_wall(p.widget) * 1e3);
    print_figure("eps_vs_pnmtops", ratio_figure(p));

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    Tcl_Eval(interp, "destroy .");
    return 0;
}
