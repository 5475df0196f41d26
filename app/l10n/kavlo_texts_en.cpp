#include "l10n/kavlo_texts.h"

const KavloTextEntry kavloTextsEn[] = {
    {"save", "Save"},
    {"cancel", "Cancel"},
    {"ok", "OK"},
};
const std::size_t kavloTextsEnCount = sizeof(kavloTextsEn) / sizeof(kavloTextsEn[0]);
