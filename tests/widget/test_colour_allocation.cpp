// Colours of colour-index widgets on real widgets: allocation and release on
// the shared colormap with counts per colour, the private palette's set
// colour, the float maps after each, and the refusals.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "support/ocaml_runtime.h"
#include "support/widget_fixture.h"

using namespace kanv_test;
using kwin::BYTE;
using kwin::PALETTEENTRY;
using kwin::TkWinColormap;
using kwin::UINT;

namespace {

// Components are int rather than BYTE so that the stream operator below prints them as numbers,
// not as characters, when an expectation fails.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// Reads one palette entry without looking at cmap->size, so it can also show what lies past the
// part in use. The buffer starts as all 9s: a read that fills nothing then also fails the flags
// check instead of passing as black.
Rgb entry(TkWinColormap* cmap, UINT i)
{
    PALETTEENTRY e{9, 9, 9, 9};
    EXPECT_EQ(kwin::GetPaletteEntries(cmap->palette, i, 1, &e), 1u) << "entry " << i;
    EXPECT_EQ(e.peFlags, 0);
    return Rgb{e.peRed, e.peGreen, e.peBlue};
}

// A call with no buffer gives the number of entries, then a second call copies them. The snapshot
// covers the whole palette, including entries past cmap->size, which can outnumber the colours in
// use.
std::vector<PALETTEENTRY> all_entries(TkWinColormap* cmap)
{
    UINT n = kwin::GetPaletteEntries(cmap->palette, 0, 0, nullptr);
    std::vector<PALETTEENTRY> entries(n);
    kwin::GetPaletteEntries(cmap->palette, 0, n, entries.data());
    return entries;
}

// A difference in length counts as a change, so comparing snapshots also catches a palette that
// has grown.
bool same_entries(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen || a[i].peBlue != b[i].peBlue ||
            a[i].peFlags != b[i].peFlags)
            return false;
    }
    return true;
}

// The reference count of a colour, 0 when it has none.
long count_of(TkWinColormap* cmap, int r, int g, int b)
{
    // The packed colour itself is the key, carried in a pointer-typed argument. This suits a table
    // of one-word keys, where the pointer value is compared and not followed.
    auto key = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(
        kwin::PALETTERGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b))));
    // The count sits directly in the entry's value slot, so it is cast back to an integer instead
    // of being read through a pointer.
    Tcl_HashEntry* e = Tcl_FindHashEntry(&cmap->refCounts, key);
    return e ? static_cast<long>(reinterpret_cast<std::intptr_t>(Tcl_GetHashValue(e))) : 0;
}

// Keeps the form c * (1.0 / 255), computed in double and then narrowed, because the tests compare
// floats for exact equality and another form such as c / 255.0f may round differently. For c = 128
// it gives 0.50196081f.
float map_value(int c) { return static_cast<float>(c * (1.0 / 255)); }

// Turns the widget's float maps back into bytes so they can be compared with palette entries. The
// index must lie inside the maps. The exactness check is made on red; green and blue are just
// rounded.
Rgb maps(Kanv* k, unsigned long i)
{
    // Back to 8 bits: each map value is exactly c * (1/255) for a byte c.
    auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.0)); };
    EXPECT_EQ(map_value(byte(k->red_map[i])), k->red_map[i]);
    return Rgb{byte(k->red_map[i]), byte(k->green_map[i]), byte(k->blue_map[i])};
}

// Fixture for the colour calls. It installs a printer, so that a refusal is recorded and returns
// to the test, and empties the message list, so that a test can compare the complete list with
// what it expects.
class ColourAllocation : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        ocaml_install_printer();
        ocaml_take_messages();
    }

    Kanv* widget(const std::string& path, const std::string& options)
    {
        eval("kanv " + path + " " + options);
        return record(path.c_str());
    }
    // Looks the record up through the window's own Tk colormap, so two widgets that share a
    // colormap get the same record pointer.
    TkWinColormap* colormap(const char* path) { return kwin::TkWinColormapRecord(display, Tk_Colormap(window(path))); }
};

}  // namespace

