// The text rules of the documents: save names, WhatsApp links, directions, money, dates, serials.

#include "documents/core/document_text.h"
#include "documents/core/paid_stamp.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::documents;

// These tests pin the exact output of small functions that turn values into the words, names and
// links of a document. Most are tables of inputs and expected results, run through one function in
// a loop. No file is written and no clock is read: times are passed in as arguments, so the
// results are the same on every run.
TEST(DocumentText, SavedNamesKeepLettersDigitsAndArabicOnly) {
    struct Case {
        QString name, expected;
    };
    // A whole run of other characters becomes one underscore: "../../" shrinks to a single "_", so
    // a name can never add a folder to the path. Accented Latin letters count as others, hence
    // "Re_u". An empty name leaves two underscores in a row.
    const Case cases[] = {
        {QStringLiteral("SI-000012"), QStringLiteral("invoice_SI_000012_1700000000000.pdf")},
        {QStringLiteral("فاتورة 12"), QStringLiteral("invoice_فاتورة_12_1700000000000.pdf")},
        {QString(), QStringLiteral("invoice__1700000000000.pdf")},
        {QStringLiteral("Reçu"), QStringLiteral("invoice_Re_u_1700000000000.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("invoice__etc_passwd_1700000000000.pdf")},
        {QStringLiteral("a/b\\c  d"), QStringLiteral("invoice_a_b_c_d_1700000000000.pdf")},
    };
    for (const Case& c : cases) {
        const QString path = savedPdfPath(QStringLiteral("/docs"), c.name, 1700000000000);
        EXPECT_EQ(path, QStringLiteral("/docs/") + c.expected) << c.name.toStdString();
    }
}

TEST(DocumentText, WhatsAppLinksInTheirOrder) {
    const QString text = QStringLiteral("Reçu 12 & co");
    // The text is encoded as UTF-8 bytes, so "ç" takes two escapes, %C3%A7. An unescaped "&" would
    // end the text parameter and cut the message short.
    const QString encoded = QStringLiteral("Re%C3%A7u%2012%20%26%20co");
    struct Case {
        QString phone;
        QStringList expected;
    };
    // The app comes before the web, and within each the link with the phone before the one
    // without. Only digits and the plus sign are kept from the phone; when nothing is left, the
    // two links with a phone drop out, just as for an empty phone.
    const Case cases[] = {
        {QStringLiteral("+222 (36) 12-34-56"),
         {QStringLiteral("whatsapp://send?phone=+22236123456&text=") + encoded, QStringLiteral("whatsapp://send?text=") + encoded,
          QStringLiteral("https://wa.me/+22236123456?text=") + encoded, QStringLiteral("https://wa.me/?text=") + encoded}},
        {QString(), {QStringLiteral("whatsapp://send?text=") + encoded, QStringLiteral("https://wa.me/?text=") + encoded}},
        {QStringLiteral("no digits"), {QStringLiteral("whatsapp://send?text=") + encoded, QStringLiteral("https://wa.me/?text=") + encoded}},
    };
    for (const Case& c : cases) EXPECT_EQ(whatsAppCandidates(c.phone, text), c.expected) << c.phone.toStdString();
    // These marks stay unescaped, as in JavaScript's encodeURIComponent.
    EXPECT_EQ(uriComponent(QStringLiteral("a-_.!~*'()b")), QByteArray("a-_.!~*'()b"));
}

TEST(DocumentText, DirectionFollowsThePageOrTheArabicScript) {
    // On a right-to-left page even Latin text follows the page.
    EXPECT_EQ(textDirectionFor(QStringLiteral("Ali"), true), Qt::RightToLeft);
    EXPECT_EQ(textDirectionFor(QStringLiteral("علي"), false), Qt::RightToLeft);
    EXPECT_EQ(textDirectionFor(QStringLiteral("ﻻ"), false), Qt::RightToLeft);  // presentation forms
    EXPECT_EQ(textDirectionFor(QStringLiteral("Ali 12"), false), Qt::LeftToRight);
    // U+2066 and U+2069 are Unicode's left-to-right isolate and its end; they keep the number in
    // order inside Arabic text.
    EXPECT_EQ(keepLtr(QStringLiteral("SI-1")), QString(QChar(0x2066)) + QStringLiteral("SI-1") + QChar(0x2069));
}

TEST(DocumentText, MoneyDatesAndSerials) {
    EXPECT_EQ(moneyText(1250, QStringLiteral("MRU")), QStringLiteral("1250.00 MRU"));
    // Beyond the range of a 64-bit integer, so the amount cannot pass through one on its way to
    // text.
    EXPECT_EQ(moneyText(1e20, QStringLiteral("MRU")), QStringLiteral("100000000000000000000.00 MRU"));
    // Rounds to zero and must not keep its sign as "-0.00".
    EXPECT_EQ(moneyText(-0.001, QStringLiteral("MRU")), QStringLiteral("0.00 MRU"));
    // Without a currency no space trails the number.
    EXPECT_EQ(moneyText(-2.5, QString()), QStringLiteral("-2.50"));
    EXPECT_EQ(tableAmount(10), QStringLiteral("10.00"));
    EXPECT_EQ(shortNumber(3), QStringLiteral("3"));
    EXPECT_EQ(shortNumber(2.5), QStringLiteral("2.5"));
    const QDateTime now(QDate(2025, 1, 2), QTime(8, 30));
    EXPECT_EQ(documentTimeStamp(QStringLiteral("2024-03-07T09:05:11.000"), now), QStringLiteral("2024-03-07 09:05"));
    // An unreadable date falls back to the time passed in, whereas paymentDate below gives an
    // empty string.
    EXPECT_EQ(documentTimeStamp(QStringLiteral("not a date"), now), QStringLiteral("2025-01-02 08:30"));
    EXPECT_EQ(paymentDate(QStringLiteral("2024-03-07T09:05:11.000")), QStringLiteral("7/3/2024"));
    EXPECT_EQ(paymentDate(QStringLiteral("yesterday")), QString());
    EXPECT_EQ(serialText(12), QStringLiteral("0012"));
    // The fraction is cut off, not rounded; rounding would give 0013.
    EXPECT_EQ(serialText(12.9), QStringLiteral("0012"));
    EXPECT_EQ(serialText(12345), QStringLiteral("12345"));
}

TEST(PaidStamp, LinesFollowTheMode) {
    const QString paid = QStringLiteral("PAY\u00C9");
    const QString date = QStringLiteral("2024-03-07");
    struct Case {
        PayeStampMode mode;
        QString docNo, shop, date;
        QStringList lines;
    };
    // The order is shop, paid word, number, date, and the mode decides whether shop and number
    // appear. Both are dropped when blank, and the shop is trimmed. The date is dropped only when
    // empty: two spaces stay as a line.
    const Case cases[] = {
        {PayeStampMode::both, QStringLiteral("SI-000012"), QStringLiteral(" Nour "), date,
         {QStringLiteral("Nour"), paid, QStringLiteral("N\u00B0 SI-000012"), date}},
        {PayeStampMode::number, QStringLiteral("SI-000012"), QStringLiteral("Nour"), date, {paid, QStringLiteral("N\u00B0 SI-000012"), date}},
        {PayeStampMode::shop, QStringLiteral("SI-000012"), QStringLiteral("Nour"), date, {QStringLiteral("Nour"), paid, date}},
        {PayeStampMode::shop, QStringLiteral("SI-1"), QStringLiteral("  "), date, {paid, date}},
        {PayeStampMode::both, QStringLiteral(" "), QStringLiteral("Nour"), QString(), {QStringLiteral("Nour"), paid}},
        {PayeStampMode::both, QString(), QString(), QStringLiteral("  "), {paid, QStringLiteral("  ")}},
    };
    // stampLines takes the date before the number and the shop, unlike the order of the fields in
    // Case.
    for (const Case& c : cases) EXPECT_EQ(stampLines(c.mode, c.date, c.docNo, c.shop), c.lines) << c.lines.join(u'|').toStdString();
    EXPECT_EQ(kStampColor, QColor(QStringLiteral("#C62828")));
    EXPECT_DOUBLE_EQ(kStampAngle, -0.21);
}

}  // namespace
