/*
 * Checks the lookup that finds a record by its document number, at three levels: the view on its
 * own, the result card, and the whole dialog opened in a window. Records come from in-memory lists
 * through a loader function, and a typed number or a direct call to run() starts an asynchronous
 * search over them. The tests therefore run the event loop until the view is no longer busy before
 * they read a result. Two lookups that overlap and a view closed during a search are covered as
 * well.
 */
#include "platform/clipboard.h"
#include "platform/doubles/platform_doubles.h"
#include "ui/fonts.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"
#include "widgets/doc_lookup_dialog.h"
#include "widgets/doc_no_chip.h"
#include "widgets/record_search_bar.h"

#include "await.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace {

// Lists by key (any database); a missing key reads as an empty list.
struct Lists {
    std::map<QString, std::vector<Json>> byKey;
    void put(const char* key, const char* json) {
        const Json array = Json::parse(json);
        byKey[QString::fromLatin1(key)] = std::vector<Json>(array.begin(), array.end());
    }
    // The loader keeps a pointer to this object and reads byKey at each call, so the object must
    // outlive the views using it. The optional it returns always holds a list, so these tests do
    // not cover a failed read.
    DocLocator::ListLoader loader() {
        return [this](kavlo::books::StorageKey list) -> std::optional<std::vector<Json>> {
            const auto it = byKey.find(list.name());
            return it == byKey.end() ? std::vector<Json>{} : it->second;
        };
    }
};

// Sets *closed once the dialog has ended, which lets a plain test watch a coroutine. A QCoro task
// starts at once and keeps going when the returned task is dropped. language sits in the
// coroutine's own frame and so lives until the end; the window, clipboard and flag must be kept
// alive by the caller.
QCoro::Task<> openLookup(QWidget* window, Clipboard& clipboard, DocLocator::ListLoader load, bool* closed) {
    const QString language = QStringLiteral("en");
    co_await showDocLookup(window, language, clipboard, std::move(load));
    *closed = true;
}

class DocLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool fonts = false;
        if (!fonts) loadKavloFonts();
        fonts = true;
        setKavloUiSettings({QStringLiteral("en"), false});
        // The first sale has blanks around its name, the second lacks a name and a date, and the
        // third has a counter longer than six digits. The tests below rely on each of these.
        lists.put("kavlo_sales",
                  R"([{"docNo":"SI-000012","customerName":"  Aicha ","total":1500.0,"date":"2024-03-05T10:00:00.000"},
                      {"docNo":"SI-000013","total":99.5},
                      {"docNo":"SI-1234567","name":"Big"}])");
        lists.put("kavlo_customers", R"([{"docNo":"C-000004","name":"Omar","status":"deleted","createdAt":"2023-11-02"}])");
        // Deep in the table: a lookup for it takes longer than one for the sales list.
        lists.put("private_deals", R"([{"docNo":"SI-000001","title":"Late"}])");
    }
    void TearDown() override { setKavloUiSettings({QStringLiteral("en"), false}); }

    // Waits until no lookup runs.
    static bool settled(DocLookupView& view) {
        // Relies on the view being busy as soon as a lookup has been asked for; otherwise this
        // could return before the search had begun.
        return QTest::qWaitFor([&view] { return !view.state().busy; }, 5000);
    }

    Lists lists;
    MemoryClipboard clipboard;
};

