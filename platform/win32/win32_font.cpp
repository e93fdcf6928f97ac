// win32_font.cpp -- the native font handle Tk keeps for a Tk font.
//
// Tk on Windows makes an HFONT for every Tk font and keeps it in its
// private font record (win/tkWinFont.c), which no Tk interface hands out.
// The record's layout, from its start to the array of subfonts whose first
// entry is the base font, is copied here from Tk 8.6.13 and is the same
// in every Tk InitForInterp accepts.

#include "win32_internal.h"

#include <tkFont.h>

namespace kwin {

namespace {

// SubFont of tkWinFont.c.
struct TkSubFontRecord {
    char** fontMap;
    HFONT hFont0;  // the screen font of this subfont
    void* familyPtr;
    HFONT hFontAngled;
    double angle;
};

constexpr int kStaticSubFonts = 3;  // SUBFONT_SPACE of tkWinFont.c

// WinFont of tkWinFont.c, up to the subfont array: subFontArray[0] is the
// base font, made with the font's attributes (InitFont).
struct TkWinFontRecord {
    TkFont font;
    TkSubFontRecord staticSubFonts[kStaticSubFonts];
    int numSubFonts;
    TkSubFontRecord* subFontArray;
};

}  // namespace

HFONT TkFontHFONT(Tk_Font font)
{
    if (font == nullptr || !win32::tk_records_known) return nullptr;
    const auto* record = reinterpret_cast<const TkWinFontRecord*>(font);
    if (record->numSubFonts < 1 || record->subFontArray == nullptr) return nullptr;
    return record->subFontArray[0].hFont0;
}

}  // namespace kwin
