// The institution's documents list and document page (app/institution), in Arabic.
// inst_docs_en.cpp and inst_docs_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instDocsArTexts[] = {
    // Institution documents: a write refused
    {"inst_docs_changed_elsewhere", "تغيّرت هذه الوثيقة على جهاز آخر منذ فتحها. هذه نسختها الحالية، أعد المحاولة إن لزم."},
    {"inst_docs_write_failed", "تعذّر حفظ الوثيقة. لم يُكتب أي شيء، أعد المحاولة."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instDocsAr = instDocsArTexts;
