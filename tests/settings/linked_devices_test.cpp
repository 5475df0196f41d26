// The linked devices: relative dates, the cards from the server's list, and who may unlink.

#include "settings_fixture.h"

#include "screens/linked_devices_screen.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_tokens.h"

#include <QLabel>

namespace kavlo_test {

namespace {

// Checks how a last-seen time is worded in each language and how the linked devices screen turns
// the server's answer into cards. The date table calls the static formatter with a fixed present
// moment, so it needs neither a screen nor a server. The screen tests start with two devices
// linked, open the screen, wait for its load to end and then find the widgets by object name. The
// role, and a reply scripted for the list, must be set before the screen is made, because the
// screen is handed back only after that wait.
struct DateCase {
    const char* language;
    // Empty stands for a device with no last-seen time; a text that is not a date is expected to
    // read the same way.
    std::optional<QString> lastSeen;
    // Built from a plain literal, which QString decodes as UTF-8, so the Arabic texts survive.
    QString expected;
};

// Now is 2025-03-20T12:00:00 local time.
const timetext::Instant kNow = *timetext::parseIso(QStringLiteral("2025-03-20T12:00:00"));

class RelativeDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(RelativeDates, ReadAsTheLanguageWrites) {
    const DateCase& c = GetParam();
    EXPECT_EQ(LinkedDevicesScreen::formatDate(QString::fromLatin1(c.language), c.lastSeen, kNow), c.expected);
}

// The rows sit on the edges between units. From 09:00:01 to noon is 2 h 59 min 59 s, which reads
// as 2h, not 3h. 13 March at 12:00:01 is one second short of seven days and still reads 6d, while
// 12:00:00 is exactly seven and turns into a date, day first and without leading zeros.
INSTANTIATE_TEST_SUITE_P(
    Table, RelativeDates,
    ::testing::Values(DateCase{"en", QString("2025-03-20T11:59:30"), "Now"},
                      DateCase{"fr", QString("2025-03-20T11:59:30"), "Maintenant"},
                      DateCase{"ar", QString("2025-03-20T11:59:30"), "الآن"},
                      DateCase{"en", QString("2025-03-20T11:55:00"), "5m ago"},
                      DateCase{"fr", QString("2025-03-20T11:55:00"), "Il y a 5 min"},
                      DateCase{"ar", QString("2025-03-20T11:55:00"), "منذ 5 د"},
                      DateCase{"en", QString("2025-03-20T09:00:00"), "3h ago"},
                      DateCase{"en", QString("2025-03-20T09:00:01"), "2h ago"},  // truncated
                      DateCase{"fr", QString("2025-03-20T09:00:00"), "Il y a 3 h"},
                      DateCase{"ar", QString("2025-03-20T09:00:00"), "منذ 3 س"},
                      DateCase{"en", QString("2025-03-19T12:00:00"), "1d ago"},
                      DateCase{"en", QString("2025-03-13T12:00:01"), "6d ago"},
                      DateCase{"fr", QString("2025-03-17T12:00:00"), "Il y a 3 j"},
                      DateCase{"ar", QString("2025-03-17T12:00:00"), "منذ 3 ي"},
                      DateCase{"en", QString("2025-03-13T12:00:00"), "13/3/2025"},
                      DateCase{"en", QString("2025-03-05T08:00:00"), "5/3/2025"},
                      DateCase{"ar", QString("2025-03-05T08:00:00"), "5/3/2025"},
                      DateCase{"de", QString("2025-03-20T11:55:00"), "5m ago"},  // any other language: English
                      DateCase{"en", std::nullopt, "Not activated yet"},
                      DateCase{"en", QString("yesterday"), "Not activated yet"},
                      DateCase{"fr", std::nullopt, "Jamais activé"}));

}  // namespace

class LinkedDevicesTest : public SettingsTest {
public:
    void SetUp() override {
        SettingsTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the linking would run on a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_EQ(await(b.sync().linkDevice(true)), LinkOutcome::ok);
        ASSERT_EQ(await(a.sync().linkDevice(true)), LinkOutcome::ok);
    }

    LinkedDevicesScreen* makeDevices() {
        // The window is the parent and deletes the screen, so tests must not keep the pointer
        // beyond it.
        auto* screen = new LinkedDevicesScreen(context, window.get());
        screen->resize(700, 600);
        screen->show();
        // The list arrives asynchronously; waiting here lets callers read devices and cards
        // straight away.
        waitUntil([screen] { return !screen->loading(); });
        return screen;
    }
};

TEST_F(LinkedDevicesTest, CardsShowTheServersDevicesWithThisOneMarked) {
    LinkedDevicesScreen* screen = makeDevices();
    ASSERT_EQ(screen->devices().size(), 2u);
    const auto cards = screen->deviceCards();
    ASSERT_EQ(cards.size(), 2);
    int marked = 0;
    for (QWidget* card : cards) {
        const bool self = card->property("deviceId").toString() == QStringLiteral("device-A");
        // The comparison works both ways: the badge must be on device-A's card and must be missing
        // from the other.
        EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("thisDeviceBadge")) != nullptr, self);
        marked += self;
        EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("devicePlatform"))->text(), QStringLiteral("Desktop"));
        EXPECT_NE(card->findChild<QWidget*>(QStringLiteral("deviceUnlink")), nullptr) << "the owner may unlink";
    }
    // Needed beside the check in the loop: if no card carried the id device-A and none had a
    // badge, the loop would still pass.
    EXPECT_EQ(marked, 1);
    screen->copyAccountId();
    EXPECT_EQ(context.platform.clipboard->text(), workspace);
}

