// x11_gdi.cpp -- GDI logical palettes, object selection, local memory and
// Tk's colormap records.
//
// Palettes live in memory with the platform's semantics; the screens here
// are true-colour, so realizing one maps nothing.  Each colormap record the
// layer hands to Tk is paired with a real X colormap of the visual of the
// window it is for, so the Colormap value is valid for whatever Tk does
// with it, the Tk children it makes in that window included.  A window of
// a visual other than its screen's default that needs no palette gets the
// layer's one colormap of that visual, which shares the record of its
// screen's default colormap: one shared palette per screen, as on the
// platform.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "x11_internal.h"

namespace kwin {

namespace x11 {

HandleTable<Palette> palettes(TAG_PALETTE);

namespace {

struct ColormapKey {
    Display* display;
    Colormap colormap;
    bool operator<(const ColormapKey& o) const
    {
        return display != o.display ? display < o.display : colormap < o.colormap;
    }
};

std::map<ColormapKey, TkWinColormap*> records_by_colormap;
std::map<std::pair<Display*, TkWinColormap*>, Colormap> colormaps_by_record;
std::map<ColormapKey, std::unique_ptr<TkWinColormap>> default_records;
// The colormap of each visual that is not its screen's default, for the
// windows of that visual that need no palette (VisualColormap), and the
// screen it is on.
struct VisualColormapEntry {
    Colormap colormap;
    int screen;
};
std::map<std::pair<Display*, VisualID>, VisualColormapEntry> visual_colormaps;

// The screen of a VisualColormap, or -1.
int screen_of_visual_colormap(Display* display, Colormap colormap)
{
    for (const auto& entry : visual_colormaps)
        if (entry.first.first == display && entry.second.colormap == colormap) return entry.second.screen;
    return -1;
}

TkWinColormap* default_record(Display* display, Colormap colormap)
{
    ColormapKey key{display, colormap};
    auto it = default_records.find(key);
    if (it != default_records.end()) return it->second.get();
    auto record = std::make_unique<TkWinColormap>();
    auto* description = static_cast<LOGPALETTE*>(std::malloc(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (20 - 1)));
    description->palVersion = 0x300;
    description->palNumEntries = 20;
    std::memcpy(description->palPalEntry, SYSTEM_PALETTE_COLOURS, sizeof SYSTEM_PALETTE_COLOURS);
    HPALETTE palette = CreatePalette(description);
    std::free(description);
    InitColormapRecord(record.get(), palette, 20);
    // The reserved colours are held by the system: each starts with a count
    // of one, so that a widget that allocates one of them and frees it again
    // leaves it in place for every other window of the colormap.
    for (const PALETTEENTRY& e : SYSTEM_PALETTE_COLOURS) {
        int is_new = 0;
        auto key = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(PALETTERGB(e.peRed, e.peGreen, e.peBlue)));
        Tcl_SetHashValue(Tcl_CreateHashEntry(&record->refCounts, key, &is_new), reinterpret_cast<ClientData>(1));
    }
    return default_records.emplace(key, std::move(record)).first->second.get();
}

}  // namespace

// Runs while the display closes, when Tk may no longer know it: no error
// trap (the colormaps are the layer's own and valid).
void forget_visual_colormaps(Display* display)
{
    for (auto it = visual_colormaps.begin(); it != visual_colormaps.end();) {
        if (it->first.first != display) {
            ++it;
            continue;
        }
        ::XFreeColormap(display, it->second.colormap);
        it = visual_colormaps.erase(it);
    }
}

}  // namespace x11

using namespace x11;

HPALETTE CreatePalette(const LOGPALETTE* description)
{
    if (description == nullptr || description->palVersion != 0x300 || description->palNumEntries == 0) return nullptr;
    auto p = std::make_unique<Palette>();
    p->entries.assign(description->palPalEntry, description->palPalEntry + description->palNumEntries);
    return reinterpret_cast<HPALETTE>(palettes.add(std::move(p)));
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (palettes.find(object) == nullptr) return FALSE;
    palettes.take(object);
    return TRUE;
}

