// Every home reaches the settings and the notifications: the owner's and the supervisor's, in the
// shop and in the institution, through the bell and the gear of the home tab's top bar, which open
// the notifications screen and the settings screen of that section in a side panel.

#include "homes_fixture.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/notifications_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/supervisor_home_screen.h"
#include "ui/kavlo_modal.h"

#include <gtest/gtest.h>

namespace homes_test {
namespace {

class HomePanelsTest : public HomesTest {
protected:
    // The owner's home with the real module root of its one section.
    std::unique_ptr<QWidget> ownerHome(const QString& section) {
        state().setActiveSection(section);
        HomeScreenInputs in = ownerInputs();
        in.moduleRoot = nullptr;
        auto home = std::make_unique<HomeScreen>(context, std::move(in));
        return shown(std::move(home));
    }

    // The supervisor's home with the real module root of the staff section.
    std::unique_ptr<QWidget> supervisorHome(const QString& section) {
        state().setLoggedIn(true);
        state().setSupervisorSession(QStringLiteral("Awa"), QStringLiteral("st1"));
        state().setStaffSection(section);
        SupervisorHomeInputs in;
        in.pull = [this] { return answer(&pull); };
        in.loadBrand = [](bool) -> QCoro::Task<QString> { co_return QString(); };
        in.timers = &timers;
        return shown(std::make_unique<SupervisorHomeScreen>(context, std::move(in)));
    }

    std::unique_ptr<QWidget> shown(std::unique_ptr<QWidget> home) {
        home->resize(1280, 800);
        home->show();
        settle();
        return home;
    }

    // The page a side panel opened over the window, once it has come in.
    template <typename T>
    T* openedPanel(QWidget* window) {
        T* found = nullptr;
        kavlo_test::waitUntil(
            [&] {
                for (KavloModalHost* host : window->findChildren<KavloModalHost*>()) {
                    if (auto* page = host->findChild<T*>(); page && !host->closing() && host->kind() == KavloModalHost::Kind::sidePanel) {
                        found = page;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(1));
        return found;
    }

    void closePanels(QWidget* window) {
        for (KavloModalHost* host : window->findChildren<KavloModalHost*>()) host->closeWith();
        // A page that has finished leaving is hidden (and deleted soon after).
        kavlo_test::waitUntil([window] {
            for (KavloModalHost* host : window->findChildren<KavloModalHost*>()) {
                if (host->isVisible()) return false;
            }
            return true;
        });
        settle();
    }
};

TEST_F(HomePanelsTest, EveryHomesBellAndGearOpenTheSectionsNotificationsAndSettings) {
    struct Case {
        const char* who;
        const char* section;
    };
    const Case cases[] = {
        {"owner", "merchant"},
        {"owner", "institution"},
        {"supervisor", "merchant"},
        {"supervisor", "institution"},
    };
    for (const Case& c : cases) {
        const QString section = QString::fromLatin1(c.section);
        const std::string name = std::string(c.who) + " / " + c.section;
        state().setOwnerSession();
        std::unique_ptr<QWidget> home =
            QLatin1String(c.who) == QLatin1String("owner") ? ownerHome(section) : supervisorHome(section);
        auto* frame = home->findChild<DesktopModuleFrame*>();
        ASSERT_NE(frame, nullptr) << name;
        EXPECT_EQ(frame->section(), section) << name;
        // The shop's home shows its dashboard once the shop's lists are loaded.
        DesktopTopbar* topbar = nullptr;
        kavlo_test::waitUntil([&] { return (topbar = home->findChild<DesktopTopbar*>()) != nullptr; });
        ASSERT_NE(topbar, nullptr) << name << ": the home tab has no top bar";
        ASSERT_TRUE(topbar->isVisible()) << name;

        QTest::mouseClick(topbar->settingsButton(), Qt::LeftButton);
        auto* settings = openedPanel<SettingsScreen>(home.get());
        ASSERT_NE(settings, nullptr) << name << ": the gear opened no settings";
        EXPECT_EQ(settings->section(), std::optional<QString>(section)) << name;
        closePanels(home.get());

        QTest::mouseClick(topbar->bellButton(), Qt::LeftButton);
        auto* notifications = openedPanel<NotificationsScreen>(home.get());
        ASSERT_NE(notifications, nullptr) << name << ": the bell opened no notifications";
        EXPECT_EQ(notifications->category(), section) << name;
        closePanels(home.get());
        home.reset();
        settle();
    }
}

TEST_F(HomePanelsTest, TheInstitutionsHomeShowsTheOrganisationInItsTopBar) {
    struct Case {
        const char* profile;
        const char* title;
    };
    const Case cases[] = {
        {R"({"name":"  Clinique Atlas  ","logo":"/nowhere/logo.png"})", "Clinique Atlas"},
        {"{}", "Institution"},  // no name: the section's own name
    };
    for (const Case& c : cases) {
        context.store.named(QStringLiteral("institution")).setString(QStringLiteral("org_info"), c.profile);
        std::unique_ptr<QWidget> home = ownerHome(QStringLiteral("institution"));
        auto* topbar = home->findChild<DesktopTopbar*>();
        ASSERT_NE(topbar, nullptr) << c.profile;
        EXPECT_EQ(topbar->findChild<ElidedLabel*>(QStringLiteral("topbarTitle"))->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(topbar->findChild<ElidedLabel*>(QStringLiteral("topbarSubtitle"))->text(), QStringLiteral("Period summary"));
        EXPECT_FALSE(topbar->showsLogo()) << "no file at the logo's path: the icon square";
        home.reset();
        settle();
    }
}

}  // namespace
}  // namespace homes_test