TEST_F(ColourAllocation, AnExactMatchCountsAReferenceAndAddsNoEntry)
{
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    ASSERT_NE(cmap, nullptr);
    ASSERT_EQ(entry(cmap, 12), (Rgb{128, 128, 128})) << "the shared palette's grey";
    UINT size = cmap->size;
    // The grey may already be counted, so the test compares with this starting value rather than
    // with 0 and 1.
    long before = count_of(cmap, 128, 128, 128);
    // 0.5 * 255 is 127.5, which rounds to 128, so the request equals entry 12 exactly and nothing
    // needs to be appended.
    EXPECT_EQ(Kanv_AllocColor(k, 0.5f, 0.5f, 0.5f), 12ul);
    EXPECT_EQ(cmap->size, size);
    EXPECT_EQ(count_of(cmap, 128, 128, 128), before + 1);
    EXPECT_EQ(k->red_map[12], 0.50196081f);
    EXPECT_EQ(k->green_map[12], 0.50196081f);
    EXPECT_EQ(k->blue_map[12], 0.50196081f);
    Kanv_FreeColor(k, 12);
    EXPECT_EQ(count_of(cmap, 128, 128, 128), before);
    EXPECT_EQ(cmap->size, size);
    EXPECT_EQ(entry(cmap, 12), (Rgb{128, 128, 128}));
    EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{});
}

TEST_F(ColourAllocation, ANewColourIsAppendedAndCountedPerColour)
{
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    UINT size = cmap->size;
    // The components become 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153. No entry in use
    // has this colour, so it goes to the first index past the size.
    unsigned long i = Kanv_AllocColor(k, 0.2f, 0.4f, 0.6f);
    EXPECT_EQ(i, size);
    EXPECT_EQ(cmap->size, size + 1);
    // The palette may hold more entries than are in use, since a release lowers the size without
    // shrinking the palette. Hence the check is for at least size + 1.
    EXPECT_GE(kwin::GetPaletteEntries(cmap->palette, 0, 0, nullptr), size + 1);
    EXPECT_EQ(entry(cmap, static_cast<UINT>(i)), (Rgb{51, 102, 153}));
    EXPECT_EQ(maps(k, i), (Rgb{51, 102, 153}));
    EXPECT_EQ(k->blue_map[i], map_value(153));
    EXPECT_EQ(count_of(cmap, 51, 102, 153), 1);
    EXPECT_EQ(Kanv_AllocColor(k, 0.2f, 0.4f, 0.6f), i);
    EXPECT_EQ(cmap->size, size + 1);
    EXPECT_EQ(count_of(cmap, 51, 102, 153), 2);
    Kanv_FreeColor(k, i);
    EXPECT_EQ(count_of(cmap, 51, 102, 153), 1);
    EXPECT_EQ(cmap->size, size + 1) << "a count of 2 leaves the palette as it is";
    // The second release takes the count to 0, and only then does the entry leave the part of the
    // palette in use.
    Kanv_FreeColor(k, i);
    EXPECT_EQ(count_of(cmap, 51, 102, 153), 0);
    EXPECT_EQ(cmap->size, size);
}

// The count belongs to the colour in the shared colormap, not to the widget that asked for it, so
// either widget can release first and the entry stays until both have done so.
TEST_F(ColourAllocation, TwoWidgetsOnTheSharedColormapShareTheCount)
{
    Kanv* a = widget(".top.a", "-rgba false");
    Kanv* b = widget(".top.b", "-rgba false -double true");
    TkWinColormap* cmap = colormap(".top.a");
    ASSERT_EQ(colormap(".top.b"), cmap);
    UINT size = cmap->size;
    // 0.125 * 255 = 31.875 gives 32, 0.875 * 255 = 223.125 gives 223, and 0.25 * 255 = 63.75 gives
    // 64.
    unsigned long i = Kanv_AllocColor(a, 0.125f, 0.875f, 0.25f);
    EXPECT_EQ(Kanv_AllocColor(b, 0.125f, 0.875f, 0.25f), i);
    EXPECT_EQ(count_of(cmap, 32, 223, 64), 2);
    EXPECT_EQ(maps(a, i), (Rgb{32, 223, 64}));
    // Float maps are per widget: b's own allocation has to fill them, even though the palette
    // entry was already there from a's.
    EXPECT_EQ(maps(b, i), (Rgb{32, 223, 64}));
    Kanv_FreeColor(b, i);
    EXPECT_EQ(count_of(cmap, 32, 223, 64), 1);
    EXPECT_EQ(cmap->size, size + 1);
    EXPECT_EQ(entry(cmap, static_cast<UINT>(i)), (Rgb{32, 223, 64}));
    Kanv_FreeColor(a, i);
    EXPECT_EQ(count_of(cmap, 32, 223, 64), 0);
    EXPECT_EQ(cmap->size, size);
}

