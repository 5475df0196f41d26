// The contracts' screens in a tab of the institution: the list's figures, a contract's detail with
// its entries, the deal screens offered to the owner alone, a form saved into the stored list, and
// an edit of a contract another tab removed meanwhile refused. With KAVLO_SCREEN_SHOTS set, a
// contract with its finance is pictured in Arabic and French.

#include "institution/core/institution_state.h"
#include "institution/ui/contracts_screen.h"
#include "institution/ui/institution_screen.h"
#include "models/app_state.h"
#include "storage/local_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "wait.h"

#include "../services/store_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

const char* const kContracts =
    R"([{"client":"Atlas Trading","phone":"+222 44","title":"Office fit-out","value":5000,"startDate":"2024-01-01T00:00:00.000","endDate":"2024-03-10T00:00:00.000","monthlyRecurring":false,"invoices":[{"amount":2000.0,"note":"Second","paid":false,"date":"2024-02-01T00:00:00.000"},{"amount":1000.0,"note":"Deposit","paid":true,"date":"2024-01-05T00:00:00.000","serial":"2024-0003"}],"id":"c1","docNo":"CTR-000001"},)"
    R"({"client":"Nour","title":"Audit","value":800.0,"startDate":"2024-01-01T00:00:00.000","endDate":"","docNo":"CTR-000002"}])";

class ContractsScreenTest : public kavlo_test::StoreTest {
protected:
    ContractsScreenTest() {
        context.appState = std::make_unique<AppState>(preferences(), context.config, clock);
        context.appState->setLanguage(QStringLiteral("en"));
        context.appState->setCurrency(QStringLiteral("USD"));
        context.appState->setInstitutionType(QStringLiteral("both"));
        services = kavlo_test::moduleServices(context);
        services.clock = &clock;
        host.resize(1100, 800);
        host.show();
        put(keys::contracts, kContracts);
        put(keys::instContractExpenses,
            R"([{"id":"x1","contractId":"c1","description":"Paint","amount":1200.0,"expenseDate":"2024-02-03T00:00:00.000"}])");
    }
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    Json stored(kavlo::books::StorageKey key) { return *json::parse(context.store.of(key).getString(key.name()).value_or("null")); }

    ContractsScreen* open() {
        const kavlo::modules::ModuleEntry* entry = context.modules.find(QStringLiteral("institution"), QStringLiteral("contracts"));
        EXPECT_NE(entry, nullptr);
        const kavlo::modules::ModuleRootContext root{services, QStringLiteral("institution"),
                                                     kavlo::modules::ModuleRequest{QStringLiteral("contracts")}, &host, nullptr};
        tab.reset(qobject_cast<InstitutionScreen*>(entry && entry->build ? entry->build(root) : nullptr));
        if (!tab) return nullptr;
        tab->setParent(&host);
        tab->resize(host.size());
        tab->show();
        const auto shown = [&]() -> ContractsScreen* {
            QWidget* body = tab->body();
            if (auto* screen = qobject_cast<ContractsScreen*>(body)) return screen;
            return body ? body->findChild<ContractsScreen*>() : nullptr;
        };
        EXPECT_TRUE(kavlo_test::waitUntil([&] { return shown() != nullptr; }));
        return shown();
    }
    static QString label(QWidget* in, const char* name) {
        auto* l = in->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("(none)");
    }

    kavlo::modules::ModuleServices services;
    QWidget host;
    std::unique_ptr<InstitutionScreen> tab;
};