BOOL ResizePalette(HPALETTE palette, UINT entries)
{
    Palette* p = palettes.find(palette);
    if (p == nullptr || entries == 0 || entries > 0xFFFF) return FALSE;
    p->entries.resize(entries, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out)
{
    Palette* p = palettes.find(palette);
    if (p == nullptr) return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (out == nullptr) return size;
    if (start >= size) return 0;
    UINT n = count < size - start ? count : size - start;
    std::memcpy(out, &p->entries[start], n * sizeof(PALETTEENTRY));
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* in)
{
    Palette* p = palettes.find(palette);
    if (p == nullptr || in == nullptr) return 0;
    UINT size = static_cast<UINT>(p->entries.size());
    if (start >= size) return 0;
    UINT n = count < size - start ? count : size - start;
    std::memcpy(&p->entries[start], in, n * sizeof(PALETTEENTRY));
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour)
{
    Palette* p = palettes.find(palette);
    if (p == nullptr || p->entries.empty()) return CLR_INVALID;
    int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    UINT best = 0;
    long best_distance = LONG_MAX;
    for (std::size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        long dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        long distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    DeviceContext* d = device_contexts.find(dc);
    if (d == nullptr || palettes.find(palette) == nullptr) return nullptr;
    HPALETTE previous = d->palette;
    d->palette = palette;
    return previous;
}

UINT RealizePalette(HDC dc)
{
    DeviceContext* d = device_contexts.find(dc);
    if (d == nullptr) return GDI_ERROR;
    Palette* p = palettes.find(d->palette);
    return p ? static_cast<UINT>(p->entries.size()) : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    DeviceContext* d = device_contexts.find(dc);
    if (d == nullptr) return nullptr;
    if (palettes.find(object) != nullptr) {
        return reinterpret_cast<HGDIOBJ>(SelectPalette(dc, reinterpret_cast<HPALETTE>(object), FALSE));
    }
    if (!is_font(object)) return nullptr;
    HGDIOBJ previous = d->font;
    d->font = object;
    return previous;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    DeviceContext* d = device_contexts.find(dc);
    if (d == nullptr || metrics == nullptr || d->font == nullptr) return FALSE;
    return font_metrics(d->font, metrics);
}

BOOL wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase)
{
    DeviceContext* d = device_contexts.find(dc);
    NativeWindow* w = d ? window_of(d->window) : nullptr;
    if (w == nullptr || d->font == nullptr) return FALSE;
    return font_bitmaps(d->font, w->display, first, count, listBase);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    return memory;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}

Colormap VisualColormap(Display* display, int screen, Visual* visual)
{
    if (visual == nullptr || visual == DefaultVisual(display, screen)) return DefaultColormap(display, screen);
    auto key = std::make_pair(display, XVisualIDFromVisual(visual));
    auto known = visual_colormaps.find(key);
    if (known != visual_colormaps.end()) return known->second.colormap;
    watch_display(display);
    XErrorTrap trap(display);
    Colormap colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
    if (trap.failed()) return None;
    visual_colormaps[key] = VisualColormapEntry{colormap, screen};
    return colormap;
}

Colormap TkWinColormapHandle(Display* display, int screen, Visual* visual, TkWinColormap* record)
{
    auto known = colormaps_by_record.find(std::make_pair(display, record));
    if (known != colormaps_by_record.end()) return known->second;
    if (visual == nullptr) visual = DefaultVisual(display, screen);
    XErrorTrap trap(display);
    Colormap colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
    if (trap.failed()) return None;
    records_by_colormap[ColormapKey{display, colormap}] = record;
    colormaps_by_record[std::make_pair(display, record)] = colormap;
    return colormap;
}

int XFreeColormap(Display* display, Colormap colormap)
{
    auto it = records_by_colormap.find(ColormapKey{display, colormap});
    if (it == records_by_colormap.end()) return 0;  // a default colormap, or none of the layer's
    TkWinColormap* record = it->second;
    records_by_colormap.erase(it);
    colormaps_by_record.erase(std::make_pair(display, record));
    {
        XErrorTrap trap(display);
        ::XFreeColormap(display, colormap);
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(record->palette));
    Tcl_DeleteHashTable(&record->refCounts);
    ckfree(record);
    return 1;
}

TkWinColormap* TkWinColormapRecord(Display* display, Colormap colormap)
{
    auto it = records_by_colormap.find(ColormapKey{display, colormap});
    if (it != records_by_colormap.end()) return it->second;
    for (int s = 0; s < ScreenCount(display); ++s) {
        if (DefaultColormap(display, s) == colormap) return default_record(display, colormap);
    }
    // The colormap of another visual shares its screen's palette, as every
    // window without a palette of its own does on the platform.
    int screen = screen_of_visual_colormap(display, colormap);
    if (screen >= 0) return default_record(display, DefaultColormap(display, screen));
    return nullptr;
}

}  // namespace kwin
