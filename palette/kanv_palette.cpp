// kanv_palette.cpp -- logical palettes for pixel formats that need one and
// for colour-index widgets with a private colormap, each wrapped in Tk's
// colormap record.

#include <cstring>

#include "palette/kanv_palette.h"

using namespace kwin;

namespace {

// 8-bit intensities of a 1-, 2- and 3-bit component: v * 255 / (2^bits - 1),
// rounded.
constexpr int kOneBit[2] = {0, 255};
constexpr int kTwoBits[4] = {0, 85, 170, 255};
constexpr int kThreeBits[8] = {0, 36, 73, 109, 146, 182, 219, 255};

// Twelve ramp entries of the 3-3-2 layout that get the platform's reserved
// system colours (by their index in SYSTEM_PALETTE_COLOURS), so that the
// palette holds all twenty; the ramp has the other eight already.
struct Override {
    int entry;
    int system_colour;
};
constexpr Override kSystemOverrides[12] = {
    {3, 1}, {24, 2}, {27, 3}, {64, 4}, {67, 5}, {88, 6}, {173, 7}, {181, 8}, {236, 9}, {247, 10}, {164, 11}, {91, 12},
};

bool is_332_layout(const PIXELFORMATDESCRIPTOR& d)
{
    return d.cColorBits == 8 && d.cRedBits == 3 && d.cRedShift == 0 && d.cGreenBits == 3 && d.cGreenShift == 3 &&
           d.cBlueBits == 2 && d.cBlueShift == 6;
}

TkWinColormap* new_record(HPALETTE palette, UINT size)
{
    auto* record = reinterpret_cast<TkWinColormap*>(ckalloc(sizeof(TkWinColormap)));
    InitColormapRecord(record, palette, size);
    return record;
}

}  // namespace

// The intensity of the component of |index| that |bits| bits at |shift| hold;
// 0 for any bit count but 1, 2 and 3.
int kanv_component_value(int index, int shift, int bits)
{
    int value = (index >> shift) & ((1 << (bits > 0 && bits < 31 ? bits : 0)) - 1);
    switch (bits) {
    case 1:
        return kOneBit[value];
    case 2:
        return kTwoBits[value];
    case 3:
        return kThreeBits[value];
    default:
        return 0;
    }
}

// The colour ramp of an RGB pixel format that needs a palette, laid out by
// the described component bits and shifts.  A palette holds at most 65535
// entries, so a description of 16 or more colour bits gets that many.
TkWinColormap* kanv_make_rgb_palette(PIXELFORMATDESCRIPTOR pfd)
{
    int n = pfd.cColorBits >= 16 ? 0xFFFF : 1 << pfd.cColorBits;
    auto* lp = static_cast<LOGPALETTE*>(
        LocalAlloc(LMEM_FIXED, sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<unsigned>(n - 1)));
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(n);
    PALETTEENTRY* entries = lp->palPalEntry;
    for (int i = 0; i < n; ++i) {
        entries[i].peRed = static_cast<BYTE>(kanv_component_value(i, pfd.cRedShift, pfd.cRedBits));
        entries[i].peGreen = static_cast<BYTE>(kanv_component_value(i, pfd.cGreenShift, pfd.cGreenBits));
        entries[i].peBlue = static_cast<BYTE>(kanv_component_value(i, pfd.cBlueShift, pfd.cBlueBits));
        entries[i].peFlags = 0;
    }
    if (is_332_layout(pfd)) {
        for (const Override& o : kSystemOverrides) entries[o.entry] = SYSTEM_PALETTE_COLOURS[o.system_colour];
    }
    HPALETTE palette = CreatePalette(lp);
    LocalFree(lp);
    return new_record(palette, static_cast<UINT>(n));
}

// The private palette of a colour-index widget: ci_colormap_size black entries.
TkWinColormap* kanv_make_ci_palette(Kanv* kanv)
{
    LOGPALETTE lp;
    lp.palVersion = 0x300;
    lp.palNumEntries = 1;
    lp.palPalEntry[0] = PALETTEENTRY{0, 0, 0, 0};
    HPALETTE palette = CreatePalette(&lp);
    TkWinColormap* record = new_record(palette, static_cast<UINT>(kanv->ci_colormap_size));
    ResizePalette(palette, static_cast<UINT>(kanv->ci_colormap_size));
    return record;
}

// Frees a record made here that never went to Tk: its palette, its counts,
// the record.
void kanv_free_palette_record(TkWinColormap* record)
{
    DeleteObject(reinterpret_cast<HGDIOBJ>(record->palette));
    Tcl_DeleteHashTable(&record->refCounts);
    ckfree(record);
}
