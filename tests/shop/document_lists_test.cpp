// What the invoices list, the trash and the audit log show, from the shop's lists: the sales in
// list order without the trashed ones, fallback names counted within the shown list, the owner's
// modified line, the trash's tabs, and the audit log's entries, order, search and counts.

#include "shop/core/document_lists.h"
#include "../services/store_fixture.h"

#include <gtest/gtest.h>

using namespace kavlo::shop;
using kavlo_test::rowsOf;

namespace {

// Feeds shared sales and small product lists to the functions behind the document lists and
// compares the results. The list functions return positions in the original vector, not copies of
// records, so a result such as {0, 2, 3} is used to index kSales again. The order here is
// therefore part of the expectations: a is 0, the trashed t is 1, b is 2 and c is 3. The records
// differ in which names and times they have, which brings out the fallbacks.
const std::vector<Json> kSales = rowsOf(
    R"([{"id":"a","customerName":"Nour","items":[]},)"
    R"({"id":"t","status":"trashed","invoiceName":"Gone","deletedBy":"Sara","deletedAt":"2025-03-05T14:07:00","modifiedAt":"2025-03-01T09:00:00","items":[]},)"
    R"({"id":"b","customerName":"Atlas","status":"modified","items":[]},)"
    R"({"id":"c","customerName":"Atlas","lastEditedAt":"2025-03-04T08:30:00","items":[]}])");

TEST(DocumentListsTest, UnnamedInvoicesAreNumberedWithinTheListAsShown) {
    const std::vector<std::size_t> visible = visibleSales(kSales);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(visible, (std::vector<std::size_t>{0, 2, 3}));
    QStringList names;
    for (std::size_t p = 0; p < visible.size(); ++p)
        names << invoiceRowName(kSales[visible[p]], p, visible.size(), QStringLiteral("fr"));
    // The number is the list's length minus the row's position: with three rows, position 0 gives
    // 3 and position 2 gives 1. The Arabic label is expected although French is asked for.
    EXPECT_EQ(names, (QStringList{QStringLiteral("فاتورة #3"), QStringLiteral("فاتورة #2"), QStringLiteral("فاتورة #1")}));

    const std::vector<std::size_t> atlas = matchingRecords(kSales, visible, QStringLiteral("atlas"));
    EXPECT_EQ(atlas, (std::vector<std::size_t>{2, 3}));
    // The name depends on the list shown, not on the sale alone. The second of two matches is 2 -
    // 1 = 1, and Nour, number 3 in the full list, becomes 1 when it is the only match.
    EXPECT_EQ(invoiceRowName(kSales[atlas[1]], 1, atlas.size(), QStringLiteral("en")), QStringLiteral("فاتورة #1"));
    const std::vector<std::size_t> nour = matchingRecords(kSales, visible, QStringLiteral("nour"));
    ASSERT_EQ(nour.size(), 1u);
    EXPECT_EQ(invoiceRowName(kSales[nour[0]], 0, 1, QStringLiteral("en")), QStringLiteral("فاتورة #1"));
}

TEST(DocumentListsTest, TheModifiedLineNamesTheEditorOrADashAndTheTimeWhenItReads) {
    EXPECT_FALSE(modifiedLine(kSales[0], QStringLiteral("en")));
    // The status alone marks b as edited. It has no editor and no time, so the dash stands alone
    // and the time part is left out.
    EXPECT_EQ(*modifiedLine(kSales[2], QStringLiteral("en")), QStringLiteral("✏️ Edited by: —"));
    // Here lastEditedAt is enough to count as edited, without a modified status.
    EXPECT_EQ(*modifiedLine(kSales[3], QStringLiteral("en")), QStringLiteral("✏️ Edited by: — | 04/03/2025 - 08:30"));
    // The record is copied out of the temporary list, which is gone after this statement. Its time
    // cannot be parsed, so only the editor is shown.
    const Json withBy = rowsOf(R"([{"modifiedBy":"Sara","modifiedAt":"not a time"}])")[0];
    EXPECT_EQ(*modifiedLine(withBy, QStringLiteral("en")), QStringLiteral("✏️ Edited by: Sara"));
    // This sale has no date, so the day passed in is shown, without leading zeros.
    EXPECT_EQ(saleDayText(kSales[0], QDate(2025, 3, 5)), QStringLiteral("5/3/2025"));
}

TEST(DocumentListsTest, TheTrashListsFollowTheirOwnQueryButItsEmptinessDoesNot) {
    const std::vector<Json> products = rowsOf(R"([{"name":"Oil","status":"deleted"},{"name":"Rice"}])");
    TrashLists lists = trashLists(kSales, products, QString(), QString());
    EXPECT_EQ(lists.sales, std::vector<std::size_t>{1});
    EXPECT_EQ(lists.products, std::vector<std::size_t>{0});
    EXPECT_FALSE(lists.empty);
    // Both queries match nothing, yet `empty` stays false because the trash still holds records.
    // That keeps a search without results apart from a trash with nothing in it.
    lists = trashLists(kSales, products, QStringLiteral("zzz"), QStringLiteral("zzz"));
    EXPECT_TRUE(lists.sales.empty());
    EXPECT_TRUE(lists.products.empty());
    EXPECT_FALSE(lists.empty);
    EXPECT_TRUE(trashLists(rowsOf("[]"), rowsOf(R"([{"name":"Rice"}])"), {}, {}).empty);
    EXPECT_EQ(deletedLine(kSales[1], QStringLiteral("en")), QStringLiteral("🗑️ Deleted by: Sara | 05/03/2025 - 14:07"));
}

TEST(DocumentListsTest, TheAuditLogListsEachEventOnceNewestFirstAndCountsWhatTheSearchLeaves) {
    const std::vector<Json> products =
        rowsOf(R"([{"name":"Oil","status":"deleted","deletedBy":"Sara"},{"name":"Olive oil","status":"deleted","deletedAt":"2025-03-02T10:00:00"},{"name":"Rice"}])");
    const std::vector<AuditEntry> log = buildAuditLog(kSales, products);
    // One trashed sale, two edited sales and two deleted products make five. The trashed sale also
    // has a modifiedAt, but it must not appear a second time as an edit.
    ASSERT_EQ(log.size(), 5u);
    // Dated, newest first: the trashed sale (once, not as edited), the edit of c, the deleted olive
    // oil; then the undated.
    EXPECT_EQ(log[0].kind, AuditKind::deletedInvoice);
    EXPECT_EQ(log[0].title, QStringLiteral("Gone"));
    EXPECT_EQ(log[1].kind, AuditKind::modified);
    // Sale c has no invoice name or serial, so its title is a bare "#"; its customer's name does
    // not stand in.
    EXPECT_EQ(log[1].title, QStringLiteral("#"));
    EXPECT_EQ(log[1].actor, QStringLiteral("—"));
    EXPECT_EQ(log[2].title, QStringLiteral("Olive oil"));
    // The entries without a time are b's edit and the deleted "Oil". Only their place after the
    // dated ones is checked, not their order between themselves.
    EXPECT_FALSE(log[3].time);
    EXPECT_FALSE(log[4].time);

    const AuditView oil = auditView(log, QStringLiteral("oil"), QStringLiteral("en"));
    // The counts follow the search: "Oil" and "Olive oil" match, and both are deleted items, so
    // the other kinds drop to 0.
    EXPECT_EQ(oil.all, 2);
    EXPECT_EQ(oil.deletedItem, 2);
    EXPECT_EQ(oil.modified, 0);
    EXPECT_EQ(oil.deletedInvoice, 0);
    const AuditView bySara = auditView(log, QStringLiteral("sara"), QStringLiteral("en"));
    EXPECT_EQ(bySara.all, 2);  // the actor is searched too
    EXPECT_EQ(auditView(log, QString(), QStringLiteral("en")).all, 5);
}

}  // namespace
