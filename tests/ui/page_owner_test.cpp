// Modal pages belong to the widget that opened them: they close at once, without a value, when it
// goes, and so do the pages opened from inside them.

#include "await.h"
#include "kit_support.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_modal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using kit_test::KitTest;
using namespace std::chrono_literals;

namespace {

// Starts a page of `kind` opened from `owner` and keeps what it completes with.
struct OpenPage {
    QPointer<KavloModalHost> host;
    std::optional<QVariant> result;

    OpenPage(QWidget* owner, KavloModalHost::Kind kind, KavloModalHost::Layer layer) {
        auto* page = new KavloModalHost(owner, kind, layer);
        auto* content = new QLabel(QStringLiteral("content"));
        content->setMinimumSize(200, 120);
        page->setContent(content);
        if (kind == KavloModalHost::Kind::popup) page->setPopupGeometry(QRect(10, 10, 200, 120));
        host = page;
        [](KavloModalHost* page, std::optional<QVariant>* out) -> QCoro::Task<> {
            *out = co_await runKavloModal(page);
        }(page, &result);
    }
};

}  // namespace

class PageOwnerTest : public KitTest {};

TEST_F(PageOwnerTest, APageClosesAtOnceWithoutAValueWhenItsOwnerIsDestroyed) {
    struct Case {
        const char* name;
        KavloModalHost::Kind kind;
        KavloModalHost::Layer layer;
        bool ownerIsAStack;  // the page lies inside its owner
    };
    const Case cases[] = {
        {"dialog", KavloModalHost::Kind::dialog, KavloModalHost::Layer::nearestStack, false},
        {"dialog inside its owner", KavloModalHost::Kind::dialog, KavloModalHost::Layer::nearestStack, true},
        {"side panel", KavloModalHost::Kind::sidePanel, KavloModalHost::Layer::window, false},
        {"popup", KavloModalHost::Kind::popup, KavloModalHost::Layer::window, false},
        {"alert", KavloModalHost::Kind::alert, KavloModalHost::Layer::nearestStack, false},
    };
    for (const Case& c : cases) {
        auto* screen = new QWidget(window.get());
        screen->resize(600, 500);
        screen->setProperty("kavloNavigator", c.ownerIsAStack);
        screen->show();
        OpenPage page(screen, c.kind, c.layer);
        kavlo_test::processEventsFor(350ms);  // fully entered
        ASSERT_TRUE(page.host) << c.name;
        ASSERT_TRUE(page.host->isVisible()) << c.name;
        ASSERT_EQ(page.host->progress(), 1.0) << c.name;
        EXPECT_EQ(page.host->owner(), screen) << c.name;
        EXPECT_EQ(page.host->over() == screen, c.ownerIsAStack) << c.name;

        bool finishedAtOnce = false;
        QObject::connect(page.host, &QDialog::finished, [&] { finishedAtOnce = true; });
        delete screen;
        // At once: no exit animation, no event loop turn needed.
        EXPECT_TRUE(finishedAtOnce) << c.name;
        if (!c.ownerIsAStack) {
            ASSERT_TRUE(page.host) << c.name;
            EXPECT_FALSE(page.host->isVisible()) << c.name;
            EXPECT_TRUE(page.host->finished()) << c.name;
        }

        kavlo_test::waitUntil([&] { return page.result.has_value(); });
        ASSERT_TRUE(page.result.has_value()) << c.name << ": the awaiting coroutine did not complete";
        EXPECT_FALSE(page.result->isValid()) << c.name;
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return !page.host; })) << c.name << ": the page is deleted afterwards";
    }
}

