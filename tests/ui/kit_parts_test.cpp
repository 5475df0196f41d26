// The kit's parts that screens are built from: the confirm question's variants, the code entry
// and its countdown, the error state's retry, the spinner, the badge, the section header, the
// table over a long model and the declarative layout.

#include "await.h"
#include "kit_support.h"
#include "platform/doubles/fake_clock.h"
#include "ui/error_view.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_otp.h"
#include "ui/kavlo_section_header.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_table.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using kit_test::KitTest;
using namespace std::chrono_literals;

// ----- the confirm question -----

class KavloConfirmTest : public KitTest {
protected:
    // Runs `act` on the question once it has entered, then awaits its answer.
    std::optional<std::optional<bool>> ask(const KavloConfirm& question, std::function<void(KavloModalHost*, KavloDialog*)> act) {
        // The timer is armed before the question opens, so its callback runs while ask() is
        // waiting in await() below. The ASSERTs inside leave only this lambda: if no host or
        // dialog is found, act never runs and nobody answers the question.
        QTimer::singleShot(300, window.get(), [this, act] {
            KavloModalHost* host = openHost();
            ASSERT_NE(host, nullptr);
            auto* dialog = qobject_cast<KavloDialog*>(host->content());
            ASSERT_NE(dialog, nullptr);
            act(host, dialog);
        });
        // The result has two layers. The outer optional comes from the wait, so callers check
        // has_value() before they dereference it. The inner one is the answer: true for the
        // confirm button, false for Cancel, nullopt when the question was closed without choosing.
        auto asked = showKavloConfirm(window.get(), question);
        return kavlo_test::await(std::move(asked));
    }
    static KavloConfirm question() {
        return KavloConfirm(QStringLiteral("Delete?"), QStringLiteral("It cannot be undone."), QStringLiteral("Delete"),
                            QStringLiteral("Cancel"));
    }
};