TEST_F(DocLookupTest, ViewFollowsTheTypedText) {
    DocLookupView view(QStringLiteral("en"), clipboard, lists.loader());
    view.show();
    using Shown = DocLookupView::Shown;
    EXPECT_EQ(view.shown(), Shown::prefixes);
    EXPECT_EQ(view.shownPrefixTags(), (QStringList{"SI-", "PI-", "QT-", "C-", "S-", "P-", "EXP-"}));

    struct Case {
        const char* typed;
        Shown shown;
        const char* number;  // of the card, when one shows
    };
    // The cases run in order on one view, so they also check that the previous result is gone:
    // ZZ-12 must remove the card that si 12 brought up.
    const Case cases[] = {
        {"si 12", Shown::hit, "SI-000012"},
        {"ZZ-12", Shown::prefixes, nullptr},       // right shape, no such series
        {"ia7", Shown::notFound, nullptr},         // stock moves are not searched
        {"SI-1234567", Shown::hit, "SI-1234567"},  // long counters stay whole
        {"c4", Shown::hit, "C-000004"},            // a deleted record is shown like any other
        {"", Shown::prefixes, nullptr},
    };
    for (const auto& c : cases) {
        QLineEdit* field = view.searchBar()->field();
        field->selectAll();
        if (*c.typed) {
            // Each key changes the text: si 12 passes through si 1, a number with a record of its
            // own, before the final text decides the result.
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
        } else {
            // Typing an empty string sends no key, so the selected text is removed with Delete.
            QTest::keyClick(field, Qt::Key_Delete);
        }
        ASSERT_TRUE(settled(view));
        EXPECT_EQ(view.shown(), c.shown) << c.typed;
        if (c.number) {
            ASSERT_NE(view.resultCard(), nullptr) << c.typed;
            EXPECT_EQ(view.resultCard()->chip()->docNo(), QString::fromLatin1(c.number));
        } else {
            EXPECT_EQ(view.resultCard(), nullptr) << c.typed;
        }
    }
    view.searchBar()->field()->setText(QStringLiteral("ia7"));
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view.notFoundText(), QStringLiteral("No record with this number"));
}

TEST_F(DocLookupTest, ResultCardShowsNumberSectionLabelDateAndAmount) {
    DocLookupView view(QStringLiteral("en"), clipboard, lists.loader());
    view.run(QStringLiteral("SI12"));
    ASSERT_TRUE(settled(view));
    DocResultCard* card = view.resultCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->sectionText(), QStringLiteral("Merchant"));
    EXPECT_EQ(card->labelText(), QStringLiteral("Aicha"));
    EXPECT_EQ(card->shownDate(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(card->shownAmount(), QStringLiteral("1500.00"));
    EXPECT_FALSE(card->chip()->isEmptyChip());

    // An amount but no date and no label field: no date line, the number as the label.
    view.run(QStringLiteral("SI-13"));
    ASSERT_TRUE(settled(view));
    card = view.resultCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->labelText(), QStringLiteral("SI-000013"));
    EXPECT_FALSE(card->shownDate());
    EXPECT_EQ(card->shownAmount(), QStringLiteral("99.50"));

    // Found in the institution's lists.
    view.run(QStringLiteral("SI-1"));
    ASSERT_TRUE(settled(view));
    ASSERT_NE(view.resultCard(), nullptr);
    EXPECT_EQ(view.resultCard()->sectionText(), QStringLiteral("Institution"));
    EXPECT_FALSE(view.resultCard()->shownAmount());
}