TEST_F(ColourAllocation, ReleaseMovesTheLaterEntriesDownAndLeavesTheMaps)
{
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    UINT s = cmap->size;
    // Entries already in the palette, which may exceed the size in use. The palette has to grow
    // only when the size passes this number, hence the maximum taken below.
    UINT entries = kwin::GetPaletteEntries(cmap->palette, 0, 0, nullptr);
    ASSERT_EQ(Kanv_AllocColor(k, 0.0f, 0.2f, 0.4f), s);      // (0, 51, 102)
    ASSERT_EQ(Kanv_AllocColor(k, 0.4f, 0.2f, 0.0f), s + 1);  // (102, 51, 0)
    ASSERT_EQ(Kanv_AllocColor(k, 0.6f, 0.6f, 0.2f), s + 2);  // (153, 153, 51)
    UINT grown = kwin::GetPaletteEntries(cmap->palette, 0, 0, nullptr);
    EXPECT_EQ(grown, std::max(entries, s + 3));

    // Releasing the first of three new colours closes the gap: the entries at s + 1 and s + 2 each
    // move down by one. An index obtained earlier for a later colour therefore names another entry
    // afterwards.
    Kanv_FreeColor(k, s);
    EXPECT_EQ(cmap->size, s + 2);
    EXPECT_EQ(entry(cmap, s), (Rgb{102, 51, 0}));
    EXPECT_EQ(entry(cmap, s + 1), (Rgb{153, 153, 51}));
    EXPECT_EQ(entry(cmap, s + 2), (Rgb{153, 153, 51})) << "the place past the new size keeps its old entry";
    EXPECT_EQ(kwin::GetPaletteEntries(cmap->palette, 0, 0, nullptr), grown) << "the palette is not shrunk";
    EXPECT_EQ(count_of(cmap, 0, 51, 102), 0);
    EXPECT_EQ(count_of(cmap, 102, 51, 0), 1);
    // The palette and the maps now disagree at s: the palette holds (102, 51, 0) there, while the
    // map still holds the released (0, 51, 102).
    EXPECT_EQ(maps(k, s), (Rgb{0, 51, 102})) << "a release writes no map";
    EXPECT_EQ(maps(k, s + 1), (Rgb{102, 51, 0}));

    // The next new colour takes the place past the size again.
    EXPECT_EQ(Kanv_AllocColor(k, 1.0f, 0.6f, 0.2f), s + 2);
    EXPECT_EQ(entry(cmap, s + 2), (Rgb{255, 153, 51}));
    EXPECT_EQ(kwin::GetPaletteEntries(cmap->palette, 0, 0, nullptr), grown);
    // Releasing from the highest index down moves no entry, so the remaining indices stay valid.
    // Starting at s would lower the size and leave s + 2 outside it, and releasing an index that
    // is not in use ends the process.
    Kanv_FreeColor(k, s + 2);
    Kanv_FreeColor(k, s + 1);
    Kanv_FreeColor(k, s);
    EXPECT_EQ(cmap->size, s);
}

