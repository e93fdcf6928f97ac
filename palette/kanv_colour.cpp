// kanv_colour.cpp -- colours of colour-index widgets: allocation and release
// on the shared colormap, with reference counts per colour, and direct
// setting of a private palette.  Each operation keeps the widget's float
// colour maps in step with the palette entry it touches.

#include <cmath>
#include <cstdint>
#include <vector>

#include "palette/kanv_palette.h"
#include "boundary/kanv_boundary.h"

using namespace kwin;

namespace {

constexpr const char* kNotAllocated = "Tried to free a color that isn't allocated.";

// The reference-count table's key for a colour: PALETTERGB in the key word.
const char* count_key(BYTE r, BYTE g, BYTE b)
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(PALETTERGB(r, g, b)));
}

// The count held in an entry's value word, and its update.
std::intptr_t count_of(Tcl_HashEntry* entry) { return reinterpret_cast<std::intptr_t>(Tcl_GetHashValue(entry)); }

void set_count(Tcl_HashEntry* entry, std::intptr_t count)
{
    Tcl_SetHashValue(entry, reinterpret_cast<ClientData>(count));
}

// Writes index |i|'s entries of the float maps, when the maps hold it: an
// index the maps do not hold (a shared palette others grew past the
// widget's size) leaves them alone.
void write_maps(Kanv* kanv, unsigned long i, BYTE r, BYTE g, BYTE b)
{
    if (kanv->red_map == nullptr || kanv->map_size <= 0 || i >= static_cast<unsigned long>(kanv->map_size)) return;
    kanv->red_map[i] = kanv_map_value(r);
    kanv->green_map[i] = kanv_map_value(g);
    kanv->blue_map[i] = kanv_map_value(b);
}

// The palette puts its new entries in effect for the widget's device context.
void select_and_realize(Kanv* kanv, HPALETTE palette)
{
    SelectPalette(kanv->hdc, palette, TRUE);
    RealizePalette(kanv->hdc);
}

// The entry closest to |colour| among the |in_use| entries the colormap has
// handed out.  The platform searches the whole logical palette, which after
// a release still holds entries past the ones in use; an index there is not
// allocated, and the next append would overwrite it, so the search is
// repeated over the entries in use (squared distance, lowest index on a
// tie, as the platform ranks them).
UINT nearest_in_use(HPALETTE palette, UINT in_use, COLORREF colour)
{
    UINT i = GetNearestPaletteIndex(palette, colour);
    if (i < in_use || in_use == 0) return i;
    std::vector<PALETTEENTRY> entries(in_use);
    UINT n = GetPaletteEntries(palette, 0, in_use, entries.data());
    long best_distance = -1;
    UINT best = 0;
    for (UINT k = 0; k < n; ++k) {
        long dr = entries[k].peRed - static_cast<long>(GetRValue(colour));
        long dg = entries[k].peGreen - static_cast<long>(GetGValue(colour));
        long db = entries[k].peBlue - static_cast<long>(GetBValue(colour));
        long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best = k;
        }
    }
    return best;
}

}  // namespace

BYTE kanv_colour_component(float c)
{
    if (!(c > 0.0f)) return 0;  // NaN too
    if (c >= 1.0f) return 255;
    return static_cast<BYTE>(std::floor(static_cast<double>(c) * 255.0 + 0.5));
}

float kanv_map_value(BYTE c) { return static_cast<float>(c * (1.0 / 255.0)); }

void kanv_free_float_maps(Kanv* kanv)
{
    ckfree(kanv->red_map);
    ckfree(kanv->green_map);
    ckfree(kanv->blue_map);
    kanv->red_map = kanv->green_map = kanv->blue_map = nullptr;
    kanv->map_size = 0;
}

TkWinColormap* kanv_widget_colormap(Kanv* kanv)
{
    if (kanv->tkwin == nullptr) return nullptr;
    return TkWinColormapRecord(Tk_Display(kanv->tkwin), Tk_Colormap(kanv->tkwin));
}

