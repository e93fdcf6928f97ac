// kanv_fonts.h -- what the fonts-and-layers code shares with the rest of the
// library: the registry of bitmap fonts and the overlay's idle redraw.

#ifndef KANV_FONTS_KANV_FONTS_H
#define KANV_FONTS_KANV_FONTS_H

#include "widget/kanv.h"

// One loaded bitmap font: where its display lists start and how many names
// the load allocated (the font's last character code + 1).  A list base of 0
// marks a free slot.
struct KanvFontSlot {
    int list_base;   // first display-list name of the font; 0: slot free
    int list_count;  // display-list names allocated from list_base on
};

constexpr int KANV_FONT_REGISTRY_SLOTS = 1000;

// Every bitmap font loaded and not yet unloaded, in the lowest free slot at
// its load.  Process-wide: it belongs to no widget and no context, and
// outlives both.  A font loaded while every slot is taken is not recorded.
extern KanvFontSlot kanv_font_registry[KANV_FONT_REGISTRY_SLOTS];
// Set when the library is loaded; the first load empties every slot once
// more and clears it.  The unload never looks at it.
extern int kanv_font_registry_first_load;

// The overlay's idle redraw, scheduled only by Kanv_PostOverlayRedisplay with
// the record as |data|: runs the overlay display callback with the main
// context current and clears overlay_redisplay_pending.
void kanv_redraw_overlay(ClientData data);

#endif