TEST_F(ColourAllocation, ReleasingTheLastEntryMovesNothingAndItsColourCanComeBack)
{
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    UINT s = cmap->size;
    ASSERT_EQ(Kanv_AllocColor(k, 0.8f, 0.2f, 0.6f), s);  // (204, 51, 153)
    // Taken after the allocation, so the comparison below shows that the release alone rewrites no
    // entry, not even the one it gives up.
    std::vector<PALETTEENTRY> before = all_entries(cmap);
    Kanv_FreeColor(k, s);
    EXPECT_EQ(cmap->size, s);
    EXPECT_TRUE(same_entries(all_entries(cmap), before)) << "nothing moves";
    EXPECT_EQ(count_of(cmap, 204, 51, 153), 0);

    // The colour is still in the palette, past the size: it is not handed out
    // from there, since the next append would overwrite it.
    EXPECT_EQ(Kanv_AllocColor(k, 0.8f, 0.2f, 0.6f), s);
    EXPECT_EQ(cmap->size, s + 1);
    EXPECT_EQ(count_of(cmap, 204, 51, 153), 1);
    EXPECT_EQ(Kanv_AllocColor(k, 0.2f, 0.8f, 0.6f), s + 1);
    EXPECT_EQ(entry(cmap, s), (Rgb{204, 51, 153})) << "the first colour keeps its index";
    Kanv_FreeColor(k, s + 1);
    Kanv_FreeColor(k, s);
    EXPECT_EQ(cmap->size, s);
}

TEST_F(ColourAllocation, AFullColormapHandsOutTheNearestEntry)
{
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    UINT size = cmap->size;
    // A palette device with as many indices as the colormap has in use.
    int saved = k->ci_colormap_size;
    // With the limit equal to the size in use there is no room to append, which forces the search
    // for the nearest entry.
    k->ci_colormap_size = static_cast<int>(size);
    long grey = count_of(cmap, 128, 128, 128);
    // Cleared so that the grey found in the maps afterwards must have been written by this
    // allocation.
    k->red_map[12] = k->green_map[12] = k->blue_map[12] = 0.0f;
    // 0.52 * 255 = 132.6 gives 133, so the request differs from the grey at index 12 by 5 in red
    // alone.
    EXPECT_EQ(Kanv_AllocColor(k, 0.52f, 0.5f, 0.5f), 12ul);  // (133, 128, 128)
    EXPECT_EQ(cmap->size, size);
    EXPECT_EQ(maps(k, 12), (Rgb{128, 128, 128})) << "the nearest entry's colour, not the one asked for";
    EXPECT_EQ(count_of(cmap, 128, 128, 128), grey + 1);
    // The reference is counted under the colour handed out. A release knows just the index and
    // looks up the colour found there, so counting the requested colour would leave it with
    // nothing to release.
    EXPECT_EQ(count_of(cmap, 133, 128, 128), 0);
    Kanv_FreeColor(k, 12);
    EXPECT_EQ(count_of(cmap, 128, 128, 128), grey);
    k->ci_colormap_size = saved;
}

TEST_F(ColourAllocation, ANearestEntryBeyondTheMapsWritesNoMapEntry)
{
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    ASSERT_GT(cmap->size, 16u);
    ASSERT_EQ(entry(cmap, 19), (Rgb{255, 255, 255}));
    // A widget of 16 indices on a shared palette others grew past them.  The
    // arrays have 16 guard entries past the maps, to show any write there.
    kanv_free_float_maps(k);
    // The limit of 16 is below the size in use, so the colormap counts as full, and index 19 lies
    // outside the maps.
    k->ci_colormap_size = k->map_size = 16;
    for (float** map : {&k->red_map, &k->green_map, &k->blue_map}) {
        *map = reinterpret_cast<float*>(ckalloc(32 * sizeof(float)));
        // 0.25 * 255 is 63.75, so 0.25 is not the map value of any byte, and a stray colour
        // written into the arrays would show.
        for (int i = 0; i < 32; ++i) (*map)[i] = 0.25f;
    }
    long white = count_of(cmap, 255, 255, 255);
    // 0.98 * 255 = 249.9 gives 250, so the request is (255, 255, 250) and has no exact match.
    EXPECT_EQ(Kanv_AllocColor(k, 1.0f, 1.0f, 0.98f), 19ul) << "full: the nearest, white";
    EXPECT_EQ(Kanv_AllocColor(k, 1.0f, 1.0f, 1.0f), 19ul) << "an exact match";
    EXPECT_EQ(count_of(cmap, 255, 255, 255), white + 2);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(k->red_map[i], 0.25f) << i;
        EXPECT_EQ(k->green_map[i], 0.25f) << i;
        EXPECT_EQ(k->blue_map[i], 0.25f) << i;
    }
    Kanv_FreeColor(k, 19);
    Kanv_FreeColor(k, 19);
    EXPECT_EQ(count_of(cmap, 255, 255, 255), white);
}

