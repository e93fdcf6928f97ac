// Palettes built for pixel formats that need one and for private
// colour-index colormaps, from synthesized descriptions.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "palette/kanv_palette.h"
#include "support/pixel_formats.h"

using namespace kwin;
using kanv_test::palette_format;

namespace {

// An entry's colour without its flags, held as ints so that a failed comparison prints numbers
// rather than characters.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// Entry |i| of |record|'s palette, whose flags must be 0.
Rgb entry(TkWinColormap* record, unsigned i)
{
    // The 9s are markers: a read that fills nothing in leaves peFlags at 9, which the check for 0
    // then catches.
    PALETTEENTRY e{9, 9, 9, 9};
    EXPECT_EQ(GetPaletteEntries(record->palette, i, 1, &e), 1u);
    EXPECT_EQ(e.peFlags, 0);
    return Rgb{e.peRed, e.peGreen, e.peBlue};
}

// Frees a record the palette code made, with its palette.
void drop(TkWinColormap* record)
{
    // The table and the palette are reached through the record, so both must go before its memory
    // does.
    Tcl_DeleteHashTable(&record->refCounts);
    DeleteObject(reinterpret_cast<HGDIOBJ>(record->palette));
    ckfree(record);
}

}  // namespace

TEST(PaletteConstruction, ComponentValues)
{
    struct Case {
        int index, shift, bits, expected;
    };
    // Each index is shifted right, masked to its bit count and scaled so that the largest value
    // becomes 255. For {5, 0, 3} that is 5 * 255 / 7 = 182; for {0xC0, 6, 2} it is 3 of 3, so 255.
    // {2, 0, 1} gives 0 because the mask drops the set bit. The rows with widths of 0, 4 and 8
    // bits expect 0 even for a nonzero index.
    const std::vector<Case> cases = {
        {0, 0, 1, 0},      {1, 0, 1, 255}, {2, 1, 1, 255}, {2, 0, 1, 0},   {1, 0, 2, 85},
        {2, 0, 2, 170},    {3, 0, 2, 255}, {5, 0, 3, 182}, {3, 0, 3, 109}, {0xC0, 6, 2, 255},
        {0x38, 3, 3, 255}, {7, 0, 4, 0},   {15, 0, 4, 0},  {255, 0, 8, 0}, {1, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kanv_component_value(c.index, c.shift, c.bits), c.expected)
            << c.index << " >> " << c.shift << ", " << c.bits << " bits";
}

TEST(PaletteConstruction, The332LayoutGetsTheSystemColours)
{
    TkWinColormap* record = kanv_make_rgb_palette(palette_format(8, 3, 0, 3, 3, 2, 6));
    EXPECT_EQ(record->size, 256u);
    EXPECT_EQ(record->stale, 0);
    EXPECT_EQ(record->refCounts.numEntries, 0);
    EXPECT_EQ(GetPaletteEntries(record->palette, 0, 0, nullptr), 256u);
    struct Case {
        unsigned index;
        Rgb colour;
    };
    // Entry 100 is binary 01 100 100: blue 1, green 4, red 4, which the plain ramp makes 85, 146,
    // 146. Entry 3 would be red 109 on that ramp but must be 128, and 91 would be (109, 109, 85)
    // but must be grey 128: system colours replace the ramp there.
    const std::vector<Case> cases = {
        {100, {146, 146, 85}},  {3, {128, 0, 0}},       {91, {128, 128, 128}},  {0, {0, 0, 0}},
        {255, {255, 255, 255}}, {24, {0, 128, 0}},      {27, {128, 128, 0}},    {64, {0, 0, 128}},
        {67, {128, 0, 128}},    {88, {0, 128, 128}},    {173, {192, 192, 192}}, {181, {192, 220, 192}},
        {236, {166, 202, 240}}, {247, {255, 251, 240}}, {164, {160, 160, 164}}, {7, {255, 0, 0}},
        {56, {0, 255, 0}},      {63, {255, 255, 0}},    {192, {0, 0, 255}},     {199, {255, 0, 255}},
        {248, {0, 255, 255}},   {4, {146, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(entry(record, c.index), c.colour) << "entry " << c.index;
    drop(record);
}

TEST(PaletteConstruction, OtherLayoutsKeepThePlainRamp)
{
    // 8 bits with blue at shift 0: no overrides.
    TkWinColormap* record = kanv_make_rgb_palette(palette_format(8, 3, 5, 3, 2, 2, 0));
    EXPECT_EQ(record->size, 256u);
    EXPECT_EQ(entry(record, 3), (Rgb{0, 0, 255}));
    // 91 is binary 010 110 11 here: red 2, green 6 and blue 3 give 73, 219 and 255.
    EXPECT_EQ(entry(record, 91), (Rgb{73, 219, 255}));
    drop(record);

    TkWinColormap* small = kanv_make_rgb_palette(palette_format(4, 1, 0, 2, 1, 1, 3));
    EXPECT_EQ(small->size, 16u);
    EXPECT_EQ(entry(small, 4), (Rgb{0, 170, 0}));
    EXPECT_EQ(entry(small, 15), (Rgb{255, 255, 255}));
    EXPECT_EQ(entry(small, 9), (Rgb{255, 0, 255}));
    drop(small);

    TkWinColormap* wide = kanv_make_rgb_palette(palette_format(12, 4, 0, 4, 4, 4, 8));
    EXPECT_EQ(wide->size, 4096u);
    for (unsigned i : {1u, 100u, 4095u}) EXPECT_EQ(entry(wide, i), (Rgb{0, 0, 0})) << "4-bit components are 0";
    drop(wide);
}

TEST(PaletteConstruction, PrivateColourIndexPaletteIsBlack)
{
    Kanv k;
    std::memset(&k, 0, sizeof k);
    // The rest of the widget stays zeroed, so the 256 entries expected below can come only from
    // this field.
    k.ci_colormap_size = 256;
    TkWinColormap* record = kanv_make_ci_palette(&k);
    EXPECT_EQ(record->size, 256u);
    EXPECT_EQ(record->stale, 0);
    EXPECT_EQ(record->refCounts.numEntries, 0);
    ASSERT_EQ(GetPaletteEntries(record->palette, 0, 0, nullptr), 256u);
    std::vector<PALETTEENTRY> all(256);
    ASSERT_EQ(GetPaletteEntries(record->palette, 0, 256, all.data()), 256u);
    for (const PALETTEENTRY& e : all) EXPECT_EQ(e.peRed | e.peGreen | e.peBlue | e.peFlags, 0);
    drop(record);
}
