#include "l10n/kavlo_texts.h"

const KavloTextEntry kavloTextsFr[] = {
    {"save", "Enregistrer"},
    {"cancel", "Annuler"},
    {"ok", "OK"},
};
const std::size_t kavloTextsFrCount = sizeof(kavloTextsFr) / sizeof(kavloTextsFr[0]);