TEST_F(ColourAllocation, ComponentsAreConvertedAndClampedToEightBits)
{
    struct Case {
        float component;
        int expected;
    };
    // Scaling rounds to the nearest byte: 0.5 gives 127.5 and goes up to 128, 0.75 gives 191.25
    // and goes to 191, and 0.998 gives 254.49 and goes to 254. Values outside 0 to 1 are clamped,
    // infinities included, and NaN becomes 0.
    const std::vector<Case> cases = {
        {0.2f, 51},      {0.5f, 128},    {0.75f, 191},   {1.0f, 255}, {0.0f, 0},
        {-0.0f, 0},      {-0.5f, 0},     {1.0001f, 255}, {7.0f, 255}, {0.998f, 254},
        {INFINITY, 255}, {-INFINITY, 0}, {NAN, 0},       {-1e30f, 0}, {1e30f, 255},
    };
    // A private colormap is needed because Kanv_SetColor refuses a shared one. It also lets the
    // same index be rewritten for each case.
    Kanv* k = widget(".top.p", "-rgba false -privatecmap true");
    TkWinColormap* cmap = colormap(".top.p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        Kanv_SetColor(k, 9, c.component, 0.5f, 1.0f - 0.0f);
        EXPECT_EQ(entry(cmap, 9), (Rgb{c.expected, 128, 255}));
        EXPECT_EQ(k->red_map[9], map_value(c.expected));
        // The same component is now passed as blue, so the conversion is checked at both ends of
        // the argument list.
        Kanv_SetColor(k, 9, 0.0f, 0.0f, c.component);
        EXPECT_EQ(entry(cmap, 9), (Rgb{0, 0, c.expected}));
        EXPECT_EQ(k->blue_map[9], map_value(c.expected));
    }
    // Allocation clamps the same way: (2, -1, -1) is the shared palette's red.
    Kanv* s = widget(".top.s", "-rgba false");
    TkWinColormap* shared = colormap(".top.s");
    ASSERT_EQ(entry(shared, 13), (Rgb{255, 0, 0}));
    UINT size = shared->size;
    EXPECT_EQ(Kanv_AllocColor(s, 2.0f, -1.0f, -1.0f), 13ul);
    EXPECT_EQ(shared->size, size);
    EXPECT_EQ(maps(s, 13), (Rgb{255, 0, 0}));
    Kanv_FreeColor(s, 13);
    EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{});
}

