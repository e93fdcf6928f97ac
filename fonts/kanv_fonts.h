// kanv_fonts.h -- what the bitmap fonts share with the rest of the library:
// the registry of loaded fonts, and what realization tells it of contexts.

#ifndef KANV_FONTS_KANV_FONTS_H
#define KANV_FONTS_KANV_FONTS_H

#include <string>

#include "platform/kwin_types.h"
#include "kanv.h"

// One loaded bitmap font: the share group its display lists were made in,
// where they start and how many names the load allocated (the font's last
// character code + 1).  A list base of 0 marks a free slot.  Contexts that
// share display lists form a share group (a context made sharing with
// another joins its group; any other context starts a group of its own),
// and each group hands out its own list names, so two fonts of two groups
// can have the same base: a font is its group and its base together.  The
// lists live while a context of the group does; when the last one is
// deleted the slot stays, with group 0, until an unload of its base.
struct KanvFontSlot {
    int list_base;                 // first display-list name of the font; 0: slot free
    int list_count;                // display-list names allocated from list_base on
    int group = 0;                 // the share group of the context current at the load; 0 once it is gone
    Kanv* widget = nullptr;        // the widget whose context that was (for messages); may be null or gone
    std::string description = {};  // the Tk font description the lists were made from
};

constexpr int KANV_FONT_REGISTRY_SLOTS = 1000;

// Every bitmap font loaded and not yet unloaded, in the lowest free slot at
// its load.  Process-wide: it belongs to no widget and outlives them all.  A
// font loaded while every slot is taken is not recorded.
extern KanvFontSlot kanv_font_registry[KANV_FONT_REGISTRY_SLOTS];
// Set when the library is loaded; the first load empties every slot once
// more and clears it.  The unload never looks at it.
extern int kanv_font_registry_first_load;

// The live contexts of the widgets, each with its share group, which the
// registry asks which widgets a font can be used through.  Realization
// enters a context as soon as it is made, before the context it replaces
// goes, and each deletion takes it out again.
//
// |context|, just made for |widget|, is in share group |group|.
void kanv_fonts_context_made(kwin::HGLRC context, int group, Kanv* widget);
// |context| is being deleted and its lists with it, unless another context
// of its group lives: the fonts of a group whose last context this is keep
// their slots, with group 0, so that an unload of their base deletes
// nothing.
void kanv_fonts_context_gone(kwin::HGLRC context);
// |widget|'s record is being freed: no entry may name it any more (a
// context it still had goes as kanv_fonts_context_gone says).
void kanv_fonts_widget_gone(Kanv* widget);
// The share group of |context|, 0 when it is no live context of a widget.
int kanv_fonts_group_of(kwin::HGLRC context);

#endif
