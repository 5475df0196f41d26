#pragma once
// The colours and texts the shop's layouts share. Paper keeps these colours whatever the screen's
// theme, so they are the documents' own and not the kit's tokens (the one other place that names
// colour values).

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
inline const QColor kStamp{0xC6, 0x28, 0x28};
inline const QColor kCellFill{0xF7, 0xF7, 0xF7};
inline const QColor kRowShade{0xFA, 0xFA, 0xFA};
inline const QColor kPaper{0xFF, 0xFF, 0xFF};
// The purchase order's table head and total box, and its date and note.
inline const QColor kPurple{0x7B, 0x1F, 0xA2};
inline const QColor kPurpleTint{0xF3, 0xE5, 0xF5};
inline const QColor kPurpleBorder{0xCE, 0x93, 0xD8};
// The date a stamped document carries, on the screen and in the file alike.
inline const QColor kStampDate{0x14, 0x23, 0x3B};
inline const QColor kSoftInk{0x61, 0x61, 0x61};
// The institution's documents and contract papers: the teal accent, their darker ink, hairlines and header shade, and
// the collected and remaining figures.
inline const QColor kTeal{0x00, 0x79, 0x6B};
inline const QColor kDarkInk{0x42, 0x42, 0x42};
inline const QColor kHairline{0xE0, 0xE0, 0xE0};
inline const QColor kHeadShade{0xEE, 0xEE, 0xEE};
inline const QColor kCaptionRule{0x9E, 0x9E, 0x9E};
inline const QColor kCollected{0x2E, 0x7D, 0x32};
inline const QColor kOutstanding{0xEF, 0x6C, 0x00};
// The bars of a barcode and the text under them.
inline const QColor kBarInk{0x00, 0x00, 0x00};
// The contract deal reports' revenue and loss (their profit is the collected green).
inline const QColor kDealRevenue{0x00, 0x69, 0x5C};
inline const QColor kDealLoss{0xC6, 0x28, 0x28};

// The institution's deal statement: its teal, figures and boxes, the table's rules.
inline const QColor kStatementTeal{0x00, 0x79, 0x6B};
inline const QColor kStatementLabel{0x42, 0x42, 0x42};
inline const QColor kStatementOrange{0xEF, 0x6C, 0x00};
inline const QColor kStatementBorder{0xE0, 0xE0, 0xE0};
inline const QColor kStatementFinal{0xE0, 0xF2, 0xF1};
inline const QColor kTableRule{0x00, 0x00, 0x00};

inline QString t(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

}  // namespace kavlo::documents::palette