// The palette index of (red, green, blue) on the shared colormap: an entry
// of exactly that colour, else a new entry while the colormap has fewer
// than ci_colormap_size in use, else the nearest entry, whose colour is then
// the one counted and written to the maps.  Raises the colour's count.
// Refused (result 0, message reported) in RGBA mode and with a private
// colormap.
unsigned long Kanv_AllocColor(Kanv* kanv, float red, float green, float blue)
{
    if (kanv->rgba_flag) {
        kanv_report_refusal("Error: Kanv_AllocColor illegal in RGBA mode.\n");
        return 0;
    }
    if (kanv->private_cmap_flag) {
        kanv_report_refusal("Error: Kanv_AllocColor illegal with private colormap\n");
        return 0;
    }
    TkWinColormap* cmap = kanv_widget_colormap(kanv);
    if (cmap == nullptr) return 0;

    BYTE r = kanv_colour_component(red), g = kanv_colour_component(green), b = kanv_colour_component(blue);
    UINT i = nearest_in_use(cmap->palette, cmap->size, RGB(r, g, b));
    PALETTEENTRY entry{0, 0, 0, 0};
    bool found = cmap->size > 0 && GetPaletteEntries(cmap->palette, i, 1, &entry) == 1;
    bool exact = found && entry.peRed == r && entry.peGreen == g && entry.peBlue == b;
    if (!exact) {
        if (found && cmap->size >= static_cast<UINT>(kanv->ci_colormap_size)) {
            // Full: the nearest entry stands in for the colour.
            r = entry.peRed;
            g = entry.peGreen;
            b = entry.peBlue;
        } else {
            cmap->size += 1;
            ResizePalette(cmap->palette, cmap->size);
            i = cmap->size - 1;
            PALETTEENTRY added{r, g, b, 0};
            SetPaletteEntries(cmap->palette, i, 1, &added);
            select_and_realize(kanv, cmap->palette);
        }
    }

    int is_new = 0;
    Tcl_HashEntry* count = Tcl_CreateHashEntry(&cmap->refCounts, count_key(r, g, b), &is_new);
    set_count(count, is_new ? 1 : count_of(count) + 1);
    write_maps(kanv, i, r, g, b);
    return i;
}

// Drops one reference to the colour of entry |index| of the shared
// colormap; the last one removes the entry, and the entries after it move
// one place down.  The float maps are left as they are.  An index that is
// not in use, or whose colour has no count, ends the process (Tcl_Panic).
// Refused in RGBA mode and with a private colormap.
void Kanv_FreeColor(Kanv* kanv, unsigned long index)
{
    if (kanv->rgba_flag) {
        kanv_report_refusal("Error: Kanv_FreeColor illegal in RGBA mode.\n");
        return;
    }
    if (kanv->private_cmap_flag) {
        kanv_report_refusal("Error: Kanv_FreeColor illegal with private colormap\n");
        return;
    }
    TkWinColormap* cmap = kanv_widget_colormap(kanv);
    if (cmap == nullptr) return;
    if (index >= cmap->size) Tcl_Panic("%s", kNotAllocated);
    UINT i = static_cast<UINT>(index);

    PALETTEENTRY entry{0, 0, 0, 0};
    GetPaletteEntries(cmap->palette, i, 1, &entry);
    Tcl_HashEntry* count = Tcl_FindHashEntry(&cmap->refCounts, count_key(entry.peRed, entry.peGreen, entry.peBlue));
    if (count == nullptr) Tcl_Panic("%s", kNotAllocated);
    if (count_of(count) > 1) {
        set_count(count, count_of(count) - 1);
        return;
    }

    UINT following = cmap->size - i - 1;
    auto* moved = reinterpret_cast<PALETTEENTRY*>(ckalloc(sizeof(PALETTEENTRY) * (following > 0 ? following : 1)));
    if (following > 0) {
        GetPaletteEntries(cmap->palette, i + 1, following, moved);
        SetPaletteEntries(cmap->palette, i, following, moved);
    }
    select_and_realize(kanv, cmap->palette);
    ckfree(moved);
    cmap->size -= 1;
    Tcl_DeleteHashEntry(count);
}

// Sets entry |index| of the widget's private palette to (red, green, blue)
// and writes the float maps of that index.  No counts, no change of size.
// Refused in RGBA mode, without a private colormap (the option, and the
// palette made for the widget by its last rebuild), and for an index at or
// beyond ci_colormap_size (nothing is changed then).
void Kanv_SetColor(Kanv* kanv, unsigned long index, float red, float green, float blue)
{
    if (kanv->rgba_flag) {
        kanv_report_refusal("Error: Kanv_SetColor illegal in RGBA mode.\n");
        return;
    }
    if (!kanv->private_cmap_flag) {
        kanv_report_refusal("Error: Kanv_SetColor requires a private colormap\n");
        return;
    }
    if (kanv->ci_colormap_size <= 0 || index >= static_cast<unsigned long>(kanv->ci_colormap_size)) {
        kanv_report_refusal("Error: Kanv_SetColor index out of range\n");
        return;
    }
    TkWinColormap* cmap = kanv_widget_colormap(kanv);
    if (cmap == nullptr) return;
    // The option is read by realization: a widget given -privatecmap since
    // its last rebuild still draws on the shared colormap, whose entries
    // other widgets hold counted references to.  Only the palette made for
    // this widget is written.
    if (kanv->own_colormap == None || Tk_Colormap(kanv->tkwin) != kanv->own_colormap) {
        kanv_report_refusal("Error: Kanv_SetColor requires a private colormap\n");
        return;
    }

    BYTE r = kanv_colour_component(red), g = kanv_colour_component(green), b = kanv_colour_component(blue);
    PALETTEENTRY entry{r, g, b, 0};
    SetPaletteEntries(cmap->palette, static_cast<UINT>(index), 1, &entry);
    select_and_realize(kanv, cmap->palette);
    write_maps(kanv, index, r, g, b);
}