TEST_F(PageOwnerTest, ClosingAScreenClosesWhatItOpenedAndWhatThoseOpenedButNotTheOthers) {
    auto* screen = new QWidget(window.get());
    screen->show();
    auto* other = new QWidget(window.get());
    other->show();
    std::optional<QVariant> panelResult;
    auto* panelContent = new QLabel(QStringLiteral("panel"));
    [](QWidget* from, QWidget* content, std::optional<QVariant>* out) -> QCoro::Task<> {
        *out = co_await showKavloSidePanelValue(from, content);
    }(screen, panelContent, &panelResult);
    kavlo_test::processEventsFor(300ms);
    // A dialog opened from inside the panel (over the window, not inside the screen).
    OpenPage fromPanel(panelContent, KavloModalHost::Kind::dialog, KavloModalHost::Layer::nearestStack);
    OpenPage fromOther(other, KavloModalHost::Kind::dialog, KavloModalHost::Layer::nearestStack);
    kavlo_test::processEventsFor(250ms);
    KavloModalHost* panel = KavloModalHost::of(panelContent);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(fromPanel.host && fromPanel.host->isVisible());

    KavloModalHost::closePagesOf(screen);
    EXPECT_TRUE(panel->finished());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(fromPanel.host->finished());
    EXPECT_FALSE(fromPanel.host->isVisible());
    ASSERT_TRUE(fromOther.host);
    EXPECT_FALSE(fromOther.host->finished());
    EXPECT_TRUE(fromOther.host->isVisible());

    kavlo_test::waitUntil([&] { return panelResult && fromPanel.result; });
    ASSERT_TRUE(panelResult.has_value());
    EXPECT_FALSE(panelResult->isValid());
    ASSERT_TRUE(fromPanel.result.has_value());
    EXPECT_FALSE(fromPanel.result->isValid());
    EXPECT_FALSE(fromOther.result.has_value());
    fromOther.host->closeWith(3);
    kavlo_test::waitUntil([&] { return fromOther.result.has_value(); });
    ASSERT_TRUE(fromOther.result.has_value());
    EXPECT_EQ(fromOther.result->toInt(), 3);
}

TEST_F(PageOwnerTest, APageOpenedFromNothingEndsWithoutShowing) {
    std::optional<QVariant> result;
    [](std::optional<QVariant>* out) -> QCoro::Task<> {
        auto* page = new KavloModalHost(nullptr, KavloModalHost::Kind::dialog);
        page->setContent(new QLabel(QStringLiteral("x")));
        *out = co_await runKavloModal(page);
    }(&result);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isValid());
}

// A page kept when it closes stays, hidden, with its content as it was, and opens again: each
// opening ends with its own value, the focus a page closed at once held inside it is given up as a
// deleted page gives it up, and an opening made before the last one's wait has resumed stays open.
TEST_F(PageOwnerTest, AKeptPageOpensAgainWithItsContentAndItsOwnEnd) {
    auto* screen = new QWidget(window.get());
    screen->resize(600, 500);
    screen->show();
    QApplication::setActiveWindow(window.get());
    auto* page = new KavloModalHost(screen, KavloModalHost::Kind::dialog);
    page->setKeptWhenClosed(true);
    auto* content = new QWidget;
    content->setMinimumSize(200, 80);
    auto* entry = new QLineEdit(content);
    entry->setGeometry(10, 10, 180, 30);
    page->setContent(content);
    QPointer<KavloModalHost> kept(page);
    const auto run = [page](std::optional<QVariant>* out) {
        [](KavloModalHost* p, std::optional<QVariant>* result) -> QCoro::Task<> { *result = co_await runKavloModal(p); }(page, out);
    };
    const auto entered = [&] { return kavlo_test::waitUntil([&] { return page->progress() >= 1.0 && content->isVisible(); }); };

    std::optional<QVariant> first;
    run(&first);
    ASSERT_TRUE(entered());
    EXPECT_FALSE(page->openAgain()) << "an open page is not opened again";
    page->closeWith(QVariant(1));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return first.has_value(); }));
    kavlo_test::processEventsFor(50ms);
    ASSERT_TRUE(kept) << "not deleted";
    EXPECT_EQ(*first, QVariant(1));
    EXPECT_FALSE(page->isVisible());

    // Closed at once with the focus in it: the focus is given up, not left on a hidden control.
    std::optional<QVariant> second;
    ASSERT_TRUE(page->openAgain());
    run(&second);
    ASSERT_TRUE(entered());
    EXPECT_EQ(page->content(), content);
    ASSERT_EQ(QApplication::focusWidget(), entry) << "the focus in the page's first entry";
    page->closeNow();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return second.has_value(); }));
    EXPECT_FALSE(second->isValid());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    // Closed at once and opened again before the closed opening's wait resumed: the new one stays.
    std::optional<QVariant> third, fourth;
    ASSERT_TRUE(page->openAgain());
    run(&third);
    ASSERT_TRUE(entered());
    page->closeNow();
    ASSERT_TRUE(page->openAgain());
    run(&fourth);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return third.has_value(); }));
    EXPECT_FALSE(third->isValid());
    ASSERT_TRUE(entered());
    kavlo_test::processEventsFor(50ms);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(fourth.has_value());
    page->closeWith(QVariant(4));
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return fourth.has_value(); }));
    EXPECT_EQ(*fourth, QVariant(4));

    // Its opener deletes it.
    delete page;
    EXPECT_TRUE(kept.isNull());
    delete screen;
}