TEST_F(ColourAllocation, SetColorWritesThePrivatePaletteAndTheMaps)
{
    Kanv* k = widget(".top.p", "-rgba false -privatecmap true");
    TkWinColormap* cmap = colormap(".top.p");
    ASSERT_NE(cmap, nullptr);
    UINT size = cmap->size;
    Kanv_SetColor(k, 5, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(entry(cmap, 5), (Rgb{255, 0, 0}));
    EXPECT_EQ(k->red_map[5], 1.0f);
    EXPECT_EQ(k->green_map[5], 0.0f);
    EXPECT_EQ(k->blue_map[5], 0.0f);
    Kanv_SetColor(k, 5, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(entry(cmap, 5), (Rgb{0, 128, 255}));
    EXPECT_EQ(k->red_map[5], 0.0f);
    EXPECT_EQ(k->green_map[5], 0.50196081f);
    EXPECT_EQ(k->blue_map[5], 1.0f);
    Kanv_SetColor(k, static_cast<unsigned long>(k->ci_colormap_size - 1), 0.2f, 0.2f, 0.2f);
    EXPECT_EQ(entry(cmap, static_cast<UINT>(k->ci_colormap_size - 1)), (Rgb{51, 51, 51}));
    EXPECT_EQ(maps(k, static_cast<unsigned long>(k->map_size - 1)), (Rgb{51, 51, 51}));
    EXPECT_EQ(entry(cmap, 4), (Rgb{0, 0, 0})) << "its neighbours stay black";
    EXPECT_EQ(entry(cmap, 6), (Rgb{0, 0, 0}));
    EXPECT_EQ(cmap->size, size);
    // A private palette is written by index and its colours are not reference counted, so the
    // table stays empty.
    EXPECT_EQ(cmap->refCounts.numEntries, 0) << "no counts";
    EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{});
}

TEST_F(ColourAllocation, SetColorBeyondThePaletteIsRefusedAndChangesNothing)
{
    Kanv* k = widget(".top.p", "-rgba false -privatecmap true");
    TkWinColormap* cmap = colormap(".top.p");
    std::vector<PALETTEENTRY> before = all_entries(cmap);
    std::vector<float> red(k->red_map, k->red_map + k->map_size);
    unsigned long size = static_cast<unsigned long>(k->ci_colormap_size);
    // The first two values lie just past the end. ULONG_MAX would become -1 if it were narrowed to
    // int before the range check, so it shows that the comparison is made on the full value.
    for (unsigned long index : {size, size + 1, 65535ul, ULONG_MAX}) {
        Kanv_SetColor(k, index, 1.0f, 1.0f, 1.0f);
        // Taking the messages empties the list, so each turn must produce exactly one.
        EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{"Error: Kanv_SetColor index out of range\n"})
            << index;
    }
    EXPECT_TRUE(same_entries(all_entries(cmap), before));
    EXPECT_EQ(std::vector<float>(k->red_map, k->red_map + k->map_size), red);
}