// The account id box, the copy chip and the badge are borderless cards; only the device cards
// and the share card have a border.
TEST_F(LinkedDevicesTest, OnlyTheOuterCardsHaveABorder) {
    LinkedDevicesScreen* screen = makeDevices();
    for (const char* name : {"accountIdBox", "thisDeviceBadge"}) {
        // The cast gives null both for a missing widget and for one that is not a KavloCard, so
        // one assertion covers both.
        auto* card = qobject_cast<KavloCard*>(screen->findChild<QWidget*>(QLatin1String(name)));
        ASSERT_NE(card, nullptr) << name;
        EXPECT_EQ(card->targetLook().border.alpha(), 0) << name;
    }
    auto* share = qobject_cast<KavloCard*>(screen->shareCard());
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->targetLook().border, QColor::fromRgba(kavlo::kHairline));
}

TEST_F(LinkedDevicesTest, AnUnnamedDeviceWithoutPlatformReadsAsAndroid) {
    // Replaces the two linked devices with one whose name is present but empty and whose platform
    // and last-seen fields are absent.
    scriptReply(200, R"({"success":true,"devices":[{"device_id":"x1","device_name":""}]})", 1,
                QStringLiteral("/api/sync/devices"));
    LinkedDevicesScreen* screen = makeDevices();
    const auto cards = screen->deviceCards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->findChild<QLabel*>(QStringLiteral("deviceName"))->text(), QStringLiteral("Unnamed device"));
    EXPECT_EQ(cards[0]->findChild<QLabel*>(QStringLiteral("devicePlatform"))->text(), QStringLiteral("Android"));
    EXPECT_EQ(cards[0]->findChild<QLabel*>(QStringLiteral("deviceLastSeen"))->text(),
              QStringLiteral("Last active: Not activated yet"));
}

TEST_F(LinkedDevicesTest, AFailedListShowsTheEmptyState) {
    scriptReply(500, "{}", 1, QStringLiteral("/api/sync/devices"));
    LinkedDevicesScreen* screen = makeDevices();
    // Two devices are linked on the server, so the empty list comes from the failed request alone.
    EXPECT_TRUE(screen->devices().empty());
    EXPECT_NE(screen->emptyState(), nullptr);
    EXPECT_NE(screen->shareCard(), nullptr);
}

TEST_F(LinkedDevicesTest, OwnerUnlinksAnotherDeviceAndTheListReloads) {
    LinkedDevicesScreen* screen = makeDevices();
    QStringList messages;
    // Connected before the removal starts, so that its message cannot be missed.
    QObject::connect(screen, &LinkedDevicesScreen::messageShown, [&](const QString& t, bool) { messages << t; });
    screen->confirmRemove(QStringLiteral("device-B"), false);
    click(waitFor(QStringLiteral("confirmOk")));
    // Waits for the message and for the end of the reload, since the device count below is right
    // only after both.
    waitUntil([&] { return !messages.isEmpty() && !screen->loading(); });
    EXPECT_EQ(messages, QStringList{QStringLiteral("Device unlinked")});
    EXPECT_EQ(standin::sync::linkedDevices(*standin, workspace), QStringList{QStringLiteral("device-A")});
    EXPECT_EQ(screen->devices().size(), 1u);
}

// Other roles are not offered the unlink, and the server refuses one sent with a staff grant.
TEST_F(LinkedDevicesTest, UnlinkIsTheOwnersOnly) {
    // Set before the screen is made, so the cards are built for this role.
    state().setSupervisorSession(QStringLiteral("Sara"), QStringLiteral("s1"));
    LinkedDevicesScreen* screen = makeDevices();
    EXPECT_FALSE(screen->canUnlink());
    for (QWidget* card : screen->deviceCards())
        EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("deviceUnlink")), nullptr);

    standin::account::addStaffPassword(*standin, workspace, QStringLiteral("staff-pass"));
    // From here on the screen is left out: the request goes straight to the server with a staff
    // grant.
    ASSERT_TRUE(*await(context.api.staffLogin(QStringLiteral("device-S"), QStringLiteral("staff-pass"), workspace)));
    // The fallback is true, so a request that fails without an answer fails the test; only an
    // answered refusal passes.
    EXPECT_FALSE(await(context.sync.unlinkDevice(QStringLiteral("device-B"))).value_or(true));
    EXPECT_EQ(standin::sync::linkedDevices(*standin, workspace),
              (QStringList{QStringLiteral("device-A"), QStringLiteral("device-B")}));
}

}  // namespace kavlo_test
