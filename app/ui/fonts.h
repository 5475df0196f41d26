#pragma once

#include <QStringList>

// Registers the embedded Noto faces (Kufi Arabic, Sans Arabic, Sans) with Qt and makes them the
// application's default, Arabic first so Arabic text never falls back to a system face.
// Returns the families that were registered.
QStringList loadKavloFonts();
