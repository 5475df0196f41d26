#include "l10n/kavlo_texts.h"

const KavloTextEntry kavloTextsAr[] = {
    {"save", "حفظ"},
    {"cancel", "إلغاء"},
    {"ok", "حسناً"},
};
const std::size_t kavloTextsArCount = sizeof(kavloTextsAr) / sizeof(kavloTextsAr[0]);