TEST_F(ColourAllocation, RefusalsReportTheirTextAndChangeNothing)
{
    enum Op {
        ALLOC,
        FREE,
        SET
    };
    struct Case {
        const char* options;
        Op op;
        const char* text;
    };
    // The RGBA refusal comes before the colormap checks: a widget with both -rgba true and
    // -privatecmap true gets the RGBA text.
    const std::vector<Case> cases = {
        {"-rgba true", ALLOC, "Error: Kanv_AllocColor illegal in RGBA mode.\n"},
        {"-rgba true", FREE, "Error: Kanv_FreeColor illegal in RGBA mode.\n"},
        {"-rgba true", SET, "Error: Kanv_SetColor illegal in RGBA mode.\n"},
        {"-rgba true -privatecmap true", ALLOC, "Error: Kanv_AllocColor illegal in RGBA mode.\n"},
        {"-rgba true -privatecmap true", SET, "Error: Kanv_SetColor illegal in RGBA mode.\n"},
        {"-rgba false -privatecmap true", ALLOC, "Error: Kanv_AllocColor illegal with private colormap\n"},
        {"-rgba false -privatecmap true", FREE, "Error: Kanv_FreeColor illegal with private colormap\n"},
        {"-rgba false", SET, "Error: Kanv_SetColor requires a private colormap\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.text);
        // The earlier widgets are not destroyed between cases, so each case needs a path of its
        // own.
        std::string path = ".top.w" + std::to_string(n++);
        Kanv* k = widget(path, c.options);
        TkWinColormap* cmap = colormap(path.c_str());
        ASSERT_NE(cmap, nullptr);
        std::vector<PALETTEENTRY> before = all_entries(cmap);
        UINT size = cmap->size;
        int counted = cmap->refCounts.numEntries;
        std::vector<float> red(k->red_map, k->red_map + k->map_size);
        switch (c.op) {
        case ALLOC:
            // A refused allocation returns 0, which is also a palette index, so the message is
            // what tells a refusal from a colour.
            EXPECT_EQ(Kanv_AllocColor(k, 0.3f, 0.6f, 0.9f), 0ul);
            break;
        case FREE:
            Kanv_FreeColor(k, 0);
            break;
        case SET:
            Kanv_SetColor(k, 1, 0.3f, 0.6f, 0.9f);
            break;
        }
        EXPECT_EQ(ocaml_take_messages(), std::vector<std::string>{c.text});
        EXPECT_TRUE(same_entries(all_entries(cmap), before));
        EXPECT_EQ(cmap->size, size);
        EXPECT_EQ(cmap->refCounts.numEntries, counted);
        EXPECT_EQ(std::vector<float>(k->red_map, k->red_map + k->map_size), red);
    }
}

TEST_F(ColourAllocation, FreeingAColourNeverAllocatedEndsTheProcess)
{
    // In this style the child process starts the test program afresh and runs this test from its
    // beginning, so it makes its own display connection instead of sharing the parent's across a
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    // The size is the first index not in use, the closest value that must be rejected.
    unsigned long size = cmap->size;
    EXPECT_DEATH(Kanv_FreeColor(k, size), "Tried to free a color that isn't allocated\\.");
    EXPECT_DEATH(Kanv_FreeColor(k, ULONG_MAX), "Tried to free a color that isn't allocated\\.");
    // An index in use whose colour nothing counts: the entry was changed
    // behind the allocator's back.
    auto free_a_changed_entry = [&] {
        unsigned long i = Kanv_AllocColor(k, 0.125f, 0.25f, 0.375f);
        PALETTEENTRY other{1, 2, 3, 0};
        // The palette now says (1, 2, 3) at an index counted as (32, 64, 96). The release looks up
        // the colour it finds there, and that one has no count. This runs in the child, so the
        // parent's palette is untouched.
        kwin::SetPaletteEntries(cmap->palette, static_cast<UINT>(i), 1, &other);
        Kanv_FreeColor(k, i);
    };
    EXPECT_DEATH(free_a_changed_entry(), "Tried to free a color that isn't allocated\\.");
}

TEST_F(ColourAllocation, TheSharedPalettesReservedColoursOutliveAnAllocationAndRelease)
{
    Kanv* k = widget(".top.w", "-rgba false");
    TkWinColormap* cmap = colormap(".top.w");
    std::vector<PALETTEENTRY> before = all_entries(cmap);
    UINT size = cmap->size;
    // Reserved colours start with a count of at least 1. The allocation of red adds one more and
    // the release takes just that one off, so the count cannot reach 0 and remove the entry.
    for (const PALETTEENTRY& reserved : kwin::SYSTEM_PALETTE_COLOURS)
        EXPECT_GE(count_of(cmap, reserved.peRed, reserved.peGreen, reserved.peBlue), 1);
    unsigned long red = Kanv_AllocColor(k, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(entry(cmap, static_cast<UINT>(red)), (Rgb{255, 0, 0}));
    Kanv_FreeColor(k, red);
    EXPECT_EQ(cmap->size, size);
    EXPECT_TRUE(same_entries(all_entries(cmap), before)) << "the other windows' indices keep their colours";
}

// Without a printer the binding's reporter raises Failure, and the
// operation does not return; with nothing in OCaml to catch it, the runtime
// ends the process.
TEST_F(WidgetTest, ARefusalWithoutAPrinterDoesNotReturn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Uses the plain WidgetTest fixture because ColourAllocation would install a printer. The
    // std::exit(0) is reached only if the refusal returns, and then the expected status fails: 2
    // is the OCaml runtime's status for an uncaught exception.
    EXPECT_EXIT(
        {
            ocaml_install_binding_reporter();
            eval("kanv .top.w -rgba true");
            Kanv_AllocColor(record(".top.w"), 0.0f, 0.0f, 0.0f);
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "exception Failure.*Error: Kanv_AllocColor illegal in RGBA mode");
}
