// kanv_bitmap_fonts.cpp -- bitmap fonts as OpenGL display lists: the load
// from a Tk font, the unload by list base, and the registry through which
// an unload knows how many lists its load made.
//
// A load allocates one list name per character code from 0 to the font's
// last code, so that list B + c draws code c and a string's bytes can be
// called through glListBase(B).  The lists below the font's first code stay
// empty.  The lists belong to the context current at the load (and to every
// context that shares lists with it), not to the widget.

#include <GL/gl.h>

#include <cstdint>

#include "fonts/kanv_fonts.h"
#include "platform/kwin.h"

using namespace kwin;

KanvFontSlot kanv_font_registry[KANV_FONT_REGISTRY_SLOTS];
int kanv_font_registry_first_load = 1;

namespace {

// The built-in fonts, by selector, under names Tk's font parser accepts.
// All are core X fonts: misc fixed (xfonts-base), adobe 75 dpi bitmaps
// (xfonts-75dpi), and for Helvetica 10, whose exact name the bitmaps lack
// (theirs is p-56), Nimbus Sans scaled by the server through the adobe
// aliases of fonts-urw-base35.
constexpr const char* kanv_builtin_fonts[] = {
    "fixed",                                                          // KANV_FONT_FIXED
    "8x13",                                                           // KANV_FONT_8X13
    "9x15",                                                           // KANV_FONT_9X15
    "-adobe-times-medium-r-normal--10-100-75-75-p-54-iso8859-1",      // KANV_FONT_TIMES_10
    "-adobe-times-medium-r-normal--24-240-75-75-p-124-iso8859-1",     // KANV_FONT_TIMES_24
    "-adobe-helvetica-medium-r-normal--10-100-75-75-p-57-iso8859-1",  // KANV_FONT_HELVETICA_10
    "-adobe-helvetica-medium-r-normal--12-120-75-75-p-67-iso8859-1",  // KANV_FONT_HELVETICA_12
    "-adobe-helvetica-medium-r-normal--18-180-75-75-p-98-iso8859-1",  // KANV_FONT_HELVETICA_18
};
static_assert(sizeof kanv_builtin_fonts / sizeof kanv_builtin_fonts[0] == KANV_FONT_HELVETICA_18 + 1,
              "one description per selector");

// The description a font argument stands for: a selector's built-in
// description, or the argument itself, which is then the address of one.
const char* font_description(const char* font)
{
    auto value = reinterpret_cast<std::uintptr_t>(font);
    if (value <= static_cast<std::uintptr_t>(KANV_FONT_HELVETICA_18)) return kanv_builtin_fonts[value];
    return font;
}

// The lowest slot whose list base is |list_base|, or null.  A base of 0
// finds the lowest free slot.
KanvFontSlot* slot_of(int list_base)
{
    for (KanvFontSlot& slot : kanv_font_registry) {
        if (slot.list_base == list_base) return &slot;
    }
    return nullptr;
}

// Puts the device context's earlier object back and lets the Tk font go;
// the lists, once made, do not need either.
void end_load(HDC dc, HGDIOBJ previous, Tk_Font tk_font)
{
    if (previous != nullptr) SelectObject(dc, previous);
    Tk_FreeFont(tk_font);
}

}  // namespace

// Loads |font| (a selector or a description) into the current context and
// records it in the lowest free registry slot.  Returns the list base, or 0
// with the device context and the registry as they were (the first load's
// emptying of the registry apart).  A description Tk rejects leaves Tk's
// message in the interpreter result.
int Kanv_LoadBitmapFont(Kanv* kanv, const char* font)
{
    if (kanv_font_registry_first_load) {
        for (KanvFontSlot& slot : kanv_font_registry) slot = KanvFontSlot{0, 0};
        kanv_font_registry_first_load = 0;
    }
    // A dying widget has no Tk window to resolve the font for.
    if (kanv->tkwin == nullptr) return 0;

    Tk_Font tk_font = Tk_GetFont(kanv->interp, kanv->tkwin, font_description(font));
    if (tk_font == nullptr) return 0;
    // A font without a native handle would leave the previous font selected,
    // and its metrics and glyphs would be taken for this one's.
    HFONT handle = TkFontHFONT(tk_font);
    if (handle == nullptr) {
        Tk_FreeFont(tk_font);
        return 0;
    }
    HGDIOBJ previous = SelectObject(kanv->hdc, reinterpret_cast<HGDIOBJ>(handle));
    TEXTMETRICA metrics{};
    if (!GetTextMetricsA(kanv->hdc, &metrics)) {
        // The device context is gone: nothing was selected.
        end_load(kanv->hdc, previous, tk_font);
        return 0;
    }
    const int first = metrics.tmFirstChar;
    const int last = metrics.tmLastChar;

    // Without a current context there is nowhere to put lists (and OpenGL
    // must not be called); glGenLists gives 0 when it has no names left.
    GLuint base = wglGetCurrentContext() != nullptr ? glGenLists(last + 1) : 0;
    if (base == 0) {
        end_load(kanv->hdc, previous, tk_font);
        return 0;
    }
    // Lists that hold no glyphs are no font: a failure here (a list being
    // compiled, an X error while rasterising) gives the names back.
    if (last >= first &&
        !wglUseFontBitmapsA(kanv->hdc, static_cast<DWORD>(first), static_cast<DWORD>(last - first + 1),
                            base + static_cast<DWORD>(first))) {
        glDeleteLists(base, last + 1);
        end_load(kanv->hdc, previous, tk_font);
        return 0;
    }
    end_load(kanv->hdc, previous, tk_font);

    // With every slot taken the font is not recorded; its lists stay until
    // their context goes.
    if (KanvFontSlot* slot = slot_of(0)) *slot = KanvFontSlot{static_cast<int>(base), last + 1};
    return static_cast<int>(base);
}

// Deletes the lists of the font recorded at |list_base| from the current
// context and frees its slot.  Bases that are not recorded change nothing;
// a base of 0 finds a free slot, whose count of 0 deletes nothing.
void Kanv_UnloadBitmapFont(Kanv* kanv, int list_base)
{
    KanvFontSlot* slot = slot_of(list_base);
    if (slot == nullptr) return;
    // Without a current context there is nothing to delete from: the lists
    // go with their context.
    if (slot->list_count > 0 && wglGetCurrentContext() != nullptr)
        glDeleteLists(static_cast<GLuint>(slot->list_base), slot->list_count);
    *slot = KanvFontSlot{0, 0};
}
