#pragma once

#include <QStringList>

// The program's typeface and its fallbacks, in the order text looks for a glyph: Cairo (Arabic and
// Latin, weights 200 to 900, embedded), the embedded Noto faces for anything Cairo lacks, then the
// system's colour emoji face.
QStringList kavloFontFamilies();

// Registers the embedded faces with Qt and makes the family list above the application's default.
// Returns the families that were registered.
QStringList loadKavloFonts();
