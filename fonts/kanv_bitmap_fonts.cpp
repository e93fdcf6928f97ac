// kanv_bitmap_fonts.cpp -- bitmap fonts as OpenGL display lists: the load
// from a Tk font, the unload, UTF-8 text drawn through the lists and
// measured by Tk, and the registry through which the others know the
// share group, the number of lists and the Tk font of each load.
//
// A load allocates one list name per character code from 0 to the font's
// last code, so that list B + c draws code c and a string's bytes can be
// called through glListBase(B).  The lists below the font's first code stay
// empty.  The lists belong to the context current at the load and to every
// context that shares lists with it (its share group), not to a widget:
// any widget whose context is in the group draws, measures and unloads the
// font, and the font lives while one of the group's contexts does.  Each
// group hands out its own names, so a font is known by its group and its
// base.

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/kanv_fonts.h"
#include "platform/kwin.h"

using namespace kwin;

KanvFontSlot kanv_font_registry[KANV_FONT_REGISTRY_SLOTS];
int kanv_font_registry_first_load = 1;

namespace {

// A live context of a widget and its share group.
struct LiveContext {
    HGLRC context;
    int group;
    Kanv* widget;
};

// Every widget's live context, in the order they were made.  Few widgets
// live at once, and a rebuild briefly has two.
std::vector<LiveContext> live_contexts;

// The entry of |context|, or null.
const LiveContext* live_entry(HGLRC context)
{
    if (context == nullptr) return nullptr;
    for (const LiveContext& live : live_contexts) {
        if (live.context == context) return &live;
    }
    return nullptr;
}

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

// The lowest free slot, or null.
KanvFontSlot* free_slot()
{
    for (KanvFontSlot& slot : kanv_font_registry) {
        if (slot.list_base == 0) return &slot;
    }
    return nullptr;
}

// The share group of |kanv|'s context, 0 when it has no live one.
int group_of(const Kanv* kanv)
{
    return kanv != nullptr && kanv->hglrc != nullptr ? kanv_fonts_group_of(kanv->hglrc) : 0;
}

// The lowest slot of the font at |list_base| made in share group |group|;
// with group 0, the lowest slot at that base whose group is gone.  Base 0
// is no font.
KanvFontSlot* slot_of(int group, int list_base)
{
    if (list_base == 0) return nullptr;
    for (KanvFontSlot& slot : kanv_font_registry) {
        if (slot.list_base == list_base && slot.group == group) return &slot;
    }
    return nullptr;
}

// The lowest slot of a font at |list_base| in a live group other than
// |group|: what a caller who names a widget outside the font's group meant.
const KanvFontSlot* slot_elsewhere(int group, int list_base)
{
    if (list_base == 0) return nullptr;
    for (const KanvFontSlot& slot : kanv_font_registry) {
        if (slot.list_base == list_base && slot.group != 0 && slot.group != group) return &slot;
    }
    return nullptr;
}

// The widget a message names for the fonts of |slot|'s group: the widget
// it was loaded through while that one is still in the group, else the
// first widget of the group that is not being destroyed, else any of the
// group's.  Only widgets of live contexts are looked into: the slot's own
// pointer may name a record that is gone.
const Kanv* owner_of(const KanvFontSlot& slot)
{
    const Kanv* found = nullptr;
    for (const LiveContext& live : live_contexts) {
        if (live.group != slot.group) continue;
        if (live.widget == slot.widget) return live.widget;
        if (found == nullptr || (found->tkwin == nullptr && live.widget->tkwin != nullptr)) found = live.widget;
    }
    return found;
}

// How a message names a widget.
std::string name_of(const Kanv* kanv)
{
    if (kanv == nullptr) return "another context";
    if (kanv->tkwin == nullptr) return "a widget being destroyed";
    return Tk_PathName(kanv->tkwin);
}

// Sets |kanv|'s interpreter result to |message|.
void fail(Kanv* kanv, const std::string& message)
{
    Tcl_SetObjResult(kanv->interp, Tcl_NewStringObj(message.c_str(), static_cast<int>(message.size())));
}

// The slot of |kanv|'s font at |list_base|, or null with a message saying
// why (naming the widget the font belongs to, when it is another's).
// |verb| says what the caller was about to do with the font.
const KanvFontSlot* font_of(Kanv* kanv, int list_base, const char* verb)
{
    if (kanv == nullptr) return nullptr;
    const int group = group_of(kanv);
    if (group != 0) {
        if (const KanvFontSlot* slot = slot_of(group, list_base)) return slot;
    }
    const std::string base = std::to_string(list_base);
    if (const KanvFontSlot* other = slot_elsewhere(group, list_base)) {
        const std::string owner = name_of(owner_of(*other));
        fail(kanv, "Kanv: the bitmap font at list base " + base + " was loaded in " + owner + ", not in " +
                       name_of(kanv) + ": " + verb + " it through " + owner);
    } else {
        fail(kanv, "Kanv: " + name_of(kanv) + " has no bitmap font at list base " + base);
    }
    return nullptr;
}

// What a code point no list of the font holds is drawn as.
constexpr unsigned char kReplacementCode = '?';

// The character codes |text| (UTF-8, |length| bytes) is drawn with by a
// font of |list_count| lists: its code points up to 255 that the font has
// lists for, and kReplacementCode for every other code point and for every
// ill-formed sequence.  Ill-formed input is cut as Unicode recommends (each
// maximal subpart of a sequence is one replacement), and no byte past
// |length| is read.
std::string codes_of(const char* text, std::size_t length, int list_count)
{
    std::string codes;
    codes.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned lead = bytes[i];
        std::uint32_t code_point = lead;
        int continuations = 0;
        unsigned low = 0x80, high = 0xbf;  // the range of the next continuation byte
        if (lead < 0x80) {
            continuations = 0;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            code_point = lead & 0x1f;
            continuations = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            code_point = lead & 0x0f;
            continuations = 2;
            if (lead == 0xe0) low = 0xa0;   // no overlong forms
            if (lead == 0xed) high = 0x9f;  // no surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            code_point = lead & 0x07;
            continuations = 3;
            if (lead == 0xf0) low = 0x90;   // no overlong forms
            if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
        } else {
            // A continuation byte alone, C0, C1 or F5 to FF: never part of a
            // well-formed sequence.
            codes.push_back(static_cast<char>(kReplacementCode));
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool whole = true;
        for (int n = 0; n < continuations; ++n, ++next) {
            if (next >= length || bytes[next] < low || bytes[next] > high) {
                whole = false;
                break;
            }
            code_point = (code_point << 6) | (bytes[next] & 0x3f);
            low = 0x80;
            high = 0xbf;
        }
        i = next;
        const bool drawable = whole && code_point <= 255 && static_cast<int>(code_point) < list_count;
        codes.push_back(static_cast<char>(drawable ? code_point : kReplacementCode));
    }
    return codes;
}

// |codes| (code points 1 to 255, one byte each) as UTF-8, for Tk.
std::string utf8_of(const std::string& codes)
{
    std::string text;
    text.reserve(codes.size() * 2);
    for (char c : codes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xc0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
    }
    return text;
}

// The Tk font |slot|'s lists were made from, resolved for |kanv|'s window
// (Tk keeps it in its cache while the load's caller or Tk holds it); null,
// with Tk's message or one of ours, when there is none.  The caller frees it.
Tk_Font tk_font_of(Kanv* kanv, const KanvFontSlot& slot)
{
    if (kanv->tkwin == nullptr) {
        fail(kanv, "Kanv: the fonts of a widget being destroyed cannot be measured");
        return nullptr;
    }
    return Tk_GetFont(kanv->interp, kanv->tkwin, slot.description.c_str());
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
// records it, with that context's share group, in the lowest free registry
// slot.  Returns the list base, or 0 with the device context and the
// registry as they were (the first load's emptying of the registry apart).
// A description Tk rejects leaves Tk's message in the interpreter result.
int Kanv_LoadBitmapFont(Kanv* kanv, const char* font)
{
    if (kanv_font_registry_first_load) {
        for (KanvFontSlot& slot : kanv_font_registry) slot = KanvFontSlot{};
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
    if (last >= first && !wglUseFontBitmapsA(kanv->hdc, static_cast<DWORD>(first), static_cast<DWORD>(last - first + 1),
                                             base + static_cast<DWORD>(first))) {
        glDeleteLists(base, last + 1);
        end_load(kanv->hdc, previous, tk_font);
        return 0;
    }
    end_load(kanv->hdc, previous, tk_font);

    // With every slot taken the font is not recorded; its lists stay until
    // their group goes.  In a context that is no widget's the font has no
    // group: its lists stay with that context, and an unload of its base
    // only frees the slot.
    if (KanvFontSlot* slot = free_slot()) {
        const LiveContext* live = live_entry(wglGetCurrentContext());
        *slot = KanvFontSlot{static_cast<int>(base), last + 1, live != nullptr ? live->group : 0,
                             live != nullptr ? live->widget : nullptr, font_description(font)};
    }
    return static_cast<int>(base);
}

// Deletes the lists of the font at |list_base| of |kanv|'s share group and
// frees the slot.  The lists go from the current context when it is in the
// group, else from |kanv|'s, made current for the call (the previous
// context is current again afterwards).  A font whose group is gone is only
// forgotten: its lists went with the group's last context.  Bases that are
// not recorded change nothing, and neither does base 0.  A base that names
// a font of a group |kanv|'s context is not in deletes nothing: TCL_ERROR
// with a message naming both widgets in |kanv|'s interpreter, as when the
// context cannot be made current.
int Kanv_UnloadBitmapFont(Kanv* kanv, int list_base)
{
    const int group = group_of(kanv);
    KanvFontSlot* slot = group != 0 ? slot_of(group, list_base) : nullptr;
    if (slot == nullptr) {
        if (KanvFontSlot* gone = slot_of(0, list_base)) {
            *gone = KanvFontSlot{};
            return TCL_OK;
        }
        if (kanv == nullptr || slot_elsewhere(group, list_base) == nullptr) return TCL_OK;
        font_of(kanv, list_base, "unload");
        return TCL_ERROR;
    }
    if (slot->list_count > 0) {
        HGLRC previous = wglGetCurrentContext();
        HDC previous_dc = wglGetCurrentDC();
        const bool switched = kanv_fonts_group_of(previous) != group;
        if (switched && !wglMakeCurrent(kanv->hdc, kanv->hglrc)) {
            fail(kanv, "Kanv: the context of " + name_of(kanv) +
                           " cannot be made current: its bitmap font at list base " + std::to_string(list_base) +
                           " stays loaded");
            return TCL_ERROR;
        }
        glDeleteLists(static_cast<GLuint>(slot->list_base), slot->list_count);
        // A null pair makes no context current, as before the call.
        if (switched) wglMakeCurrent(previous_dc, previous);
    }
    *slot = KanvFontSlot{};
    return TCL_OK;
}

// Draws |text| (UTF-8) at the current raster position through the lists of
// the font at |list_base| of |kanv|'s share group, which must be the
// current context's; the list base is left as it was.
int Kanv_DrawBitmapString(Kanv* kanv, int list_base, const char* text)
{
    const KanvFontSlot* slot = font_of(kanv, list_base, "draw");
    if (slot == nullptr) return TCL_ERROR;
    if (kanv_fonts_group_of(wglGetCurrentContext()) != slot->group) {
        fail(kanv, "Kanv: the bitmap font at list base " + std::to_string(list_base) + " of " + name_of(kanv) +
                       " draws only with its context current");
        return TCL_ERROR;
    }
    const std::string codes = codes_of(text, std::strlen(text), slot->list_count);
    GLint previous_base = 0;
    glGetIntegerv(GL_LIST_BASE, &previous_base);
    glListBase(static_cast<GLuint>(slot->list_base));
    glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    glListBase(static_cast<GLuint>(previous_base));
    return TCL_OK;
}

// Tk's width of |text| (UTF-8) as Kanv_DrawBitmapString draws it, in the Tk
// font the lists of the font at |list_base| of |kanv|'s group were made
// from; -1 with a message when there is no such font.
int Kanv_BitmapFontTextWidth(Kanv* kanv, int list_base, const char* text)
{
    const KanvFontSlot* slot = font_of(kanv, list_base, "measure");
    if (slot == nullptr) return -1;
    Tk_Font tk_font = tk_font_of(kanv, *slot);
    if (tk_font == nullptr) return -1;
    const std::string drawn = utf8_of(codes_of(text, std::strlen(text), slot->list_count));
    const int width = Tk_TextWidth(tk_font, drawn.data(), static_cast<int>(drawn.size()));
    Tk_FreeFont(tk_font);
    return width;
}

// Tk's ascent, descent and line spacing, in pixels, of the Tk font the
// lists of the font at |list_base| of |kanv|'s group were made from (null
// pointers are skipped).  TCL_ERROR with a message when there is no such
// font.
int Kanv_BitmapFontMetrics(Kanv* kanv, int list_base, int* ascent, int* descent, int* line_height)
{
    const KanvFontSlot* slot = font_of(kanv, list_base, "measure");
    if (slot == nullptr) return TCL_ERROR;
    Tk_Font tk_font = tk_font_of(kanv, *slot);
    if (tk_font == nullptr) return TCL_ERROR;
    Tk_FontMetrics metrics{};
    Tk_GetFontMetrics(tk_font, &metrics);
    Tk_FreeFont(tk_font);
    if (ascent != nullptr) *ascent = metrics.ascent;
    if (descent != nullptr) *descent = metrics.descent;
    if (line_height != nullptr) *line_height = metrics.linespace;
    return TCL_OK;
}

void kanv_fonts_context_made(HGLRC context, int group, Kanv* widget)
{
    if (context == nullptr) return;
    live_contexts.push_back(LiveContext{context, group, widget});
}

// The lists of |context|'s group go with its last context; the platform may
// hand the handles out again, so no entry may keep this one.
void kanv_fonts_context_gone(HGLRC context)
{
    if (context == nullptr) return;
    auto entry = std::find_if(live_contexts.begin(), live_contexts.end(),
                              [&](const LiveContext& c) { return c.context == context; });
    if (entry == live_contexts.end()) return;
    const int group = entry->group;
    live_contexts.erase(entry);
    if (std::any_of(live_contexts.begin(), live_contexts.end(), [&](const LiveContext& c) { return c.group == group; }))
        return;
    for (KanvFontSlot& slot : kanv_font_registry) {
        if (slot.list_base != 0 && slot.group == group) {
            slot.group = 0;
            slot.widget = nullptr;
            slot.description.clear();
        }
    }
}

void kanv_fonts_widget_gone(Kanv* widget)
{
    for (;;) {
        auto entry = std::find_if(live_contexts.begin(), live_contexts.end(),
                                  [&](const LiveContext& c) { return c.widget == widget; });
        if (entry == live_contexts.end()) return;
        kanv_fonts_context_gone(entry->context);
    }
}

int kanv_fonts_group_of(HGLRC context)
{
    const LiveContext* live = live_entry(context);
    return live != nullptr ? live->group : 0;
}
