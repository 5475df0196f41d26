// A page that enters or leaves paints itself over a picture of the window under it: the screens
// and the sidebar beneath are painted once for the picture and once when the page lies over the
// live window again, not at every step of the animation, and a window resized meanwhile is
// pictured again at its new size.

#include "await.h"
#include "kit_window.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"
#include "wait.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// A part of the window that counts how often it is painted.
class PaintedPart : public QWidget {
public:
    explicit PaintedPart(QColor fill) : fill_(fill) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), fill_);
    }

private:
    QColor fill_;
};

// Counts the paint events of the widgets it watches.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A window of a sidebar and a stack holding one screen; `trailing` (fixed width, at the window's
// end) is where the screen's last part lies.
struct PaintedWindow {
    std::unique_ptr<QWidget> window;
    PaintedPart* sidebar = new PaintedPart(Qt::darkGreen);
    QWidget* stack = new QWidget;
    PaintedPart* screen = new PaintedPart(Qt::white);
    PaintedPart* trailing = new PaintedPart(Qt::red);

    explicit PaintedWindow(QSize size) : window(kavlo_test::shownKitWindow(QStringLiteral("en"), size)) {
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        sidebar->setFixedWidth(120);
        stack->setProperty("kavloNavigator", true);
        auto* inStack = new QHBoxLayout(stack);
        inStack->setContentsMargins(0, 0, 0, 0);
        inStack->setSpacing(0);
        trailing->setFixedWidth(100);
        inStack->addWidget(screen, 1);
        inStack->addWidget(trailing);
        row->addWidget(sidebar);
        row->addWidget(stack, 1);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        kavlo_test::settle();
    }
    ~PaintedWindow() {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    int paintsUnder() const { return sidebar->paints + screen->paints + trailing->paints; }
};

// Opens a page of `kind` from the screen, its content a plain box, for `ms`.
KavloModalHost* openPageOver(PaintedWindow& w, KavloModalHost::Kind kind, int ms, std::optional<QVariant>* result) {
    auto* page = new KavloModalHost(w.screen, kind);
    auto* content = new QWidget;
    content->setMinimumSize(160, 80);
    page->setContent(content);
    if (kind == KavloModalHost::Kind::popup) page->setPopupGeometry(QRect(40, 40, 160, 80));
    page->setDuration(ms);
    [](KavloModalHost* p, std::optional<QVariant>* out) -> QCoro::Task<> { *out = co_await runKavloModal(p); }(page, result);
    return page;
}

bool looksRed(QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }

}  // namespace

// Whatever the kind of page, its entrance and its exit each cost the widgets under it (the
// screen, the part at its end, the sidebar beside the stack) a fixed few paints apiece: the
// picture, once when the page lies over the live window again (or is gone), and the toolkit's own
// once a page's parts are taken away; never one per step of the page. The page itself paints a
// step at most every 25 ms (not at each 16 ms tick of the animations' timer).
TEST(PageBackdrop, TheWindowUnderAMovingPageIsPaintedOncePerMoveNotPerStep) {
    const struct {
        const char* name;
        KavloModalHost::Kind kind;
    } cases[] = {
        {"dialog", KavloModalHost::Kind::dialog},
        {"alert", KavloModalHost::Kind::alert},
        {"side panel", KavloModalHost::Kind::sidePanel},
        {"popup", KavloModalHost::Kind::popup},
    };
    constexpr int kParts = 3;
    for (const auto& c : cases) {
        PaintedWindow w({900, 500});
        std::optional<QVariant> result;
        QPointer<KavloModalHost> host = openPageOver(w, c.kind, 600, &result);
        PaintCount steps;
        host->installEventFilter(&steps);
        const int before = w.paintsUnder();
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return host && host->progress() >= 1.0 && host->content()->isVisible(); }))
            << c.name;
        kavlo_test::settle();
        const int entering = w.paintsUnder() - before;
        EXPECT_GE(steps.paints, 10) << c.name << ": the entrance was not painted step by step";
        EXPECT_LE(steps.paints, 600 / 25 + 3) << c.name << ": a step painted at every tick";
        EXPECT_LE(entering, 2 * kParts) << c.name << ": painted " << entering << " times under " << steps.paints << " steps";

        steps.paints = 0;
        const int open = w.paintsUnder();
        host->closeWith(QVariant(1));
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return result.has_value(); })) << c.name;
        kavlo_test::settle();
        EXPECT_EQ(*result, QVariant(1)) << c.name;
        const int leaving = w.paintsUnder() - open;
        EXPECT_GE(steps.paints, 10) << c.name << ": the exit was not painted step by step";
        EXPECT_LE(steps.paints, 600 / 25 + 3) << c.name << ": a step painted at every tick";
        EXPECT_LE(leaving, 3 * kParts) << c.name << ": painted " << leaving << " times under " << steps.paints << " steps";
    }
}

// The window grows while a page enters: the part at the window's end moves, and the page paints it
// where it now stands (not where the picture taken at the opening had it), then goes on painting
// over a picture again.
TEST(PageBackdrop, AWindowResizedWhileAPageMovesIsPicturedAgain) {
    PaintedWindow w({600, 400});
    std::optional<QVariant> result;
    QPointer<KavloModalHost> host = openPageOver(w, KavloModalHost::Kind::dialog, 60000, &result);
    PaintCount steps;
    host->installEventFilter(&steps);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return host && steps.paints >= 2; }));
    const auto pixel = [&](int x) { return kavlo::snapshotOf(w.window.get()).toImage().pixel(x, 200); };
    const auto trailingEnd = [&] { return w.trailing->mapTo(w.window.get(), w.trailing->rect().topRight()).x(); };
    ASSERT_EQ(trailingEnd(), 599);
    EXPECT_TRUE(looksRed(pixel(550)));

    w.window->resize(900, 400);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return trailingEnd() == 899; }));
    kavlo_test::processEventsFor(100ms);
    EXPECT_TRUE(host->progress() > 0.0 && host->progress() < 1.0) << "the page has stopped moving";
    EXPECT_TRUE(looksRed(pixel(850)));
    EXPECT_FALSE(looksRed(pixel(550)));

    // Pictured again: the steps that follow paint nothing under the page.
    const int under = w.paintsUnder();
    const int stepsBefore = steps.paints;
    kavlo_test::processEventsFor(200ms);
    EXPECT_GE(steps.paints - stepsBefore, 3);
    EXPECT_EQ(w.paintsUnder(), under);

    host->closeNow();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return result.has_value(); }));
}
