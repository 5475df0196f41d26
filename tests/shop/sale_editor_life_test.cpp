// The sale editor's life on the real workspace frame: what is typed stays through tab switches, a
// second "sales" request, pulls and app-state changes, the user lock and a change of language, and
// closing its tab or the window with a changed sale asks the editor's three answers first.

#include "../desktop/desktop_fixture.h"
#include "await.h"
#include "books/books_change.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/module_services_of.h"
#include "screens/kavlo_app.h"
#include "services/kavlo_notification_service.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/sale_editor_screen.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_cover.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace desktop_test;
using kavlo::shop::MerchantShopState;
using kavlo::shop::SalesScreen;

class SaleEditorLifeTest : public DesktopTest {
protected:
    SaleEditorLifeTest() {
        db().setString(QStringLiteral("kavlo_inventory"),
                       R"([{"id":"p1","name":"Green tea","barcode":"6111","sellPrice":10,"quantity":20,"sold":0},
                           {"id":"p2","name":"Milk","barcode":"6222","sellPrice":5,"quantity":30,"sold":0}])");
        state.setLoggedIn(true);
        state.setActiveSection(QStringLiteral("merchant"));
    }
    ~SaleEditorLifeTest() override {
        root = nullptr;
        window.reset();
        settle();
    }

    DesktopModuleFrame* makeFrame() {
        kavlo::modules::ModuleServices services =
            DesktopModuleFrame::services(context.modules, state, *context.books, context.notifications->unreadCount(), clock);
        services.program = programServicesOf(context);
        return new DesktopModuleFrame(state, context.store, QStringLiteral("merchant"), std::move(services));
    }
    // The window as the program has it: the root view, whose owner's home is the shop's frame and
    // whose user lock is a plain page.
    void build() {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new KavloApp(state, [this](FirstScreen screen) -> QWidget* {
            if (screen == FirstScreen::ownerHome) {
                frame = makeFrame();
                return frame;
            }
            auto* page = new QLabel(QStringLiteral("lock"));
            page->setObjectName(QStringLiteral("lockPage"));
            return page;
        });
        layout->addWidget(root);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(frame);
        ASSERT_TRUE(kavlo_test::waitUntil([this] { return shop() && !shop()->loading(); }));
        frame->openModule({QStringLiteral("sales")});
        ASSERT_TRUE(kavlo_test::waitUntil([this] { return editor() != nullptr; }));
    }
    MerchantShopState* shop() { return frame ? frame->findChild<MerchantShopState*>() : nullptr; }
    SalesScreen* editor() {
        if (!frame) return nullptr;
        for (SalesScreen* s : frame->findChildren<SalesScreen*>()) {
            if (s->hasState()) return s;
        }
        return nullptr;
    }
    // Two lines, a typed search and the focus in it: what a cashier would lose.
    void typeASale() {
        SalesScreen* e = editor();
        e->addToInvoice(shop()->products().rows.view()[0]);
        e->addToInvoice(shop()->products().rows.view()[1]);
        e->addToInvoice(shop()->products().rows.view()[1]);
        e->setQuery(QStringLiteral("gre"));
        e->searchField()->lineEdit()->setFocus();
        settle();
        ASSERT_EQ(e->state().lines.size(), 2u);
    }
    void expectTheSaleKept(const char* after, QPointer<SalesScreen> same = {}) {
        SCOPED_TRACE(after);
        SalesScreen* e = editor();
        ASSERT_NE(e, nullptr);
        if (same) {
            EXPECT_EQ(e, same.data()) << "the same editor";
        }
        ASSERT_EQ(e->state().lines.size(), 2u);
        EXPECT_DOUBLE_EQ(e->state().total(), 20.0);
        EXPECT_EQ(e->query(), QStringLiteral("gre"));
        EXPECT_EQ(e->searchField()->lineEdit()->text(), QStringLiteral("gre"));
        EXPECT_TRUE(e->state().isDirty());
    }
    KavloModalHost* leaveQuestion() {
        KavloModalHost* found = nullptr;
        kavlo_test::waitUntil([&] {
            for (KavloModalHost* page : window->findChildren<KavloModalHost*>()) {
                if (page->objectName() == QLatin1String("saleLeaveConfirm") && !page->finished() && page->progress() >= 1.0)
                    found = page;
            }
            return found != nullptr;
        });
        return found;
    }
    void answer(KavloModalHost* question, const char* button) {
        ASSERT_NE(question, nullptr);
        // The question's page may be deleted once answered: followed by a guard.
        const QPointer<KavloModalHost> page(question);
        click(question->findChild<KavloButton*>(QString::fromLatin1(button)));
        kavlo_test::waitUntil([&] { return !page || page->finished(); });
        settle();
    }

    std::unique_ptr<QWidget> window;
    KavloApp* root = nullptr;
    QPointer<DesktopModuleFrame> frame;
};

}  // namespace