TEST_F(KavloConfirmTest, EscapeAnswersNothing) {
    // The key goes to the host, not to the dialog inside it. The answer has to arrive with an
    // empty inner optional, which is different from the false that Cancel gives.
    const auto answer = ask(question(), [](KavloModalHost* host, KavloDialog*) { QTest::keyClick(host, Qt::Key_Escape); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(KavloConfirmTest, AClickOutsideClosesOnlyADismissibleQuestion) {
    struct Case {
        bool dismissible;
        std::optional<bool> expected;  // the answer after a click outside, then Cancel if still open
    };
    // With dismissible true, the click at (5, 5) starts the closing, so Cancel is not pressed and
    // the answer stays nullopt. With false, the host is not closing after the click, so Cancel is
    // pressed and the answer is false. That second click also keeps the wait from hanging on a
    // question that rightly stayed open.
    for (const Case c : {Case{true, std::nullopt}, Case{false, false}}) {
        KavloConfirm q = question();
        q.dismissible = c.dismissible;
        const auto answer = ask(q, [](KavloModalHost* host, KavloDialog* dialog) {
            QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
            if (!host->closing()) QTest::mouseClick(dialog->findChild<KavloButton*>(QStringLiteral("confirmCancel")), Qt::LeftButton);
        });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.expected) << "dismissible " << c.dismissible;
    }
}

TEST_F(KavloConfirmTest, ADangerousQuestionHasARedConfirmAndItsTextsAndName) {
    for (const bool danger : {false, true}) {
        KavloConfirm q = question();
        q.danger = danger;
        q.objectName = QStringLiteral("deleteThing");
        KavloTone tone = KavloTone::neutral;
        QStringList texts;
        QString name;
        // Name, texts and tone are copied out while the dialog is still up. The checks after ask()
        // use these copies, because the dialog has been answered by then and its pointers must not
        // be used any more.
        const auto answer = ask(q, [&](KavloModalHost*, KavloDialog* dialog) {
            name = dialog->objectName();
            for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
            auto* ok = dialog->findChild<KavloButton*>(QStringLiteral("confirmOk"));
            tone = ok->tone();
            EXPECT_EQ(ok->label(), QStringLiteral("Delete"));
            EXPECT_EQ(dialog->findChild<KavloButton*>(QStringLiteral("confirmCancel"))->label(), QStringLiteral("Cancel"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, std::optional<bool>(true));
        EXPECT_EQ(tone, danger ? KavloTone::danger : KavloTone::primary);
        EXPECT_EQ(name, QStringLiteral("deleteThing"));
        EXPECT_TRUE(texts.contains(QStringLiteral("Delete?")));
        EXPECT_TRUE(texts.contains(QStringLiteral("It cannot be undone.")));
    }
}

// ----- the code entry and its countdown -----

TEST(KavloCountdownTest, CountsDownByBeatsAndEndsAtZero) {
    FakeClock clock;
    KavloCountdown countdown(clock, 60);
    QSignalSpy changes(&countdown, &KavloCountdown::changed);
    EXPECT_EQ(countdown.secondsLeft(), 0);
    countdown.start();
    EXPECT_EQ(countdown.secondsLeft(), 60);
    EXPECT_TRUE(countdown.running());
    // The fake clock is never advanced here, so each tick takes off one second by itself: 59 ticks
    // bring 60 down to 1.
    for (int i = 0; i < 59; ++i) countdown.tick();
    EXPECT_EQ(countdown.secondsLeft(), 1);
    countdown.tick();
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_FALSE(countdown.running()) << "the last beat stops it";
    countdown.tick();
    EXPECT_EQ(countdown.secondsLeft(), 0);
    // The spy was attached before start(), so it sees 1 change for the start and 60 for the beats.
    // The extra tick at zero must add none, otherwise the count would be 62.
    EXPECT_EQ(changes.count(), 61) << "the start and each of the 60 beats, none after the end";
}

TEST(KavloCountdownTest, ABeatAfterAStallCatchesUpWithTheClock) {
    struct Case {
        qint64 advancedMs;
        int left;
    };
    // The expected values fit the smaller of two numbers: one less than before, and the clock's
    // remaining time rounded up to a whole second. With no time passed, one beat gives 59. After
    // 44,500 ms, 15.5 s remain and show as 16; after 59,999 ms, the last millisecond still shows
    // as 1. An hour's stall stops at 0 and does not go negative.
    const Case cases[] = {{0, 59}, {45'000, 15}, {44'500, 16}, {59'999, 1}, {60'000, 0}, {3'600'000, 0}};
    for (const Case& c : cases) {
        FakeClock clock;
        KavloCountdown countdown(clock, 60);
        countdown.start();
        clock.advanceMs(c.advancedMs);
        countdown.tick();
        EXPECT_EQ(countdown.secondsLeft(), c.left) << c.advancedMs;
        EXPECT_EQ(countdown.running(), c.left > 0) << c.advancedMs;
    }
}

TEST(KavloCountdownTest, StopEndsAtOnceAndStartBeginsAgain) {
    FakeClock clock;
    KavloCountdown countdown(clock, 60);
    countdown.start();
    // Half the time is used up before stop(), so that the second start() shows where it counts
    // from. Had the first start's end time been kept, the next tick could leave 30 at most;
    // counting anew from the clock's present time gives 59.
    clock.advanceMs(30'000);
    countdown.tick();
    countdown.stop();
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_FALSE(countdown.running());
    countdown.start();
    EXPECT_EQ(countdown.secondsLeft(), 60) << "a new start counts from the full time at the clock's now";
    countdown.tick();
    EXPECT_EQ(countdown.secondsLeft(), 59);
}

class KavloCodeEntryTest : public KitTest {};

TEST_F(KavloCodeEntryTest, BoxesMoveTheFocusAndCompleteWhenFull) {
    auto* entry = new KavloCodeEntry(KavloCodeEntry::Style::boxes, QString(), 6, window.get());
    entry->show();
    QSignalSpy completed(entry, &KavloCodeEntry::completed);
    const auto& boxes = entry->boxes();
    ASSERT_EQ(boxes.size(), 6);
    // Keys go where the focus is, as when typing.
    const auto type = [](const QString& keys) {
        // The focus widget is looked up again for each key, so a digit that moves the focus sends
        // the next key to the following box. toLatin1() limits this helper to Latin-1 characters.
        for (const QChar key : keys) QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
    };
    boxes[0]->setFocus();
    type(QStringLiteral("12"));
    EXPECT_EQ(boxes[1]->text(), QStringLiteral("2")) << "the focus moved on after a digit";
    EXPECT_TRUE(boxes[2]->hasFocus());
    type(QStringLiteral("x"));
    EXPECT_EQ(boxes[2]->text(), QString()) << "only digits";
    // The focus is put back on the second box, which holds "2". Backspace there has to land on the
    // first box, whose "1" must survive for the code checked below.
    boxes[1]->setFocus();
    QTest::keyClick(boxes[1], Qt::Key_Backspace);
    EXPECT_TRUE(boxes[0]->hasFocus()) << "erasing goes back";
    boxes[1]->setFocus();
    // Five digits typed from the second box fill boxes 1 to 5, and with the "1" kept in box 0 the
    // code reads 156789. The spy has been listening since before the first key, so a count of 1
    // also proves that the partly filled states announced nothing.
    type(QStringLiteral("56789"));
    EXPECT_EQ(entry->code(), QStringLiteral("156789"));
    EXPECT_EQ(completed.count(), 1);
    entry->clear();
    EXPECT_EQ(entry->code(), QString());
}

TEST_F(KavloCodeEntryTest, TheFieldTakesDigitsOnlyAndSubmitsOnEnter) {
    auto* entry = new KavloCodeEntry(KavloCodeEntry::Style::field, QStringLiteral("Code"), 6, window.get());
    entry->show();
    QSignalSpy edited(entry, &KavloCodeEntry::edited);
    QSignalSpy submitted(entry, &KavloCodeEntry::submitted);
    ASSERT_NE(entry->field(), nullptr);
    EXPECT_TRUE(entry->boxes().isEmpty());
    // Ten keys are sent: the "a" is refused, 1 to 6 fill the field, and 7 to 9 find no room.
    // Filling the field must not submit it; that waits for Return.
    QTest::keyClicks(entry->field()->lineEdit(), QStringLiteral("12a3456789"));
    EXPECT_EQ(entry->code(), QStringLiteral("123456")) << "letters refused, six at most";
    EXPECT_GT(edited.count(), 0);
    EXPECT_EQ(submitted.count(), 0);
    QTest::keyClick(entry->field()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
}

// ----- error state, spinner, badge, section header -----

class KavloStatesTest : public KitTest {};

TEST_F(KavloStatesTest, TheErrorStateOffersItsRetryOnlyWhenGivenOne) {
    auto* error = new ErrorView(QStringLiteral("Could not load"), window.get());
    error->show();
    EXPECT_EQ(error->retryButton(), nullptr);
    int retries = 0;
    // The button exists only between a setRetry() with a callback and one with an empty label and
    // null callback, so retryButton() has to be fetched again after such a change. Two clicks show
    // that the button still works after its first use.
    error->setRetry(QStringLiteral("Retry"), [&] { ++retries; });
    ASSERT_NE(error->retryButton(), nullptr);
    EXPECT_EQ(error->retryButton()->label(), QStringLiteral("Retry"));
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 2);
    error->setMessage(QStringLiteral("Still failing"));
    EXPECT_EQ(error->message(), QStringLiteral("Still failing"));
    EXPECT_NE(error->findChild<QLabel*>()->text().indexOf(QStringLiteral("Still failing")), -1);
    error->setRetry(QString(), nullptr);
    EXPECT_EQ(error->retryButton(), nullptr);
}

TEST_F(KavloStatesTest, TheSpinnerTurnsOnlyWhileShown) {
    auto* spinner = new KavloSpinner(30, 3.5, Qt::blue, window.get());
    EXPECT_FALSE(spinner->turning());
    spinner->show();
    EXPECT_TRUE(spinner->turning());
    const qreal before = spinner->phase();
    // The wait lets the event loop run so the animation can advance; without it the phase would be
    // compared with itself at the same moment.
    QTest::qWait(120);
    EXPECT_NE(spinner->phase(), before);
    spinner->hide();
    EXPECT_FALSE(spinner->turning());
}

TEST_F(KavloStatesTest, TheBadgeTintsItsSquareWithTheIconsColour) {
    int painted = 0;
    QColor paintedIn;
    // The icon painter only records its arguments and draws nothing, so the pixel read at the
    // centre later comes from the badge's own square. With a side of 50 and an inset of 12, the
    // icon box starts at (12, 12) and measures 50 - 2 * 12 = 26.
    KavloBadge badge([&](QPainter&, const QRectF& box, const QColor& color) {
        ++painted;
        paintedIn = color;
        EXPECT_EQ(box, QRectF(12, 12, 26, 26)) << "the icon inside the inset";
    }, QColor(0xFF, 0, 0), KavloBadge::Look{50, 12, 14, 0.12});
    EXPECT_EQ(badge.size(), QSize(50, 50));
    EXPECT_EQ(badge.fill().rgb(), QColor(0xFF, 0, 0).rgb());
    EXPECT_NEAR(badge.fill().alphaF(), 0.12, 0.01);
    // grab() renders the badge at once although it was never shown, which is why exactly one call
    // of the icon painter is expected.
    const QImage image = badge.grab().toImage();
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(paintedIn, QColor(0xFF, 0, 0));
    const QColor centre = image.pixelColor(25, 25);
    EXPECT_GT(centre.red(), centre.green()) << "the square is red-tinted";
}

TEST_F(KavloStatesTest, TheSectionHeaderPutsItsActionAtTheEndSide) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* header = new KavloSectionHeader(QStringLiteral("Support"), window.get());
        header->setLayoutDirection(direction);
        header->setAction(new QLabel(QStringLiteral("All")));
        header->resize(400, 30);
        header->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Activating the layout places the children now, without waiting for a layout event, so
        // the geometry compared below is current.
        header->layout()->activate();
        EXPECT_EQ(header->title(), QStringLiteral("Support"));
        ASSERT_NE(header->action(), nullptr);
        EXPECT_EQ(header->action()->parentWidget(), header);
        // The centres are compared rather than the edges, so the widths of the title and action
        // don't matter. The action has to be right of the title in left-to-right and left of it in
        // right-to-left.
        const bool atRight = header->action()->geometry().center().x() > header->titleLabel()->geometry().center().x();
        EXPECT_EQ(atRight, direction == Qt::LeftToRight);
        // The header goes before the next direction is tried, and takes its action label with it,
        // since setAction() made it a child.
        delete header;
    }
}

// ----- the table over a long model -----

class KavloTableModelTest : public KitTest {};

TEST_F(KavloTableModelTest, TwentyThousandRowsAreDrawnFromTheModelWithoutAWidgetEach) {
    struct Line {
        QString name;
    };
    // Builds a table of the given length and hands its model back through the reference parameter.
    // Both tables get the same single column and the same size, so the row count is the only
    // difference that could change the number of child widgets.
    const auto childrenFor = [this](int rows, KavloRowsModel<Line>*& model) {
        model = new KavloRowsModel<Line>({[](const Line& l) { return l.name; }}, window.get());
        std::vector<Line> lines;
        for (int i = 0; i < rows; ++i) lines.push_back({QStringLiteral("Line %1").arg(i)});
        model->setRows(std::move(lines));
        auto* table = new KavloTable(window.get());
        table->setModel(model);
        table->setColumns({{QStringLiteral("Name"), 0, {}, 1, 0}});
        table->setGeometry(0, 0, 600, 400);
        table->show();
        return table;
    };
    KavloRowsModel<Line>* small = nullptr;
    KavloRowsModel<Line>* large = nullptr;
    KavloTable* few = childrenFor(10, small);
    KavloTable* many = childrenFor(20000, large);
    EXPECT_EQ(many->findChildren<QWidget*>().size(), few->findChildren<QWidget*>().size())
        << "rows are painted, not made of widgets";
    // Scrolling to the very end comes first, because rowRect() is compared with the viewport's
    // rectangle and the last row lies inside it only once scrolled into view.
    QScrollBar* bar = many->body()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const QRect last = many->rowRect(19999);
    EXPECT_TRUE(many->body()->viewport()->rect().contains(last.center())) << "the last row can be scrolled to";

    // The rows shown follow the model: a row painted with its cell text reads it from the model.
    QStringList read;
    // Replacing the column with one that has its own cell painter records which rows are drawn.
    // The grab that follows paints synchronously, so the list is filled before it is checked. The
    // view is still at the bottom, so the last text read is that of row 19999.
    many->setColumns({{QStringLiteral("Name"), 0,
                       [&](QPainter&, const QRect&, const QModelIndex& index) { read << index.data().toString(); }, 1, 0}});
    (void)many->body()->viewport()->grab();
    ASSERT_FALSE(read.isEmpty());
    EXPECT_EQ(read.last(), QStringLiteral("Line 19999"));
    EXPECT_LT(read.size(), 20) << "only the rows on screen are drawn";
}

// ----- the declarative layout -----

class KavloLayoutTest : public KitTest {};

TEST_F(KavloLayoutTest, BuildsTheDeclaredTree) {
    using namespace kavlo::layout;
    auto* host = new QWidget(window.get());
    auto* title = new QLabel(QStringLiteral("Title"));
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    auto* c = new QLabel(QStringLiteral("c"));
    // A null pointer stands for an optional widget. The row must skip it without leaving a gap, so
    // b moves up to index 1 and c to index 2 in the checks below.
    QWidget* absent = nullptr;
    QBoxLayout* top = Column{title, Space{8}, Row{a, absent, grow(b, 2), aligned(c, Qt::AlignTop)}.spacing(gap::xs), Stretch{3}}
                          .margins(gap::xl)
                          .attach(host);
    ASSERT_EQ(host->layout(), top);
    EXPECT_EQ(top->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(top->spacing(), gap::md) << "the default gap";
    EXPECT_EQ(top->contentsMargins(), QMargins(24, 24, 24, 24));
    ASSERT_EQ(top->count(), 4);
    EXPECT_EQ(top->itemAt(0)->widget(), title);
    // A Space becomes a spacer item that still takes an index in the column, which is why the
    // nested row is found at 2 and the stretch at 3.
    ASSERT_NE(top->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(top->itemAt(1)->spacerItem()->sizeHint().height(), 8);
    auto* row = qobject_cast<QBoxLayout*>(top->itemAt(2)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(row->spacing(), 4);
    ASSERT_EQ(row->count(), 3) << "a null widget is left out";
    EXPECT_EQ(row->itemAt(0)->widget(), a);
    EXPECT_EQ(row->itemAt(1)->widget(), b);
    EXPECT_EQ(row->stretch(1), 2);
    EXPECT_EQ(row->itemAt(2)->alignment(), Qt::AlignTop);
    ASSERT_NE(top->itemAt(3)->spacerItem(), nullptr);
    EXPECT_EQ(top->stretch(3), 3);
    // a, b and c sit in the nested row, yet their parent must be the host as well: a layout only
    // arranges widgets, and the widget it is installed on owns them.
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(c)})
        EXPECT_EQ(w->parentWidget(), host) << "the widgets become the host's";
}

TEST_F(KavloLayoutTest, RowsMirrorInRightToLeftAndGrownItemsTakeTheRoom) {
    using namespace kavlo::layout;
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* host = new QWidget(window.get());
        host->setLayoutDirection(direction);
        auto* fixed = new QLabel(QStringLiteral("fixed"));
        fixed->setFixedWidth(50);
        auto* wide = new QLabel(QStringLiteral("wide"));
        // Of the host's 300 pixels, 50 go to the fixed label and 10 to the gap, leaving 240 for
        // the grown one. That sum works only if the row has no margins by default.
        Row{fixed, grow(wide)}.spacing(10).attach(host);
        host->setGeometry(0, 0, 300, 40);
        host->show();
        host->layout()->activate();
        EXPECT_EQ(wide->width(), 240) << "all the room left";
        // In left-to-right the fixed label starts at x 0. Mirrored, the wide label takes that
        // place and the fixed one moves to 240 + 10 = 250.
        EXPECT_EQ(fixed->x() == 0, direction == Qt::LeftToRight) << "the first item at the start side";
        delete host;
    }
}