TEST(DocResultCardDate, YearMonthDayOfWhatParses) {
    struct Case {
        const char* stored;
        std::optional<QString> shown;
    };
    // The day is not moved to local time: 23:30 UTC on 5 March is already 02:30 on 6 March at
    // UTC+3, yet the 5th is shown. Text that does not parse gives no date.
    const Case cases[] = {
        {"2024-03-05", QStringLiteral("2024-03-05")},
        {"2024-03-05T23:59:59.999", QStringLiteral("2024-03-05")},
        {"2024-03-05T23:30:00.000Z", QStringLiteral("2024-03-05")},  // the UTC day, as written
        {"5 March", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DocResultCard::dateText(QString::fromLatin1(c.stored)), c.shown) << c.stored;
}

TEST_F(DocLookupTest, OnlyTheNewestLookupChangesTheView) {
    DocLookupView view(QStringLiteral("en"), clipboard, lists.loader());
    // SI-000001 lies in the last list, SI-000012 in the first: the older lookup ends last.
    view.run(QStringLiteral("SI-1"));
    view.run(QStringLiteral("SI-12"));
    EXPECT_TRUE(view.state().busy);
    EXPECT_EQ(view.shown(), DocLookupView::Shown::busy);
    // The wait gives the older lookup time to end as well. settled() alone could return once the
    // newer one is done, before a late SI-000001 had a chance to replace it.
    kavlo_test::processEventsFor(300ms);
    ASSERT_TRUE(settled(view));
    ASSERT_NE(view.resultCard(), nullptr);
    EXPECT_EQ(view.resultCard()->chip()->docNo(), QStringLiteral("SI-000012"));
    EXPECT_EQ(view.state().counter(), 2);
}

TEST_F(DocLookupTest, AClosedViewReadsNoMoreLists) {
    bool closed = false;
    int readsAfterClose = 0;
    DocLocator::ListLoader inner = lists.loader();
    // Counts the reads made once the view is gone. Those made while run() starts the search come
    // before closed is set and are left out.
    DocLocator::ListLoader counting = [&](kavlo::books::StorageKey list) {
        if (closed) ++readsAfterClose;
        return inner(list);
    };
    auto view = std::make_unique<DocLookupView>(QStringLiteral("en"), clipboard, counting);
    view->run(QStringLiteral("SI-1"));  // lies in the last list: the search walks every list
    view.reset();
    closed = true;
    // Gives a search that outlived its view time to resume and read another list, which would
    // raise the count.
    kavlo_test::processEventsFor(300ms);
    EXPECT_EQ(readsAfterClose, 0);
}

TEST_F(DocLookupTest, DialogOpensFocusedAndClosesByButtonOrOutsideClick) {
    QWidget window;
    window.resize(900, 640);
    window.show();
    QApplication::setActiveWindow(&window);

    // Both rounds share the window, so the first host must be gone before the second round looks
    // for one.
    for (const bool byButton : {true, false}) {
        bool closed = false;
        openLookup(&window, clipboard, lists.loader(), &closed);
        KavloModalHost* host = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (host = window.findChild<KavloModalHost*>()) && host->progress() >= 1.0; }, 5000));
        auto* view = host->findChild<DocLookupView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->searchBar()->field()->hasFocus(); }, 3000));
        QTest::keyClicks(view->searchBar()->field(), QStringLiteral("si12"));
        // Closing while a lookup may still run drops it.
        if (byButton) {
            auto* close = host->findChild<QWidget*>(QStringLiteral("docLookupClose"));
            ASSERT_NE(close, nullptr);
            QTest::mouseClick(close, Qt::LeftButton);
        } else {
            QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
        }
        // closed belongs to this round and the coroutine writes through its address, so the round
        // must not end before the flag is set.
        ASSERT_TRUE(QTest::qWaitFor([&closed] { return closed; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&window] { return window.findChild<KavloModalHost*>() == nullptr; }, 3000));
    }
}

TEST_F(DocLookupTest, ArabicDialogIsRightToLeftWithALeftToRightNumber) {
    setKavloUiSettings({QStringLiteral("ar"), false});
    DocLookupView view(QStringLiteral("ar"), clipboard, lists.loader());
    view.resize(380, 300);
    view.show();
    view.run(QStringLiteral("SI-12"));
    ASSERT_TRUE(settled(view));
    ASSERT_NE(view.resultCard(), nullptr);
    EXPECT_EQ(view.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(view.resultCard()->sectionText(), QStringLiteral("تاجر"));
    DocNoChip* chip = view.resultCard()->chip();
    EXPECT_EQ(chip->layoutDirection(), Qt::LeftToRight);
    // The chip's position is read only after it is visible, when the layout has placed it.
    ASSERT_TRUE(QTest::qWaitFor([chip] { return chip->isVisible(); }, 3000));
    // The chip sits at the start, the right side in Arabic.
    EXPECT_GT(chip->mapTo(view.resultCard(), QPoint(chip->width(), 0)).x(), view.resultCard()->width() / 2);
    EXPECT_EQ(view.searchBar()->field()->placeholderText(), QStringLiteral("SI-000125"));
}

}  // namespace