TEST_F(SaleEditorLifeTest, TheSaleSurvivesWhatRebuildsTheTab) {
    build();
    typeASale();
    QPointer<SalesScreen> first = editor();

    // Another tab and back; the sidebar's "sales" again (it refreshes the open tab); F5's refresh.
    frame->openModule({QStringLiteral("customers")});
    settle();
    frame->openModule({QStringLiteral("sales")});
    settle();
    expectTheSaleKept("a tab switch", first);
    frame->openModule({QStringLiteral("sales")});
    settle();
    expectTheSaleKept("a second sales request", first);
    frame->controller()->refreshActive();
    settle();
    expectTheSaleKept("a refresh", first);

    // A pull: the store's remote change and the last-sync time; the focus stays where it was.
    state.setLastSyncedNow();
    context.store.remoteChange().raise(QStringLiteral("kavlo_inventory"));
    settle();
    expectTheSaleKept("a pull", first);
    EXPECT_EQ(QApplication::focusWidget(), first->searchField()->lineEdit());

    // The user lock lies over the home; the owner's return finds it as it was.
    state.lockUser();
    ASSERT_EQ(root->current(), FirstScreen::switchUserLock);
    EXPECT_FALSE(first && first->isVisible());
    state.returnToOwnerLocally();
    settle();
    ASSERT_EQ(root->current(), FirstScreen::ownerHome);
    expectTheSaleKept("the user lock", first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), first->searchField()->lineEdit());

    // A new language builds the page in it, with the same sale.
    useLanguage(QStringLiteral("fr"));
    settle();
    expectTheSaleKept("a change of language");
    EXPECT_EQ(editor()->language(), QStringLiteral("fr"));

    // The shop's products written after the handover reach the editor that took the sale (through
    // the shop's state, as every write of its lists): it finds them as written.
    {
        kavlo::books::BooksChange change(*context.books);
        RecordList& products = change.list(kavlo::books::keys::inventory);
        for (std::size_t i = 0; i < products.size(); ++i)
            if (json::text(products[i], "name") == QLatin1String("Green tea")) products.rows[i]["name"] = "Green mint tea";
        change.commit();
    }
    settle();
    editor()->setQuery(QStringLiteral("mint"));
    ASSERT_EQ(editor()->results().size(), 1u);
    EXPECT_EQ(json::text(editor()->state().inventory[editor()->results().front()], "name"), QStringLiteral("Green mint tea"));
}

TEST_F(SaleEditorLifeTest, ClosingItsTabAsksAndOnlyDiscardLetsItGo) {
    build();
    typeASale();
    QPointer<SalesScreen> first = editor();

    // Keep editing: the tab stays, with its sale.
    frame->controller()->close(QStringLiteral("sales"));
    answer(leaveQuestion(), "leaveKeepEditing");
    EXPECT_GE(frame->controller()->indexOf(QStringLiteral("sales")), 0);
    expectTheSaleKept("keep editing", first);

    // "Close all" from another tab asks too: the tab comes forward for the question.
    frame->openModule({QStringLiteral("customers")});
    settle();
    frame->controller()->closeAll();
    KavloModalHost* question = leaveQuestion();
    EXPECT_EQ(frame->controller()->activeId(), QStringLiteral("sales"));
    EXPECT_EQ(frame->controller()->indexOf(QStringLiteral("customers")), -1) << "the clean tab went at once";
    answer(question, "confirmCancel");
    EXPECT_EQ(frame->controller()->indexOf(QStringLiteral("sales")), -1);
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return !first; }));

    // A clean editor goes without a question.
    frame->openModule({QStringLiteral("sales")});
    ASSERT_TRUE(kavlo_test::waitUntil([this] { return editor() != nullptr; }));
    EXPECT_TRUE(editor()->state().lines.empty());
    frame->controller()->close(QStringLiteral("sales"));
    settle();
    EXPECT_EQ(frame->controller()->indexOf(QStringLiteral("sales")), -1);
}

TEST_F(SaleEditorLifeTest, ClosingTheWindowAsksFirst) {
    build();
    typeASale();
    EXPECT_FALSE(window->close()) << "held for the question";
    EXPECT_TRUE(window->isVisible());
    answer(leaveQuestion(), "leaveKeepEditing");
    EXPECT_TRUE(window->isVisible());
    expectTheSaleKept("keep editing");

    window->close();
    answer(leaveQuestion(), "confirmCancel");
    EXPECT_FALSE(window->isVisible());
}
