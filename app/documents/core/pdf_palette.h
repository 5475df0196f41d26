#pragma once
// The colours and texts the shop's layouts share.

#include "l10n/kavlo_localizations.h"

#include <QColor>
#include <QString>

namespace kavlo::documents::palette {

inline const QColor kInk{0x21, 0x21, 0x21};
inline const QColor kGrey{0x75, 0x75, 0x75};
inline const QColor kFrame{0xBD, 0xBD, 0xBD};
inline const QColor kShade{0xF5, 0xF5, 0xF5};
inline const QColor kGreen{0x38, 0x8E, 0x3C};
inline const QColor kGreenTint{0xE8, 0xF5, 0xE9};
inline const QColor kOrange{0xF5, 0x7C, 0x00};
inline const QColor kOrangeTint{0xFF, 0xF3, 0xE0};
inline const QColor kRed{0xD3, 0x2F, 0x2F};
inline const QColor kRedTint{0xFF, 0xEB, 0xEE};

inline QString t(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

}  // namespace kavlo::documents::palette
