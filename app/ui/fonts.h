#pragma once

#include <QStringList>

// The program's typeface and its fallbacks, in the order text looks for a glyph: Cairo (Arabic and
// Latin, weights 200 to 900, embedded), the embedded Noto faces for anything Cairo lacks, then the
// system's colour emoji face.
QStringList kavloFontFamilies();

// Registers the embedded faces with Qt's font database and returns the families registered. Any
// thread may call it (the database locks itself): the program registers them on a worker while its
// window comes up, since the first registration also reads the system's whole font configuration.
QStringList registerKavloFonts();

// Makes the family list above the application's default font (the UI thread, with a QApplication).
void useKavloFonts();

// Both of the above, in order. Returns the families that were registered.
QStringList loadKavloFonts();
