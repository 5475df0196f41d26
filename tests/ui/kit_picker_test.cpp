#include "await.h"
#include "kit_support.h"
#include "widgets/compact_options.h"
#include "widgets/kavlo_date_picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using kit_test::KitTest;
using namespace std::chrono_literals;

TEST(KavloPickerRules, ClampTitlesAndRanges) {
    const QDate first(2024, 1, 10), last(2024, 12, 31);
    struct Case {
        QDate initial, first, last, expected;
    };
    const Case cases[] = {
        {QDate(2023, 5, 1), first, last, first},
        {QDate(2025, 5, 1), first, last, last},
        {QDate(2024, 6, 15), first, last, QDate(2024, 6, 15)},
        {QDate(2024, 6, 15), last, first, first},  // first after last: the last day wins
    };
    for (const Case& c : cases) EXPECT_EQ(kavloClampDay(c.initial, c.first, c.last), c.expected);
    EXPECT_EQ(kavloOrderedRange(QDate(2024, 5, 9), QDate(2024, 5, 1)), (KavloDateRange{QDate(2024, 5, 1), QDate(2024, 5, 9)}));
    EXPECT_EQ(kavloDayOf(QDateTime(QDate(2024, 3, 5), QTime(17, 45, 12))), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));

    struct Title {
        const char* lang;
        const char* key;
        const char* text;
    };
    const Title titles[] = {
        {"ar", "date", "تحديد التاريخ"}, {"en", "time", "Select time"}, {"fr", "time", "Choisir l\u2019heure"},
        {"fr", "range", "Définir la période"}, {"de", "date", "Select date"}, {"ar", "range", "تحديد الفترة"},
    };
    for (const Title& t : titles) EXPECT_EQ(kavloPickerTitle(QLatin1String(t.lang), QLatin1String(t.key)), QString::fromUtf8(t.text));
}

TEST(KavloPickerRules, ArabicWheelsKeepWesternDigits) {
    const QStringList months = kavloWheelMonthNames(QStringLiteral("ar"));
    ASSERT_EQ(months.size(), 12);
    EXPECT_TRUE(months[0].contains(QChar(0x064A)) || months[0].contains(QChar(0x0646)));  // Arabic letters
    EXPECT_EQ(kavloCompactDate(QStringLiteral("ar"), QDate(2024, 3, 5)), QStringLiteral("5/3/2024"));
    EXPECT_EQ(kavloCompactDate(QStringLiteral("fr"), QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
    EXPECT_EQ(kavloCompactDate(QStringLiteral("en"), QDate(2024, 3, 5)), QStringLiteral("3/5/2024"));
    KavloDateWheel wheel(QDate(2020, 1, 1), QDate(2030, 12, 31), QDate(2024, 3, 5), QStringLiteral("ar"));
    for (const QString& s : wheel.dayWheel()->items() + wheel.yearWheel()->items())
        for (QChar ch : s) EXPECT_TRUE(ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) << s.toStdString();
    KavloTimeWheel time(QTime(9, 0), true, QStringLiteral("ar"));
    EXPECT_EQ(time.minuteWheel()->items().value(5), QStringLiteral("05"));
}

TEST(KavloPickerRules, CompactOptionRules) {
    // Width: 180 for short labels, at most 300, never wider than the overlay less 32.
    EXPECT_EQ(compactMenuWidth({QStringLiteral("A"), QStringLiteral("B")}, 1000), 180);
    EXPECT_EQ(compactMenuWidth({QString(200, QLatin1Char('W'))}, 1000), 300);
    EXPECT_EQ(compactMenuWidth({QString(200, QLatin1Char('W'))}, 250), 218);
    const int medium = compactMenuWidth({QStringLiteral("Mauritanian ouguiya")}, 1000);
    EXPECT_GT(medium, 180);
    EXPECT_LT(medium, 300);

    const CompactOptionView mru{QStringLiteral("Mauritania"), QStringLiteral("MRU +222"), {}, {}, {}, QStringLiteral("MR"), false};
    struct Case {
        const char* query;
        bool match;
    };
    const Case cases[] = {{"", true}, {"mru", true}, {"  mru  ", true}, {"tania mru", true}, {"mru+222", false}, {"mr", true}, {"xyz", false}};
    for (const Case& c : cases) EXPECT_EQ(compactOptionMatches(mru, QLatin1String(c.query)), c.match) << c.query;
    EXPECT_EQ(compactDialogMaxHeight(1080, 0), 400);
    EXPECT_EQ(compactDialogMaxHeight(300, 0), 204);
    EXPECT_EQ(compactDialogMaxHeight(200, 0), 160);
}

class KavloPickerTest : public KitTest {
protected:
    // Runs `act` once the page has fully entered (a slow build, e.g. with a sanitizer, takes longer
    // than the entrance's own length).
    void whenOpen(std::function<void(KavloModalHost*)> act) { kavlo_test::whenPageEntered(window.get(), std::move(act)); }
    void press(KavloModalHost* host, const char* name) {
        auto* b = host->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(KavloPickerTest, DatePickerClampsAndCancels) {
    whenOpen([&](KavloModalHost* host) { press(host, "pickerOk"); });
    const auto early = kavlo_test::await(showKavloDatePicker(window.get(), QDate(2024, 1, 10), QDate(2020, 1, 1), QDate(2024, 12, 31)));
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(*early, std::optional<QDate>(QDate(2024, 1, 10)));

    whenOpen([&](KavloModalHost* host) {
        auto* month = host->findChild<KavloWheel*>(QStringLiteral("monthWheel"));
        ASSERT_NE(month, nullptr);
        month->setFocus();
        QTest::keyClick(month, Qt::Key_Down);  // one month on
        press(host, "pickerOk");
    });
    const auto turned = kavlo_test::await(showKavloDatePicker(window.get(), QDateTime(QDate(2024, 1, 1), QTime(8, 30)),
                                                              QDateTime(QDate(2024, 5, 31), QTime(23, 10)),
                                                              QDateTime(QDate(2024, 12, 31), QTime(12, 0))));
    ASSERT_TRUE(turned.has_value() && turned->has_value());
    EXPECT_EQ(**turned, QDateTime(QDate(2024, 6, 30), QTime(0, 0)));  // 31 June does not exist

    whenOpen([&](KavloModalHost* host) { press(host, "pickerCancel"); });
    const auto cancelled = kavlo_test::await(showKavloDatePicker(window.get(), QDate(2024, 1, 1), QDate(2024, 2, 1), QDate(2024, 3, 1)));
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->has_value());

    whenOpen([&](KavloModalHost* host) { QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(3, 3)); });
    const auto outside = kavlo_test::await(showKavloDatePicker(window.get(), QDate(2024, 1, 1), QDate(2024, 2, 1), QDate(2024, 3, 1)));
    ASSERT_TRUE(outside.has_value());
    EXPECT_FALSE(outside->has_value());
}

TEST_F(KavloPickerTest, TimePickerStartsAtNine) {
    kit_test::useSettings(QStringLiteral("de"));
    whenOpen([&](KavloModalHost* host) {
        auto* title = host->findChild<QLabel*>(QStringLiteral("pickerTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Select time"));
        press(host, "pickerOk");
    });
    const auto time = kavlo_test::await(showKavloTimePicker(window.get()));
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(*time, std::optional<QTime>(QTime(9, 0)));
}

TEST_F(KavloPickerTest, RangePickerSwitchesSidesAndSwaps) {
    whenOpen([&](KavloModalHost* host) {
        auto* sw = host->findChild<KavloRangeSwitch*>(QStringLiteral("rangeSwitch"));
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->text(0), QStringLiteral("From\n3/10/2024"));
        // Switching sides moves the wheel to the other date without changing either.
        QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(sw->width() * 3 / 4, sw->height() / 2));
        QApplication::processEvents();
        auto wheels = host->findChildren<KavloDateWheel*>(QStringLiteral("rangeWheel"));
        KavloDateWheel* wheel = nullptr;
        for (auto* w : wheels)
            if (!w->property("dying").toBool() && w->date() == QDate(2024, 3, 20)) wheel = w;
        ASSERT_NE(wheel, nullptr);
        EXPECT_EQ(sw->text(1), QStringLiteral("To\n3/20/2024"));
        // The end goes before the start.
        wheel->setDate(QDate(2024, 3, 1));
        wheel->monthWheel()->setCurrentIndex(0, true);  // January
        EXPECT_EQ(sw->text(1), QStringLiteral("To\n1/1/2024"));
        EXPECT_EQ(sw->text(0), QStringLiteral("From\n3/10/2024"));
        press(host, "pickerOk");
    });
    const auto range = kavlo_test::await(showKavloDateRangePicker(window.get(), QDate(2024, 1, 1), QDate(2024, 12, 31), QDate(2024, 3, 10),
                                                                  QDate(2024, 3, 20), QStringLiteral("From"), QStringLiteral("To")));
    ASSERT_TRUE(range.has_value() && range->has_value());
    EXPECT_EQ(**range, (KavloDateRange{QDate(2024, 1, 1), QDate(2024, 3, 10)}));
}

