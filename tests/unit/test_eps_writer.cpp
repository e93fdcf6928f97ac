// The EPS writer alone, on pixels it is given: the file's layout, the
// preview's threshold, and what a file that cannot be written leaves
// behind.  No X server: the framebuffer's read is the widget tests'.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/kanv_export.h"
#include "support/eps_files.h"

using namespace kanv_test;
namespace fs = std::filesystem;

namespace {

class EpsWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kanv-eps-writer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string file(const std::string& name) const { return folder + "/" + name; }

    // A copy of |pixels| in memory the writer takes and frees.
    static unsigned char* owned(const std::vector<unsigned char>& pixels)
    {
        auto* copy = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(pixels.size(), 1)));
        std::copy(pixels.begin(), pixels.end(), copy);
        return copy;
    }

    std::string folder;
};

}  // namespace

TEST_F(EpsWriter, ThreeByTwoColourPixelsGiveExactlyTheLayout)
{
    // Bottom row: red, green, blue; top row: grey 128, grey 127, a dark colour.
    const std::vector<unsigned char> pixels = {255, 0,   0,   0,   255, 0,   0,  0,  255,
                                               128, 128, 128, 127, 127, 127, 10, 20, 30};
    ASSERT_EQ(kanv_write_eps_pixels(file("a.eps").c_str(), 1, 3, 2, owned(pixels)), KANV_EPS_WRITTEN);
    const std::string text = read_file(file("a.eps"));
    EXPECT_EQ(text, expected_eps(1, 3, 2, pixels));
    // Preview bits 0 (red: 76.5) 1 (green: 150.45) 0 (blue) 1 (128) 0 (127) 0, then two padding bits.
    ASSERT_GT(lines_of(text).size(), 5u);
    EXPECT_EQ(lines_of(text)[5], "%50");
    EXPECT_NE(text.find("\nff000000ff000000ff8080807f7f7f0a141e\ngrestore\n"), std::string::npos);
}

TEST_F(EpsWriter, GreyPixelsOfEverySizeFollowTheLayoutRules)
{
    // Widths and heights around the 40-byte line breaks and the 8-pixel
    // preview bytes, with bytes of every value.
    const int sizes[][2] = {{1, 1}, {7, 3}, {8, 5}, {40, 2}, {41, 1}, {320, 1}, {333, 3}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string path = file("grey.eps");
        ASSERT_EQ(kanv_write_eps_pixels(path.c_str(), 0, w, h, owned(grey)), KANV_EPS_WRITTEN);
        EXPECT_EQ(read_file(path), expected_eps(0, w, h, grey));
    }
}

TEST_F(EpsWriter, AFileThatCannotBeOpenedGivesTwoAndLeavesNothing)
{
    const std::vector<unsigned char> pixels(4 * 4 * 3, 200);
    const std::string missing = file("missing/folder/x.eps");
    EXPECT_EQ(kanv_write_eps_pixels(missing.c_str(), 1, 4, 4, owned(pixels)), KANV_EPS_NOT_WRITTEN);
    EXPECT_FALSE(fs::exists(file("missing")));
    // A folder at the path stays a folder.
    EXPECT_EQ(kanv_write_eps_pixels(folder.c_str(), 1, 4, 4, owned(pixels)), KANV_EPS_NOT_WRITTEN);
    EXPECT_TRUE(fs::is_directory(folder));
}

// Every colour whose weighted sum lies at the threshold or next to it, in
// an image whose width is no multiple of 8 or 16: the preview bits of each
// are those of the double-precision test.
TEST_F(EpsWriter, PreviewBitsOfEveryColourAtTheThreshold)
{
    std::vector<unsigned char> pixels;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                int sum = 30 * r + 59 * g + 11 * b;
                if (sum >= 12690 && sum <= 12710)
                    pixels.insert(pixels.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                                 static_cast<unsigned char>(b)});
            }
    const int w = 37;
    int h = static_cast<int>(pixels.size() / 3) / w;
    pixels.resize(static_cast<std::size_t>(w) * h * 3);
    ASSERT_GT(h, 100);
    auto* copy = static_cast<unsigned char*>(std::malloc(pixels.size()));
    std::copy(pixels.begin(), pixels.end(), copy);
    std::string path = file("threshold.eps");
    ASSERT_EQ(kanv_write_eps_pixels(path.c_str(), 1, w, h, copy), 0);
    EXPECT_EQ(read_file(path), expected_eps(1, w, h, pixels));
}
