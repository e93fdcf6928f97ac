// kanv_palette.h -- logical palettes for pixel formats that need one and for
// colour-index widgets with a private colormap, and the helpers the colour
// operations and the EPS export share.

#ifndef KANV_PALETTE_KANV_PALETTE_H
#define KANV_PALETTE_KANV_PALETTE_H

#include "platform/kwin.h"
#include "kanv.h"

// Palette construction (palette/kanv_palette.cpp).
int kanv_component_value(int index, int shift, int bits);
kwin::TkWinColormap* kanv_make_rgb_palette(kwin::PIXELFORMATDESCRIPTOR pfd);
kwin::TkWinColormap* kanv_make_ci_palette(Kanv* kanv);
// Frees a record made by the two above that was never handed to Tk.
void kanv_free_palette_record(kwin::TkWinColormap* record);

// Colour allocation (palette/kanv_colour.cpp).

// The 8-bit value of a colour component given from 0.0 to 1.0:
// floor(c * 255 + 0.5), with c clamped to 0.0..1.0 first (NaN gives 0).
kwin::BYTE kanv_colour_component(float c);
// The float-map value of an 8-bit component: c * (1/255) in double
// precision, stored as a float (255 gives 1.0, 128 gives 0.50196081).
float kanv_map_value(kwin::BYTE c);
// Frees the three float colour maps and empties them (sizes them to 0).
void kanv_free_float_maps(Kanv* kanv);
// The colormap record of the widget's Tk window; null when the widget is
// dying or the window's colormap is not one of the layer's.
kwin::TkWinColormap* kanv_widget_colormap(Kanv* kanv);

#endif