TEST_F(KavloPickerTest, CompactOptionsMenuAndDialog) {
    auto* anchor = new QPushButton(QStringLiteral("Currency"), window.get());
    anchor->setGeometry(100, 100, 120, 30);
    anchor->show();
    QVector<CompactOption<QString>> options = {{QStringLiteral("USD"), QStringLiteral("Dollar"), QStringLiteral("US"), {}, {}, {}},
                                              {QStringLiteral("MRU"), QStringLiteral("Ouguiya"), QStringLiteral("Mauritania"), {}, {}, {}},
                                              {QStringLiteral("EUR"), QStringLiteral("Euro"), {}, {}, {}, {}}};
    // Popup menu: 180 wide at the anchor; clicking the second row picks it.
    whenOpen([&](KavloModalHost* host) {
        EXPECT_EQ(host->kind(), KavloModalHost::Kind::popup);
        const QRect menu = host->content()->geometry();
        EXPECT_EQ(menu.width(), 180);
        EXPECT_EQ(menu.left(), 100);
        QWidget* list = host->content()->findChild<QWidget*>(QStringLiteral("compactList"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->height(), 3 * 46);
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(40, 46 + 20));
    });
    const auto picked = kavlo_test::await(showCompactOptions<QString>(anchor, options, QStringLiteral("USD")));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, std::optional<QString>(QStringLiteral("MRU")));

    // Searchable dialog: a query with no match shows the empty label; Escape gives nothing.
    whenOpen([&](KavloModalHost* host) {
        EXPECT_EQ(host->kind(), KavloModalHost::Kind::alert);
        auto* search = host->findChild<QLineEdit*>(QStringLiteral("compactSearch"));
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search, QStringLiteral("zzz"));
        auto* empty = host->findChild<QLabel*>(QStringLiteral("compactEmpty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->isVisibleTo(host));
        EXPECT_EQ(empty->text(), QStringLiteral("Nothing"));
        QTest::keyClick(search, Qt::Key_Escape);
    });
    CompactOptionsArgs args;
    args.searchable = true;
    args.searchLabel = QStringLiteral("Search");
    args.emptyLabel = QStringLiteral("Nothing");
    const auto none = kavlo_test::await(showCompactOptions<QString>(anchor, options, QStringLiteral("USD"), args));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}