TEST_F(ContractsScreenTest, TheListDetailAndDealScreensShowTheirFiguresToWhomTheyBelong) {
    struct Case {
        const char* role;
        bool dealScreens;
    };
    for (const Case& c : {Case{"owner", true}, Case{"supervisor", false}}) {
        if (QLatin1String(c.role) == QLatin1String("owner")) context.appState->setOwnerSession();
        else context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true);
        ContractsScreen* screen = open();
        ASSERT_NE(screen, nullptr) << c.role;
        // The fixture's clock stands at 2024-03-05: the first contract ends within 7 days.
        EXPECT_EQ(label(screen, "contractsTotalValue"), "5800 USD") << c.role;
        EXPECT_EQ(label(screen, "contractsActive"), "1 / 2") << c.role;
        EXPECT_EQ(label(screen, "contractsExpiring"), "1") << c.role;
        EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("contractRow")).size(), 2) << c.role;

        screen->open(ContractsScreen::Page::detail, 0);
        EXPECT_EQ(label(screen, "contractInvoiced"), "3000 USD") << c.role;
        EXPECT_EQ(label(screen, "contractCollected"), "1000 USD") << c.role;
        EXPECT_EQ(label(screen, "contractPending"), "2000 USD") << c.role;
        EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("contractEntryRow")).size(), 2) << c.role;
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("contractDealExpenses")) != nullptr, c.dealScreens) << c.role;
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("contractDealReport")) != nullptr, c.dealScreens) << c.role;

        // The deal report is the owner's: anyone else stays on the detail.
        screen->open(ContractsScreen::Page::dealReport, 0);
        if (!c.dealScreens) {
            EXPECT_EQ(screen->page(), ContractsScreen::Page::detail) << c.role;
            continue;
        }
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return label(screen, "reportExpenses") == "1200 USD"; })) << label(screen, "reportExpenses").toStdString();
        EXPECT_EQ(label(screen, "reportCollected"), "1000 USD");
        EXPECT_EQ(label(screen, "reportRemaining"), "4000 USD");
        EXPECT_EQ(label(screen, "reportNetProfit"), "3800 USD");
    }
}

TEST_F(ContractsScreenTest, AContractWithItsFinanceInArabicAndFrench) {
    const QString shots = qEnvironmentVariable("KAVLO_SCREEN_SHOTS");
    for (const char* lang : {"ar", "fr"}) {
        context.appState->setLanguage(QString::fromLatin1(lang));
        // The root gives the application the language's direction.
        QApplication::setLayoutDirection(QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ContractsScreen* screen = open();
        ASSERT_NE(screen, nullptr);
        for (const auto page : {ContractsScreen::Page::list, ContractsScreen::Page::detail, ContractsScreen::Page::customerBox,
                                ContractsScreen::Page::dealExpenses, ContractsScreen::Page::dealReport}) {
            if (page == ContractsScreen::Page::list) screen->back();
            else screen->open(page, 0);
            if (page == ContractsScreen::Page::dealExpenses || page == ContractsScreen::Page::dealReport)
                ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->findChildren<QLabel*>().size() > 8 && label(screen, page == ContractsScreen::Page::dealReport ? "reportNetProfit" : "dealNetProfit") == "3800 USD"; }));
            EXPECT_EQ(screen->page(), page);
            if (page != ContractsScreen::Page::list) {
                // The way back points to where the reading starts.
                auto* back = screen->findChild<KavloIconButton*>(QStringLiteral("contractsBack"));
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->iconMirrored(), QLatin1String(lang) == QLatin1String("ar"));
            }
            QApplication::processEvents();
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                tab->grab().save(QDir(shots).filePath(QStringLiteral("contracts_%1_%2.png").arg(QLatin1String(lang)).arg(int(page))));
            }
        }
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ContractsScreenTest, AContractRemovedInAnotherTabIsNotEditedInItsPlace) {
    ContractsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->open(ContractsScreen::Page::detail, 0);
    InstitutionState* state = tab->state();
    const ContractRef shown = ContractRef::of(state->contracts()[0]);
    // Another tab removes the contract shown here; the list holds the other one at its place.
    ASSERT_TRUE(removeContract(state->contracts(), shown));
    state->refresh();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->page() == ContractsScreen::Page::list; }));
    ContractForm form = contractFormOf(&shown.snapshot, clock.nowLocal());
    form.title = QStringLiteral("Overwritten");
    const auto r = editContract(state->contracts(), shown, form);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ContractError::vanished);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return stored(keys::contracts).size() == 1; }));
    EXPECT_EQ(stored(keys::contracts)[0]["title"], "Audit");
}

}  // namespace
