// The about screen (version, support links through the URL-launcher double, the open fallbacks and
// the Copy action) and the paid-stamp settings (tile, page and card writing the app state).

#include "await.h"
#include "kavlo_test.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "screens/about_screen.h"
#include "screens/settings/paye_stamp_settings.h"
#include "models/paye_stamp.h"
#include "ui/fonts.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "utils/clock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace kavlo_test;

// The tests below show one real screen in a window, click it with synthesised mouse events and
// then compare what it displays with the app state, the preferences and the platform doubles. The
// constructor connects the stamp target and loads the preferences before a screen exists, and
// host() then takes the screen into the window. One state is shared by the screens of a test, so a
// change made through one widget can be checked in another. Settings a screen reads when it is
// built must be in place before host() is called.
class ScreenTest : public KavloTest {
protected:
    ScreenTest() {
        preferences().setString(QStringLiteral("language"), QStringLiteral("en"));
        // The target is connected before loading, so that it already holds the loaded stamp mode
        // when a test starts; the fresh-installation test reads it without changing anything
        // first.
        state.setPayeStampTarget(&context.payeStamp);
        state.loadPreferences();
    }
    // The hosted screens were built on the state, so they are destroyed before the fixture's
    // members.
    ~ScreenTest() override { window.reset(); }
    static void SetUpTestSuite() { loadKavloFonts(); }

    // Returns the screen in its own type so that calls can be chained. The window owns it from
    // here on, and a second call deletes the window and screen of the first.
    template <typename W>
    W* host(W* screen, QSize size = {900, 800}) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window->resize(size);
        window->show();
        QApplication::processEvents();
        return screen;
    }
    // The ASSERT leaves only this helper, not the test that called it: a null widget is recorded
    // as a failure, no click is sent, and the test goes on.
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }

    // Members are built in the order of declaration, so the clock has to stand before the state
    // that is constructed with it.
    FakeClock clock;
    AppState state{preferences(), context.config, clock};
    std::unique_ptr<QWidget> window;
};

// ---- About --------------------------------------------------------------------------------------

class AboutScreenTest : public ScreenTest {
protected:
    // The contacts a copy's settings give (those a test did not set itself).
    void setContacts() {
        const std::pair<const char*, const char*> contacts[] = {
            {"support/phone", "+222 45 00 11 22"}, {"support/whatsapp_url", "https://wa.example/22245001122"},
            {"support/email", "help@example.org"}, {"support/site_host", "example.org"}, {"support/site_url", "https://example.org"}};
        for (const auto& [key, value] : contacts) {
            // Only empty settings are filled, so a value that a test stored before open() is kept.
            if (context.config.value(QString::fromLatin1(key)).isEmpty())
                context.config.set(QString::fromLatin1(key), QString::fromLatin1(value));
        }
    }
    // The contacts are read from the settings while the screen is being built, so they must be
    // filled in first. Passing false shows the settings exactly as the test left them.
    AboutScreen* open(bool withContacts = true) {
        if (withContacts) setContacts();
        return host(new AboutScreen(state, urlLauncher(), *context.platform.clipboard,
                                    SupportContacts::fromConfig(context.config)));
    }
    // A missing row or a row without a subtitle gives an empty string, so the caller's comparison
    // fails instead of the test crashing.
    static QString subtitle(QWidget* row) {
        auto* label = row ? row->findChild<QLabel*>(QStringLiteral("rowSubtitle")) : nullptr;
        return label ? label->text() : QString();
    }
    KavloSnackBar* snack() { return currentAppSnack(window.get()); }
};

TEST_F(AboutScreenTest, ShowsTheVersionAndTheMakersContacts) {
    AboutScreen* screen = open();
    // U+2066 and U+2069 are Unicode's left-to-right isolate and its closing mark. They keep the
    // version's digits and brackets in order inside right-to-left text, and they are part of the
    // label's text, so the comparison must include them.
    const QString isolated = QChar(0x2066) + QStringLiteral("v1.1.10 (4120)") + QChar(0x2069);
    EXPECT_EQ(subtitle(screen->findChild<QWidget*>(QStringLiteral("versionRow"))), isolated);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("aboutTitle"))->text(), QStringLiteral("About the app"));
    // The expected values are taken from the screen's own contacts, so these checks hold whichever
    // settings were filled in; contains() allows for marks around the value.
    EXPECT_TRUE(subtitle(screen->linkRow(QStringLiteral("email"))).contains(screen->contacts().email));
    EXPECT_TRUE(subtitle(screen->linkRow(QStringLiteral("website"))).contains(screen->contacts().siteHost));
    EXPECT_TRUE(subtitle(screen->linkRow(QStringLiteral("whatsapp"))).contains(screen->contacts().phone));
}

