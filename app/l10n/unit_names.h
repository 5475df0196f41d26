#pragma once
// The name a base unit is shown by. A product's base unit is stored as the text it was typed or
// chosen as, and a unit chosen from the product sheet's choices is the choice's word in the
// language of that moment ("piece", "pièce", "قطعة"). Shown in another language, such a word is
// the same unit: it reads as the choice's text in the shown language. Any other text is a name of
// the shop's own and reads as stored, and so do packs (a pack's name is always the shop's own, the
// choices are base units). The stored text is never changed.

#include <QString>
#include <QStringList>

// The unit choices' text keys, in the product sheet's order.
const QStringList& unitChoiceKeys();

// `stored` in `language`: the text of the unit choice whose text in any language equals `stored`
// (trimmed, in any letter case), else `stored` trimmed.
QString shownUnitName(const QString& language, const QString& stored);
