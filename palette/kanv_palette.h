// kanv_palette.h -- logical palettes for pixel formats that need one and for
// colour-index widgets with a private colormap.

#ifndef KANV_PALETTE_KANV_PALETTE_H
#define KANV_PALETTE_KANV_PALETTE_H

#include "platform/kwin.h"
#include "widget/kanv.h"

int kanv_component_value(int index, int shift, int bits);
kwin::TkWinColormap* kanv_make_rgb_palette(kwin::PIXELFORMATDESCRIPTOR pfd);
kwin::TkWinColormap* kanv_make_ci_palette(Kanv* kanv);
// Frees a record made by the two above that was never handed to Tk.
void kanv_free_palette_record(kwin::TkWinColormap* record);

#endif