TEST_F(AboutScreenTest, WithoutContactSettingsNoContactIsMadeUp) {
    struct Case {
        const char* setting;  // the one contact the settings give; none: nothing
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {nullptr, {}},
        {"support/email", {"email"}},
        // A number without its chat link (or the other way round) cannot be offered.
        {"support/phone", {}},
        {"support/site_url", {}},
    };
    for (const Case& c : cases) {
        // All five settings are emptied on each pass; otherwise the contact set by the previous
        // case would still be there.
        for (const char* key : {"support/phone", "support/whatsapp_url", "support/email", "support/site_host", "support/site_url"})
            context.config.set(QString::fromLatin1(key), QString());
        // The same text goes in under any key, even the e-mail one, because only whether a value
        // is present matters here.
        if (c.setting) context.config.set(QString::fromLatin1(c.setting), QStringLiteral("+222 45 00 11 22"));
        AboutScreen* screen = open(false);
        const SupportContacts contacts = screen->contacts();
        const std::pair<const char*, QString> given[] = {
            {"support/phone", contacts.phone}, {"support/whatsapp_url", contacts.whatsappUrl},
            {"support/email", contacts.email}, {"support/site_host", contacts.siteHost}, {"support/site_url", contacts.siteUrl}};
        for (const auto& [key, value] : given) {
            // Just the field belonging to the case's setting may have a value. With
            // "support/phone" set, phone is filled and the other four stay empty, so no field is
            // derived from another.
            const bool set = c.setting && QLatin1String(c.setting) == QLatin1String(key);
            EXPECT_EQ(value.isEmpty(), !set) << key << ": " << value.toStdString();
        }
        // The developer's name is not among the emptied settings and must be there in every case.
        EXPECT_FALSE(contacts.developer.isEmpty());
        for (const char* row : {"whatsapp", "email", "website"}) {
            // The expected list is searched for each of the three rows, so an unwanted row fails
            // the test just as a missing one does.
            const bool wanted = std::find_if(c.rows.begin(), c.rows.end(), [row](const char* r) {
                                    return QLatin1String(r) == QLatin1String(row);
                                }) != c.rows.end();
            EXPECT_EQ(screen->linkRow(QString::fromLatin1(row)) != nullptr, wanted) << row;
        }
        auto* none = screen->findChild<QLabel*>(QStringLiteral("noSupportContacts"));
        // The notice stands in for the rows: it appears exactly when the case expects none, which
        // includes the cases where half of a pair is set.
        EXPECT_EQ(none != nullptr, c.rows.empty()) << (c.setting ? c.setting : "none");
        if (none) EXPECT_EQ(none->text(), QStringLiteral("No support contacts are set for this copy of Kavlo."));
    }
}

TEST_F(AboutScreenTest, RowsOpenTheirLinks) {
    AboutScreen* screen = open();
    struct Case {
        const char* row;
        QString url;
    };
    // The e-mail row is left out because its address ends in the copy offer, which the next test
    // covers.
    const Case cases[] = {{"whatsapp", screen->contacts().whatsappUrl}, {"website", screen->contacts().siteUrl}};
    for (const Case& c : cases) {
        click(screen->linkRow(QString::fromLatin1(c.row)));
        // The link is opened asynchronously, so the event loop has to run before the launcher's
        // list is read.
        processEventsFor(std::chrono::milliseconds(20));
        ASSERT_FALSE(urlLauncher().launched.isEmpty()) << c.row;
        EXPECT_EQ(urlLauncher().launched.last(), QUrl(c.url)) << c.row;
    }
    // Two clicks give two launches: once an attempt has succeeded, no further way is tried.
    EXPECT_EQ(urlLauncher().launched.size(), 2);
    EXPECT_EQ(snack(), nullptr);
}

