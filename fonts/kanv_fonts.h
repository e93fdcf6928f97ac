// kanv_fonts.h -- what the bitmap fonts share with the rest of the library:
// the registry of loaded fonts, and what realization tells it of contexts.

#ifndef KANV_FONTS_KANV_FONTS_H
#define KANV_FONTS_KANV_FONTS_H

#include <string>

#include "platform/kwin_types.h"
#include "kanv.h"

// One loaded bitmap font: the context its display lists were made in, where
// they start and how many names the load allocated (the font's last
// character code + 1).  A list base of 0 marks a free slot.  List bases are
// handed out by each context (or group of contexts sharing lists) on its
// own, so two fonts of two widgets can have the same base: a font is its
// context and its base together.  When its context is deleted the lists go
// with it; the slot stays, with no context, until an unload of its base.
struct KanvFontSlot {
    int list_base;                  // first display-list name of the font; 0: slot free
    int list_count;                 // display-list names allocated from list_base on
    kwin::HGLRC context = nullptr;  // the context current at the load; null once it is gone
    Kanv* widget = nullptr;         // the widget whose context that is (for messages); may be null
    std::string description = {};   // the Tk font description the lists were made from
};

constexpr int KANV_FONT_REGISTRY_SLOTS = 1000;

// Every bitmap font loaded and not yet unloaded, in the lowest free slot at
// its load.  Process-wide: it belongs to no widget and outlives them all.  A
// font loaded while every slot is taken is not recorded.
extern KanvFontSlot kanv_font_registry[KANV_FONT_REGISTRY_SLOTS];
// Set when the library is loaded; the first load empties every slot once
// more and clears it.  The unload never looks at it.
extern int kanv_font_registry_first_load;

// A rebuild's new context |to| shares the display lists of |from|, which is
// about to go: the fonts of |from| are the fonts of |to| from now on.
void kanv_fonts_context_shared(kwin::HGLRC from, kwin::HGLRC to);
// |context| is being deleted and its lists with it: its fonts keep their
// slots, with no context, so that an unload of their base deletes nothing.
void kanv_fonts_context_gone(kwin::HGLRC context);

#endif
