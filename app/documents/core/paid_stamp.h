#pragma once
// The red, tilted "PAYÉ" stamp of fully paid documents: the name (shop or organisation), the word,
// "N° " and the number, the date, inside two rounded frames, turned 0.21 rad clockwise on paper
// about its centre. The space it takes in the page is that of the upright stamp.

#include "documents/core/pdf_kit.h"
#include "documents/core/pdf_palette.h"
#include "models/paye_stamp.h"

#include <QColor>
#include <QString>
#include <QStringList>

namespace kavlo::documents {

inline const QColor kStampColor = palette::kStamp;
inline constexpr double kStampAngle = -0.21;  // radians, in the page's y-up coordinates

// The stamp's lines, top to bottom: the trimmed name unless the mode is `number` or it is blank,
// "PAYÉ", "N° " and the trimmed number unless the mode is `shop` or it is blank, the date as given
// unless it is empty.
QStringList stampLines(PayeStampMode mode, const QString& date, const QString& docNo, const QString& shopName);

pdf::BlockPtr paidStamp(const QString& date, PayeStampMode mode, const QString& docNo, const QString& shopName,
                        bool compact = false);

}  // namespace kavlo::documents