TEST_F(AboutScreenTest, AMailLinkWithoutAMailProgramOffersToCopyTheAddress) {
    AboutScreen* screen = open();
    EXPECT_EQ(screen->linkAddress(QStringLiteral("email")), QStringLiteral("mailto:") + screen->contacts().email);
    // No failure is arranged here: the launcher double takes the web links as it stands, but not
    // this mail address.
    click(screen->linkRow(QStringLiteral("email")));
    processEventsFor(std::chrono::milliseconds(50));
    KavloSnackBar* bar = snack();
    ASSERT_NE(bar, nullptr);
    // The text ends without a reason, unlike the case below where the launcher throws and its
    // message is appended.
    EXPECT_EQ(bar->snack().text, QStringLiteral("Could not open link"));
    EXPECT_EQ(bar->snack().actionLabel, QStringLiteral("Copy"));
    EXPECT_TRUE(bar->persistent());
    click(bar->actionButton());
    // The whole link is copied, scheme included, and not just the bare address.
    EXPECT_EQ(context.platform.clipboard->text(), QStringLiteral("mailto:") + screen->contacts().email);
}

TEST_F(AboutScreenTest, AFailedWayFallsThroughToTheNext) {
    AboutScreen* screen = open();
    int calls = 0;
    urlLauncher().handler = [&calls](const QUrl&) {
        // Only the first call throws. The second returns normally, which counts as opened, so the
        // calls stop at two and no message appears.
        if (++calls == 1) throw std::runtime_error("no browser");
    };
    const auto opened = await(screen->openUrl(screen->contacts().siteUrl));
    // The outer optional tells whether the task finished in time, the inner value whether the link
    // was opened, so both are checked.
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(*opened);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(snack(), nullptr);
}

TEST_F(AboutScreenTest, WhenEveryWayFailsTheLastErrorIsShown) {
    AboutScreen* screen = open();
    int calls = 0;
    urlLauncher().handler = [&calls](const QUrl&) {
        ++calls;
        // The calls throw "busy", "busy" and "no handler", so the expected text proves that the
        // last error is the one shown. This relies on openAttempts being 3; with another number
        // the message would have to move to the new last call.
        throw std::runtime_error(calls == 3 ? "no handler" : "busy");
    };
    const auto opened = await(screen->openUrl(screen->contacts().siteUrl));
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(*opened);
    EXPECT_EQ(calls, AboutScreen::openAttempts);
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->snack().text, QStringLiteral("Could not open link: no handler"));
}

TEST_F(AboutScreenTest, ContactsComeFromTheSettings) {
    // These are stored before open(), which then fills in only the settings still empty; that is
    // why the phone is present at the end.
    context.config.set(QStringLiteral("support/email"), QStringLiteral("help@shop.test"));
    context.config.set(QStringLiteral("support/site_url"), QStringLiteral("https://shop.test/help"));
    AboutScreen* screen = open();
    EXPECT_EQ(screen->linkAddress(QStringLiteral("email")), QStringLiteral("mailto:help@shop.test"));
    EXPECT_EQ(screen->linkAddress(QStringLiteral("website")), QStringLiteral("https://shop.test/help"));
    EXPECT_FALSE(screen->contacts().phone.isEmpty());
}

TEST_F(AboutScreenTest, ArabicTitlesRightToLeftWithLeftToRightDetails) {
    state.setLanguage(QStringLiteral("ar"));
    AboutScreen* screen = open();
    // The host window is given no direction of its own here, so the screen must take it from the
    // language.
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("aboutTitle"))->text(), QStringLiteral("حول البرنامج"));
    for (const char* row : {"whatsapp", "email", "website"}) {
        const QString text = subtitle(screen->linkRow(QString::fromLatin1(row)));
        EXPECT_TRUE(text.startsWith(QChar(0x2066)) && text.endsWith(QChar(0x2069))) << row;
    }
    // The language is an argument, so French comes back although the state is in Arabic. An
    // unknown code such as "xx" falls back to the Arabic text.
    EXPECT_EQ(AboutScreen::text(QStringLiteral("fr"), QStringLiteral("website")), QStringLiteral("Site officiel"));
    EXPECT_EQ(AboutScreen::text(QStringLiteral("xx"), QStringLiteral("email")), QStringLiteral("الدعم عبر الإيميل"));
}

// ---- Paid stamp ---------------------------------------------------------------------------------

