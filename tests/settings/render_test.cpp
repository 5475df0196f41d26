// The settings panel drawn in Arabic and English: the panel at the end edge, the header's photo
// at the start of the reading direction, the section dialog in the same direction. With
// KAVLO_SHOT_DIR set, the pictures are written there for a person to look at.

#include "focus_walk.h"
#include "settings_fixture.h"

#include "ui/fonts.h"

#include <QApplication>
#include <QDir>

namespace kavlo_test {

// Draws the settings panel and some of its sections once per language, and checks positions,
// transparency and keyboard focus rather than comparing pictures. Each test sets the language, the
// active section and the window's direction first, then opens the screen and waits for it by
// object name. The picture helper also lets the entrance animations run out, so positions are
// measured only after it has been called.
class SettingsRenderTest : public SettingsTest, public ::testing::WithParamInterface<const char*> {
public:
    // Runs once before the first test of the suite, so the texts are laid out with the app's
    // fonts.
    static void SetUpTestSuite() { loadKavloFonts(); }

    QImage shot(const QString& name) {
        processEventsFor(std::chrono::milliseconds(400));  // entrance animations
        const QImage image = window->grab().toImage();
        const QString dir = qEnvironmentVariable("KAVLO_SHOT_DIR");
        if (!dir.isEmpty()) {
            // Succeeds when the directory is already there, so repeated runs can share it.
            QDir().mkpath(dir);
            // The language goes into the name, as in settings-panel-ar.png, so the two runs do not
            // overwrite each other.
            image.save(dir + u'/' + name + u'-' + QString::fromLatin1(GetParam()) + QStringLiteral(".png"));
        }
        return image;
    }
};

TEST_P(SettingsRenderTest, PanelAndSectionFollowTheReadingDirection) {
    state().setLanguage(QString::fromLatin1(GetParam()));
    state().setActiveSection(QStringLiteral("merchant"));
    preferences().setString(QStringLiteral("userEmail"), QStringLiteral("owner@example.com"));
    // The address was written straight to the preferences, so they are loaded into the state again
    // before the screen opens.
    state().loadPreferences();
    // Child widgets inherit this direction unless they set their own.
    window->setLayoutDirection(state().isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    SettingsScreen::open(window.get(), context, auth, QStringLiteral("merchant"));
    auto* screen = waitFor<SettingsScreen>(QStringLiteral("settingsScreen"));
    ASSERT_NE(screen, nullptr);
    shot(QStringLiteral("settings-panel"));

    // Only the left edge is compared. A panel 400 wide in a window 1000 wide starts at 600 on the
    // right side and at 0 on the left.
    const QPoint panelAt = screen->mapTo(window.get(), QPoint(0, 0));
    const bool rtl = state().isRTL();
    if (rtl) EXPECT_LT(panelAt.x(), window->width() / 2) << "the panel enters from the left in Arabic";
    else EXPECT_GT(panelAt.x(), window->width() / 2);
    // Measured within the panel, so the panel's own place in the window does not matter.
    const QPoint avatarAt = screen->avatar()->mapTo(screen, QPoint(0, 0));
    if (rtl) EXPECT_GT(avatarAt.x(), screen->width() / 2) << "the photo starts the Arabic line";
    else EXPECT_LT(avatarAt.x(), screen->width() / 2);

    screen->openSection(settings::Section::security);
    auto* dialog = waitFor<settings::SectionDialog>(QStringLiteral("settingsSection_security"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_LE(dialog->width(), 380);
    shot(QStringLiteral("settings-security"));
    // The section's list does not fill past the dialog's rounded bottom corners.
    QImage alone(dialog->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the alpha check below needs this fill.
    alone.fill(Qt::transparent);
    // Draws the children without the dialog's own window background, so what is opaque in the
    // image was drawn by them.
    dialog->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    // Looks at the outermost column on each side, 14 rows up from the bottom edge: row 186 of an
    // image 200 high.
    for (const int x : {0, alone.width() - 1}) {
        EXPECT_EQ(qAlpha(alone.pixel(x, alone.height() - 14)), 0) << "bottom corner at x " << x;
    }
    closeKavloModal(dialog);
    // Gives the closing dialog time to leave before the next section opens.
    processEventsFor(std::chrono::milliseconds(300));
    screen->openSection(settings::Section::about);
    ASSERT_NE(waitFor<settings::SectionDialog>(QStringLiteral("settingsSection_about")), nullptr);
    shot(QStringLiteral("settings-about"));
}

// The keyboard in the settings panel and in a section of it: Tab goes round the open page only,
// and every stop shows where the focus is.
TEST_P(SettingsRenderTest, EveryTabStopOfThePanelAndASectionShowsTheFocus) {
    state().setLanguage(QString::fromLatin1(GetParam()));
    state().setActiveSection(QStringLiteral("merchant"));
    state().loadPreferences();
    window->setLayoutDirection(state().isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    // Qt gives keyboard focus only inside the active window, so the walk needs this one to be
    // active.
    QApplication::setActiveWindow(window.get());
    SettingsScreen::open(window.get(), context, auth, QStringLiteral("merchant"));
    auto* screen = waitFor<SettingsScreen>(QStringLiteral("settingsScreen"));
    ASSERT_NE(screen, nullptr);
    shot(QStringLiteral("settings-panel-keys"));
    const FocusWalk panel = walkTabOrder(window.get());
    EXPECT_TRUE(panel.cameBack);
    EXPECT_GE(panel.stops.size(), 5u) << "the close button and the sections";
    // The names of the stops without a visible focus are joined into the failure text, so a
    // failing run tells which widgets to look at.
    EXPECT_TRUE(panel.invisible().isEmpty()) << "panel: " << panel.invisible().join(u", ").toStdString();
    for (const FocusStop& stop : panel.stops) EXPECT_TRUE(screen->window()->isAncestorOf(stop.widget));

    screen->openSection(settings::Section::general);
    auto* dialog = waitFor<settings::SectionDialog>(QStringLiteral("settingsSection_general"));
    ASSERT_NE(dialog, nullptr);
    shot(QStringLiteral("settings-general-keys"));
    const FocusWalk section = walkTabOrder(window.get());
    EXPECT_TRUE(section.cameBack);
    EXPECT_GE(section.stops.size(), 3u);
    EXPECT_TRUE(section.invisible().isEmpty()) << "section: " << section.invisible().join(u", ").toStdString();
    // A stop on the panel beneath the section lies outside the dialog and would fail here.
    for (const FocusStop& stop : section.stops) EXPECT_TRUE(dialog->isAncestorOf(stop.widget)) << stop.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsRenderTest, ::testing::Values("ar", "en"));

}  // namespace kavlo_test
