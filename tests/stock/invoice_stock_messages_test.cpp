// The words controls show for the stock refusals: the shortage lists and the sellable, expired and
// undated numbers put into the table's messages, in Arabic, French and English.

#include "stock/ui/stock_messages.h"

#include <gtest/gtest.h>

using kavlo::stock::StockExpiryShortage;

namespace {

// Checks the texts built for refused stock actions by comparing them whole, so a changed space,
// comma or number order fails. shortageList joins ready-made items, and the restore message sets
// that joined list into a sentence in the chosen language. The expiry message instead takes
// structured shortages and writes a sentence for each.
TEST(StockMessagesTest, ShortageListsAreJoinedByTheArabicCommaInEveryLanguage) {
    const QStringList items{QStringLiteral("Rice (2)"), QStringLiteral("Milk (0)")};
    EXPECT_EQ(kavlo::stock::shortageList(items), QString::fromUtf8("Rice (2)\xd8\x8c Milk (0)"));
    // An empty list gives empty text, with no stray separator.
    EXPECT_EQ(kavlo::stock::shortageList({}), QString());
    struct Case {
        const char* language;
        const char* restore;
    };
    for (const Case& c : std::vector<Case>{
             {"en", "Cannot restore the invoice: not enough stock now: Rice (2)، Milk (0). Receive goods first"},
             {"fr", "Impossible de restaurer la facture : stock insuffisant : Rice (2)، Milk (0). Réceptionnez d'abord la "
                    "marchandise"},
             {"ar", "لا يمكن استعادة الفاتورة: الكمية غير متوفّرة الآن: Rice (2)، Milk (0). استلم بضاعة أولاً"}}) {
        EXPECT_EQ(kavlo::stock::restoreStockShortMessage(QString::fromLatin1(c.language), items), QString::fromUtf8(c.restore))
            << c.language;
    }
    // The item arrives already formatted as on hand/to reverse, and the message puts it in
    // unchanged.
    EXPECT_EQ(kavlo::stock::purchaseEditStockShortMessage(QStringLiteral("en"), {QStringLiteral("A (5/6)")}),
              QStringLiteral("Cannot reduce the quantity; less stock is available than the amount to reverse: A (5/6)"));
}

TEST(StockMessagesTest, EachExpiryShortageIsOneLineWithItsThreeNumbers) {
    // The numbers are sellable, expired, undated. 2, 5 and 1 all differ, so two swapped fields
    // would show; the second entry proves that zeros are still printed.
    const std::vector<StockExpiryShortage> shortages{{QStringLiteral("Milk"), 2, 5, 1}, {QStringLiteral("Yogurt"), 0, 0, 3}};
    // A newline stands between the two sentences and none follows the last.
    EXPECT_EQ(kavlo::stock::expirySaleBlockedMessage(QStringLiteral("fr"), shortages),
              QString::fromUtf8("Vente bloquée : stock non expiré insuffisant pour « Milk ». Vendable : 2 ; expiré : 5 ; date "
                                "inconnue : 1.\nVente bloquée : stock non expiré insuffisant pour « Yogurt ». Vendable : 0 ; "
                                "expiré : 0 ; date inconnue : 3."));
    EXPECT_EQ(kavlo::stock::expirySaleBlockedMessage(QStringLiteral("ar"), {shortages[0]}),
              QString::fromUtf8("تعذر البيع: لا توجد كمية صالحة كافية من «Milk». المتاح الصالح 2، والمنتهي 5، والمجهول الصلاحية 1."));
    EXPECT_EQ(kavlo::stock::expirySaleBlockedMessage(QStringLiteral("en"), {}), QString());
}

}  // namespace