class PayeStampTest : public ScreenTest {
protected:
    // The labels come in segment order, the order that choose() counts in.
    static QStringList labels(const KavloSegmented* s) {
        QStringList out;
        for (const KavloSegment& seg : s->segments()) out << seg.label;
        return out;
    }
    // The index counts from 0: 0 is number and shop, 1 the number, 2 the shop name. The rectangles
    // depend on the layout, so the control must already be hosted.
    static void choose(KavloSegmented* s, int index) {
        ASSERT_LT(index, s->pillRects().size());
        QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, s->pillRects()[index].center().toPoint());
    }
};

TEST_F(PayeStampTest, AFreshInstallationShowsTheStampOnWithNumberAndShop) {
    PayeStampPage* page = host(new PayeStampPage(state));
    EXPECT_EQ(page->titleText(), QStringLiteral("PAYÉ stamp"));
    PayeStampCard* card = page->card();
    // No stamp preference has been written at this point, so these checks fix the defaults:
    // switched on, with mode "both".
    EXPECT_TRUE(card->switchButton()->isChecked());
    EXPECT_TRUE(card->modeBox()->isVisible());
    EXPECT_EQ(card->modeChoice()->selected().toString(), QStringLiteral("both"));
    EXPECT_EQ(labels(card->modeChoice()),
              (QStringList{QStringLiteral("Number & shop"), QStringLiteral("Number"), QStringLiteral("Shop name")}));
    EXPECT_EQ(context.payeStamp.current(), PayeStampMode::both);
}

TEST_F(PayeStampTest, TheSwitchAndTheSegmentsEachChangeOnlyTheirOwnValue) {
    PayeStampCard* card = host(new PayeStampPage(state))->card();
    choose(card->modeChoice(), 1);
    EXPECT_EQ(state.payeStampMode(), PayeStampMode::number);
    EXPECT_TRUE(state.payeStampOn());
    EXPECT_EQ(preferences().getString(QStringLiteral("payeStampMode")), QStringLiteral("number"));

    // Switching off hides the mode box and empties the target, but the chosen mode stays in the
    // state. That is how switching on again brings back "number" and not the default "both".
    click(card->switchButton());
    EXPECT_FALSE(state.payeStampOn());
    EXPECT_EQ(state.payeStampMode(), PayeStampMode::number);
    EXPECT_EQ(preferences().getBool(QStringLiteral("payeStampOn")), false);
    EXPECT_FALSE(card->modeBox()->isVisible());
    EXPECT_EQ(context.payeStamp.current(), std::nullopt);

    click(card->switchButton());
    EXPECT_TRUE(state.payeStampOn());
    EXPECT_TRUE(card->modeBox()->isVisible());
    EXPECT_EQ(card->modeChoice()->selected().toString(), QStringLiteral("number"));
    EXPECT_EQ(context.payeStamp.current(), PayeStampMode::number);

    choose(card->modeChoice(), 2);
    EXPECT_EQ(state.payeStampMode(), PayeStampMode::shop);
}

TEST_F(PayeStampTest, TheTileFollowsTheSwitchAndOpensThePage) {
    QWidget* opened = nullptr;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    // The callback keeps the page for the checks and detaches it from any parent, so the test
    // becomes its owner and has to delete it at the end.
    auto* tile = new PayeStampSettings(state, QStringLiteral("en"), [&opened](QWidget* page) {
        opened = page;
        page->setParent(nullptr);
    });
    column->addWidget(tile);
    auto* page = new PayeStampPage(state);
    column->addWidget(page);
    host(box);

    EXPECT_EQ(tile->titleText(), QStringLiteral("PAYÉ stamp"));
    EXPECT_EQ(tile->subtitleText(), QStringLiteral("On — tap for settings and preview"));
    // The click goes to the page, yet the tile's subtitle changes: the two are linked only through
    // the state they share.
    click(page->card()->switchButton());
    EXPECT_EQ(tile->subtitleText(), QStringLiteral("Off — tap to turn it on"));

    click(tile);
    ASSERT_NE(opened, nullptr);
    auto* openedPage = qobject_cast<PayeStampPage*>(opened);
    ASSERT_NE(openedPage, nullptr);
    // This is a different page from the one in the box. Its switch is already off because it was
    // built from the current state.
    EXPECT_FALSE(openedPage->card()->switchButton()->isChecked());
    delete opened;
}

}  // namespace
