// A page over one stack of the window (a dialog of a workspace tab) shuts out the rest of the
// window too: its barrier covers the sidebar beside the stack, and the focus cannot leave it for
// the screens under it, until it closes.

#include "await.h"
#include "kit_window.h"
#include "ui/kavlo_modal.h"
#include "wait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Window {
    std::unique_ptr<QWidget> window;
    QPushButton* sidebarButton = nullptr;
    QWidget* stack = nullptr;
    QLineEdit* screenField = nullptr;
    int sidebarClicks = 0;

    explicit Window(const QString& language = QStringLiteral("fr"))
        : window(kavlo_test::shownKitWindow(language, {900, 600})) {
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        sidebarButton = new QPushButton(QStringLiteral("side"));
        sidebarButton->setFixedSize(160, 500);
        QObject::connect(sidebarButton, &QPushButton::clicked, [this] { ++sidebarClicks; });
        stack = new QWidget;
        stack->setProperty("kavloNavigator", true);
        screenField = new QLineEdit(stack);
        screenField->setGeometry(10, 10, 200, 30);
        row->addWidget(sidebarButton);
        row->addWidget(stack, 1);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~Window() {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    // A click where the person sees the sidebar, delivered as the system would (to whatever lies on top).
    void clickSidebar() {
        const QPoint at = sidebarButton->mapTo(window.get(), sidebarButton->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        kavlo_test::settle();
    }
};

}  // namespace

TEST(ModalBarrier, APageOverAStackCoversTheSidebarAndKeepsTheFocus) {
    Window w;
    auto* page = new KavloModalHost(w.screenField, KavloModalHost::Kind::dialog);
    auto* content = new QWidget;
    content->setMinimumSize(300, 160);
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("pageField"));
    page->setContent(content);
    QPointer<KavloModalHost> host(page);
    std::optional<QVariant> result;
    [](KavloModalHost* p, std::optional<QVariant>* out) -> QCoro::Task<> { *out = co_await runKavloModal(p); }(page, &result);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return host && host->progress() >= 1.0; }));
    EXPECT_EQ(host->over(), w.stack);
    ASSERT_NE(host->outerBarrier(), nullptr);
    EXPECT_TRUE(host->outerBarrier()->isVisible());

    // The sidebar beside the stack takes no click.
    w.clickSidebar();
    EXPECT_EQ(w.sidebarClicks, 0);
    // Focus given to the screen under the page, or to the sidebar, comes back into the page.
    EXPECT_EQ(QApplication::focusWidget(), field);
    for (QWidget* elsewhere : {static_cast<QWidget*>(w.screenField), static_cast<QWidget*>(w.sidebarButton)}) {
        elsewhere->setFocus();
        kavlo_test::settle();
        EXPECT_EQ(QApplication::focusWidget(), field) << elsewhere->metaObject()->className();
    }

    // Closed, the window is whole again.
    host->closeWith({});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return result.has_value(); }));
    w.clickSidebar();
    EXPECT_EQ(w.sidebarClicks, 1);
    w.screenField->setFocus();
    kavlo_test::settle();
    EXPECT_EQ(QApplication::focusWidget(), w.screenField);
}

// A sheet shown as a popup that its barrier does not close (the sale's add sheet) is as modal as a
// dialog: in Arabic as in French, the sidebar beside its stack takes no click while it is open.
TEST(ModalBarrier, AModalSheetCoversTheSidebarInEitherDirection) {
    for (const char* language : {"fr", "ar"}) {
        Window w{QLatin1String(language)};
        auto* page = new KavloModalHost(w.screenField, KavloModalHost::Kind::popup);
        page->setBarrierDismisses(false);
        auto* content = new QWidget;
        content->setMinimumSize(300, 160);
        page->setContent(content);
        QPointer<KavloModalHost> host(page);
        std::optional<QVariant> result;
        [](KavloModalHost* p, std::optional<QVariant>* out) -> QCoro::Task<> { *out = co_await runKavloModal(p); }(page, &result);
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return host && host->progress() >= 1.0; })) << language;
        ASSERT_NE(host->outerBarrier(), nullptr) << language;
        w.clickSidebar();
        EXPECT_EQ(w.sidebarClicks, 0) << language;
        EXPECT_TRUE(host) << language;

        host->closeWith({});
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return result.has_value(); })) << language;
        w.clickSidebar();
        EXPECT_EQ(w.sidebarClicks, 1) << language;
    }
}

// A page lying over the whole window needs no part outside it; a popup (a menu) has no barrier at all.
TEST(ModalBarrier, OnlyPagesOverAStackHaveAnOuterPart) {
    Window w;
    const struct {
        const char* name;
        QWidget* owner;
        KavloModalHost::Kind kind;
        KavloModalHost::Layer layer;
        bool outer;
    } cases[] = {
        {"dialog over the stack", w.screenField, KavloModalHost::Kind::dialog, KavloModalHost::Layer::nearestStack, true},
        {"alert over the stack", w.screenField, KavloModalHost::Kind::alert, KavloModalHost::Layer::nearestStack, true},
        {"dialog over the window", w.screenField, KavloModalHost::Kind::dialog, KavloModalHost::Layer::window, false},
        {"popup", w.screenField, KavloModalHost::Kind::popup, KavloModalHost::Layer::nearestStack, false},
    };
    for (const auto& c : cases) {
        KavloModalHost page(c.owner, c.kind, c.layer);
        EXPECT_EQ(page.outerBarrier() != nullptr, c.outer) << c.name;
    }
}

// A stack that fills the whole window (the app's own navigator holds the sidebar too) leaves the
// outer part nothing to cover: it must not lie over the page, darken it or take its clicks.
TEST(ModalBarrier, APageOverAStackFillingTheWindowIsNotCoveredByItsOuterPart) {
    std::unique_ptr<QWidget> window = kavlo_test::shownKitWindow(QStringLiteral("ar"), {900, 600});
    auto* column = new QHBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* stack = new QWidget;
    stack->setProperty("kavloNavigator", true);
    auto* opener = new QLineEdit(stack);
    column->addWidget(stack);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    auto* page = new KavloModalHost(opener, KavloModalHost::Kind::alert);
    auto* content = new QWidget;
    content->setMinimumSize(300, 160);
    auto* field = new QLineEdit(content);
    field->setGeometry(20, 20, 200, 30);
    page->setContent(content);
    QPointer<KavloModalHost> host(page);
    std::optional<QVariant> result;
    [](KavloModalHost* p, std::optional<QVariant>* out) -> QCoro::Task<> { *out = co_await runKavloModal(p); }(page, &result);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return host && host->progress() >= 1.0; }));
    ASSERT_EQ(host->over(), stack);
    ASSERT_NE(host->outerBarrier(), nullptr);
    EXPECT_FALSE(host->outerBarrier()->isVisible());

    // A click on the page's field reaches the field; the page stays open.
    const QPoint at = field->mapTo(window.get(), field->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    kavlo_test::settle();
    EXPECT_TRUE(host);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(QApplication::focusWidget(), field);

    host->closeWith({});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return result.has_value(); }));
    window.reset();
    kavlo_test::resetKitSettings();
}
