/*
 * Checks how scanned codes are told from ordinary input on two routes, keys typed by a scanner
 * that acts as a keyboard and lines read from a serial port, and then the sheet that offers both.
 * The key tests move a fake clock by hand, so the gaps between keys are exact however slowly the
 * test runs. The serial tests write to one end of a pseudo-terminal while a session or a sheet
 * reads the other, and the bytes arrive only while the event loop runs. A serial test therefore
 * chooses mode and port, connects, writes, and then processes events before it checks.
 */
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"
#include "utils/clock.h"
#include "widgets/barcode_wedge.h"
#include "widgets/barcode_wedge_listener.h"
#include "widgets/serial_scanner_session.h"
#include "ui/fonts.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_ui_settings.h"
#include "widgets/barcode_scanner_page.h"
#include "widgets/windows_scanner_sheet.h"

#include "await.h"
#include "wait.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using Key = BarcodeWedge::Key;

// The fields of a key are, in order: pressed rather than released, auto-repeat, Enter, and the
// text.
Key press(const QString& text) { return Key{true, false, false, text}; }
Key enter() { return Key{true, false, true, QStringLiteral("\r")}; }

// One step of a scripted burst: wait this long, then press this key.
struct Step {
    // The clock moves by this much before the key, so the first step's value counts from the
    // clock's start.
    qint64 afterMs;
    Key key;
};

struct WedgeCase {
    const char* name;
    QList<Step> steps;
    QStringList scans;          // codes the callback receives
    bool lastHandled;           // whether the final key was consumed
};

// The gap stands before each character, the first included, and Enter has its own. For example
// "1234" with 5 and 100 puts the digits at 5, 10, 15 and 20 ms and Enter at 120.
QList<Step> typed(const QString& text, qint64 gapMs, qint64 enterAfterMs) {
    QList<Step> steps;
    for (const QChar c : text) steps.append({gapMs, press(QString(c))});
    steps.append({enterAfterMs, enter()});
    return steps;
}

TEST(BarcodeWedge, RecognisesFastBurstsEndedByEnter) {
    // Builds 9, 9, a pause of 150 ms, then 1, 2, 3, 4 and Enter. The Enter of the first part is
    // removed so that both parts form one run of keys.
    QList<Step> paused = typed(QStringLiteral("99"), 5, 0);
    paused.removeLast();
    paused += typed(QStringLiteral("1234"), 150, 5);
    paused[2].afterMs = 150;  // the pause comes before "1"
    // `typed` put 150 ms before each of the four digits; from index 3 on, the gaps go back to 5,
    // which leaves a single pause.
    for (int i = 3; i < paused.size(); ++i) paused[i].afterMs = 5;

    // The keys become 4, 3, a repeat of 3, the release of 3, 2, 1 and Enter. If the two inserted
    // keys counted, the code would read 433321 instead of 4321.
    QList<Step> repeats = typed(QStringLiteral("4321"), 5, 5);
    repeats.insert(2, Step{5, Key{true, true, false, QStringLiteral("3")}});
    repeats.insert(3, Step{1, Key{false, false, false, QStringLiteral("3")}});

    // The cases fix the limits from both sides: a gap of 100 ms still belongs to the burst and 101
    // does not; four characters make a code and three do not. An Enter that ends no code is
    // reported as not handled, so it can go on to whatever has the focus.
    const WedgeCase cases[] = {
        {"eight digits 5 ms apart", typed(QStringLiteral("12345678"), 5, 5), {QStringLiteral("12345678")}, true},
        {"enter too late", typed(QStringLiteral("12345678"), 5, 101), {}, false},
        {"enter at exactly 100 ms", typed(QStringLiteral("1234"), 5, 100), {QStringLiteral("1234")}, true},
        {"three characters", typed(QStringLiteral("123"), 5, 5), {}, false},
        {"four characters", typed(QStringLiteral("ABCD"), 5, 5), {QStringLiteral("ABCD")}, true},
        {"pause inside a burst drops what came before", paused, {QStringLiteral("1234")}, true},
        {"spaces around the burst are trimmed", typed(QStringLiteral("  5678  "), 5, 5), {QStringLiteral("5678")}, true},
        {"repeats and key-ups are ignored", repeats, {QStringLiteral("4321")}, true},
        {"control characters are ignored", {{5, press(QStringLiteral("\t"))}, {5, press(QString())}}, {}, false},
    };
    for (const auto& c : cases) {
        // A new clock and wedge for each case, so no characters or times carry over from the one
        // before.
        FakeClock clock;
        QStringList scans;
        BarcodeWedge wedge(clock, [&](const QString& code) { scans << code; });
        bool handled = false;
        for (const auto& step : c.steps) {
            clock.advanceMs(step.afterMs);
            handled = wedge.handleKey(step.key);
        }
        EXPECT_EQ(scans, c.scans) << c.name;
        EXPECT_EQ(handled, c.lastHandled) << c.name;
        // An Enter empties the buffer whether or not it made a code, otherwise rejected characters
        // would lead the next scan. The case that does not end in Enter is exempt.
        EXPECT_TRUE(wedge.buffer().isEmpty() || !c.steps.last().key.enter) << c.name;
    }
}

TEST(BarcodeWedge, FirstKeyAfterStartCountsFromTheEpoch) {
    FakeClock clock;
    QStringList scans;
    BarcodeWedge wedge(clock, [&](const QString& code) { scans << code; });
    // An Enter alone right away: the gap since the epoch is huge, nothing is scanned.
    EXPECT_FALSE(wedge.handleKey(enter()));
    EXPECT_TRUE(scans.isEmpty());
}

// The listener as a wrapper: keys go through the window as the system delivers them.
TEST(BarcodeWedgeListener, ConsumesOnlyTheEnterOfAScan) {
    FakeClock clock;
    QStringList scans;
    auto* field = new QLineEdit;
    int returnPressed = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returnPressed; });
    BarcodeWedgeListener listener(field, [&](const QString& code) { scans << code; }, clock);
    listener.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&listener));
    field->setFocus();
    QWindow* window = listener.windowHandle();

    // The second scan follows at once, which shows that the first one's characters are gone from
    // the buffer: the result is 2222, not 61112222.
    for (const char* digits : {"6111", "2222"}) {
        for (const char* p = digits; *p; ++p) {
            clock.advanceMs(5);
            // The digit is turned into its key code by its distance from '0', so the strings may
            // hold digits only. A click is a press and a release, and the release must not add a
            // character.
            QTest::keyClick(window, Qt::Key(Qt::Key_0 + (*p - '0')));
        }
        clock.advanceMs(5);
        QTest::keyClick(window, Qt::Key_Return);
    }
    EXPECT_EQ(scans, (QStringList{QStringLiteral("6111"), QStringLiteral("2222")}));
    EXPECT_EQ(field->text(), QStringLiteral("61112222"));  // keys typed into a focused field feed it as usual
    EXPECT_EQ(returnPressed, 0);                            // the Enters of the scans were swallowed

    // A slow typist: the Enter goes on to the field.
    clock.advanceMs(500);
    // Nothing has been buffered since the last scan and 500 ms is beyond the limit, so this Enter
    // is an ordinary one.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(returnPressed, 1);
    EXPECT_EQ(scans.size(), 2);
}

// The scanner belongs to the screen in view: a page over it holds the scan (not handed on, its
// Enter swallowed, its code taken out of the page's field); a hidden screen leaves the keys alone.
TEST(BarcodeWedgeListener, HoldsScansUnderAPageAndLeavesKeysAloneWhileHidden) {
    FakeClock clock;
    QStringList scans;
    QWidget window;
    window.resize(600, 400);
    auto* layout = new QVBoxLayout(&window);
    auto* screen = new QLineEdit;
    auto* listener = new BarcodeWedgeListener(screen, [&](const QString& code) { scans << code; }, clock);
    auto* other = new QLineEdit;
    int otherEnters = 0;
    QObject::connect(other, &QLineEdit::returnPressed, [&] { ++otherEnters; });
    layout->addWidget(listener);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Types the digits 5 ms apart and then Enter, to the window rather than to a widget, so
    // whichever field has the focus receives them.
    const auto scan = [&](const char* digits) {
        for (const char* p = digits; *p; ++p) {
            clock.advanceMs(5);
            QTest::keyClick(window.windowHandle(), Qt::Key(Qt::Key_0 + (*p - '0')));
        }
        clock.advanceMs(5);
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        kavlo_test::settle();
    };

    // The page is opened from `screen`, the widget inside the listener, so it covers the very
    // screen the scanner belongs to.
    auto* page = new KavloModalHost(screen, KavloModalHost::Kind::dialog, KavloModalHost::Layer::window);
    auto* pageField = new QLineEdit;
    int pageEnters = 0;
    QObject::connect(pageField, &QLineEdit::returnPressed, [&] { ++pageEnters; });
    page->setContent(pageField);
    // Becomes null if the host is destroyed, so the wait below can test it without touching a
    // deleted object.
    QPointer<KavloModalHost> host(page);
    // Starts the modal without waiting for it, so the test can go on while the page is open. The
    // host is passed as a parameter because the coroutine keeps its parameters; a capture would be
    // lost with the temporary lambda.
    [](KavloModalHost* p) -> QCoro::Task<> { co_await runKavloModal(p); }(page);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return host && host->progress() >= 1.0; }));
    pageField->setFocus();
    // Text already in the field, with a space at its end, shows that just the four scanned
    // characters are taken out again.
    pageField->setText(QStringLiteral("name "));
    scan("6111");
    EXPECT_TRUE(scans.isEmpty());
    EXPECT_EQ(pageField->text(), QStringLiteral("name "));
    EXPECT_EQ(pageEnters, 0);
    host->closeNow();
    kavlo_test::settle();

    // With the page gone the same listener hands scans on. Only 6222 arrives, so the held 6111 was
    // dropped and not delivered late.
    scan("6222");
    EXPECT_EQ(scans, QStringList{QStringLiteral("6222")});

    listener->hide();
    other->setFocus();
    // The hidden listener lets the whole burst through: the digits and the Enter reach the other
    // field, and the scan count stays at 1.
    scan("6333");
    EXPECT_EQ(scans.size(), 1);
    EXPECT_EQ(other->text(), QStringLiteral("6333"));
    EXPECT_EQ(otherEnters, 1);
}

TEST(SerialLineBuffer, AssemblesLines) {
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        // Must have one entry per chunk, since both lists are read with the same index.
        QList<std::optional<QString>> results;  // after each chunk
    };
    // Only a line feed ends a code, and the carriage return before it is dropped: "123" gives
    // nothing yet, then "45\r\n" completes 12345. Empty lines are skipped within the same call, so
    // "\r\n\r\nabc\n" gives abc at once. Byte 0xE9 becomes the one character é, as in Latin-1.
    const Case cases[] = {
        {"two chunks", {"123", "45\r\n"}, {std::nullopt, QStringLiteral("12345")}},
        {"blank lines skipped", {"\r\n\r\nabc\n"}, {QStringLiteral("abc")}},
        {"carriage return only never ends a code", {"123\r", "456\r"}, {std::nullopt, std::nullopt}},
        {"bytes above 127 are one character each", {"\xe9" "t\xe9\n"}, {QStringLiteral("\u00e9t\u00e9")}},
    };
    for (const auto& c : cases) {
        // One buffer serves the chunks of a case, so an unfinished line is carried into the next
        // `append`.
        SerialLineBuffer buffer;
        for (qsizetype i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(buffer.append(c.chunks[i]), c.results[i]) << c.name;
    }
}

// A pseudo-terminal pair standing in for a scanner on a serial port: the test writes to the
// master side, the session reads the slave side. (libserialport itself refuses pseudo-terminals:
// they answer its modem-line query with "inappropriate ioctl".)
class PtySerialPorts final : public SerialPorts {
public:
    // The slave side can be opened only after `grantpt` and `unlockpt`. If a step fails,
    // `slaveName` stays empty, which some tests check first. The name is copied at once because
    // `ptsname` returns a shared buffer. O_NOCTTY keeps the terminal from becoming the process's
    // controlling one.
    PtySerialPorts() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slaveName = QString::fromLocal8Bit(ptsname(master));
    }
    ~PtySerialPorts() override { closeMaster(); }

    // The master must still be open. A failed assertion here leaves this function but not the test
    // that called it.
    void write(const QByteArray& bytes) { ASSERT_EQ(::write(master, bytes.constData(), bytes.size()), bytes.size()); }
    // Setting -1 makes a second call harmless, so a test can close the master early and the
    // destructor does nothing more.
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }

    QStringList list() override { return listed; }
    std::unique_ptr<SerialPortHandle> openForReading(const QString& name, const SerialLineSettings& settings,
                                                     QString* error) override {
        // Recorded before the port is opened, so a failed attempt is listed too. The speed is not
        // applied to the pseudo-terminal; the tests check it from this list.
        opened.append({name, settings});
        // Without O_NONBLOCK a read with no bytes waiting would block the thread that also runs
        // the event loop.
        const int fd = ::open(name.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            if (error) *error = QString::fromLocal8Bit(strerror(errno));
            return nullptr;
        }
        // In its normal mode the terminal would hold back a line until it is complete and turn
        // carriage returns into line feeds. Raw mode delivers the bytes as they were written, so
        // partial lines reach the session.
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
        return std::make_unique<Handle>(fd);
    }

    // Owns the descriptor and closes it when destroyed, so closing a port means letting go of its
    // handle.
    struct Handle final : SerialPortHandle {
        explicit Handle(int fd) : fd(fd) {}
        ~Handle() override { ::close(fd); }
        // Reads until nothing is waiting: 600 bytes come as 256, 256 and 88, and then EAGAIN ends
        // the loop with true. False means the port can no longer be read; bytes appended before
        // that stay in `into`.
        bool readAvailable(QByteArray& into) override {
            char buf[256];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof(buf));
                if (n > 0) {
                    into.append(buf, n);
                    continue;
                }
                // `errno` is looked at only after a negative result, because a read that returns 0
                // does not set it.
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
                return false;  // EIO once the other side has gone
            }
        }
        int fd;
    };

    int master = -1;
    QString slaveName;
    QStringList listed;
    // One entry per attempt to open, which lets a test see that nothing was opened as well as with
    // what settings.
    QList<std::pair<QString, SerialLineSettings>> opened;
};

TEST(SerialScannerSession, ReadsOneCodeFromThePort) {
    // Ports and preferences are declared before the session that is given them by reference, so
    // they are destroyed after it.
    PtySerialPorts ports;
    ASSERT_FALSE(ports.slaveName.isEmpty());
    ports.listed = {ports.slaveName};
    MemoryPreferences prefs;
    SerialScannerSession session(ports, prefs);
    QSignalSpy codes(&session, &SerialScannerSession::codeRead);

    session.loadPrefs();
    session.refreshPorts();
    session.setMode(QStringLiteral("serial"));
    session.selectPort(ports.slaveName);
    session.setBaud(19200);
    session.connectSerial();
    ASSERT_EQ(session.status(), SerialStatus::ready);
    ASSERT_EQ(ports.opened.size(), 1);
    EXPECT_EQ(ports.opened[0].second, (SerialLineSettings{19200, 8, 1}));
    // Connecting remembers the choice.
    EXPECT_EQ(prefs.getString(QStringLiteral("scanner_mode")), QStringLiteral("serial"));
    EXPECT_EQ(prefs.getString(QStringLiteral("scanner_com_port")), ports.slaveName);
    EXPECT_EQ(prefs.getInt(QStringLiteral("scanner_baud")), 19200);

    // An empty line, which must not count as a code, and then the start of one. The wait shows
    // that 123 alone is not reported.
    ports.write("\r\n123");
    kavlo_test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(codes.count(), 0);
    // Completes 12345 and brings a second whole line in the same write, which must not become a
    // second code.
    ports.write("45\r\nmore\n");
    ASSERT_TRUE(codes.wait(2000));
    EXPECT_EQ(codes.at(0).at(0).toString(), QStringLiteral("12345"));
    EXPECT_EQ(session.lastCode(), QStringLiteral("12345"));
    // Gives the second line time to be reported before the count is checked.
    kavlo_test::processEventsFor(std::chrono::milliseconds(60));
    EXPECT_EQ(codes.count(), 1);  // one code per sheet
}

TEST(SerialScannerSession, ReadErrorKeepsThePortOpenUntilHidMode) {
    PtySerialPorts ports;
    ports.listed = {ports.slaveName};
    MemoryPreferences prefs;
    SerialScannerSession session(ports, prefs);
    session.setMode(QStringLiteral("serial"));
    session.selectPort(ports.slaveName);
    session.connectSerial();
    ASSERT_EQ(session.status(), SerialStatus::ready);

    ports.closeMaster();  // the scanner is unplugged
    // The session learns of the loss from a failed read, which happens only while events run.
    kavlo_test::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(session.status(), SerialStatus::error);
    // The error changes the status but does not let go of the handle. `isOpen` therefore does not
    // mean that the port works; the status has to be asked as well.
    EXPECT_TRUE(session.isOpen());

    session.setMode(QStringLiteral("hid"));
    EXPECT_EQ(session.status(), SerialStatus::idle);
    EXPECT_FALSE(session.isOpen());
}

TEST(SerialScannerSession, RememberedPortThatIsGone) {
    PtySerialPorts ports;
    MemoryPreferences prefs;
    prefs.setString(QStringLiteral("scanner_mode"), QStringLiteral("serial"));
    prefs.setString(QStringLiteral("scanner_com_port"), QStringLiteral("/dev/kavlo-no-such-port"));
    prefs.setInt(QStringLiteral("scanner_baud"), 4800);
    SerialScannerSession session(ports, prefs);
    session.loadPrefs();
    EXPECT_EQ(session.mode(), QStringLiteral("serial"));
    EXPECT_EQ(session.baud(), 4800);
    // Loading takes the remembered name as it is, without checking it against the ports present.
    // The missing port shows only when it is opened.
    ASSERT_EQ(session.selectedPort(), QStringLiteral("/dev/kavlo-no-such-port"));

    session.connectSerial();
    EXPECT_EQ(session.status(), SerialStatus::error);
    EXPECT_FALSE(session.isOpen());

    // The list is empty, so the refresh drops the chosen port, and the error that belonged to it
    // goes back to idle.
    session.refreshPorts();
    EXPECT_FALSE(session.selectedPort());
    EXPECT_EQ(session.status(), SerialStatus::idle);
}

// Uses the real serial library, so it may count on no port being there: a device name that does
// not exist must give no handle and a reason.
TEST(LibSerialPorts, UnknownPortFailsWithAReason) {
    LibSerialPorts ports;
    QString error;
    EXPECT_EQ(ports.openForReading(QStringLiteral("/dev/kavlo-no-such-port"), {}, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    const QStringList listed = ports.list();  // whatever the machine has; it must not fail
    for (const auto& name : listed) EXPECT_FALSE(name.isEmpty());
}


// The scanner sheet as the user meets it: opened from a window, driven with keys and clicks.
class ScannerSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fonts are loaded once per process, while the fixture is built anew for each test.
        static bool fonts = false;
        if (!fonts) loadKavloFonts();
        fonts = true;
        setKavloUiSettings({QStringLiteral("en"), false});
        window.resize(900, 700);
        window.show();
        // A field reports the focus only in the active window, and the tests wait for that before
        // they type.
        QApplication::setActiveWindow(&window);
    }
    // The settings are global to the process, so they are put back to English for the tests that
    // follow.
    void TearDown() override { setKavloUiSettings({QStringLiteral("en"), false}); }

    // Runs for as long as the sheet is open and stores its answer when it closes. What the
    // pointers refer to must live that long; the language is taken by value so that it does too.
    static QCoro::Task<> openSheet(QWidget* window, QString language, SerialPorts* ports, Preferences* prefs,
                                   std::optional<std::optional<QString>>* result) {
        result->emplace(co_await BarcodeScannerPage::open(window, std::move(language), *ports, *prefs));
    }

    // Opens the sheet and waits until it has entered.
    ScannerSheet* open(const QString& language = QStringLiteral("en")) {
        // The task is not awaited: it runs up to the open sheet, control returns here, and the
        // rest follows when the sheet closes.
        openSheet(&window, language, &ports, &prefs, &result);
        KavloModalHost* host = nullptr;
        // Waits for the entrance to finish, because clicks aimed at a sheet still moving could
        // miss their target. On a timeout the result is null, which the tests assert against.
        const bool entered = QTest::qWaitFor([&] { return (host = window.findChild<KavloModalHost*>()) && host->progress() >= 1.0; }, 5000);
        EXPECT_TRUE(entered);
        return entered ? host->findChild<ScannerSheet*>() : nullptr;
    }
    bool closed() {
        // Waits for the host to be gone as well as for the answer; otherwise the next `open` could
        // find the old host and return its sheet.
        return QTest::qWaitFor([this] { return result.has_value() && window.findChild<KavloModalHost*>() == nullptr; }, 5000);
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // Members are destroyed in reverse order, the window last, so a test closes its sheet before
    // it ends: the sheet was given `ports` and `prefs` by reference.
    QWidget window;
    PtySerialPorts ports;
    MemoryPreferences prefs;
    // Two levels: the outer one is empty while the sheet is open, the inner one is empty when it
    // closed without a code. It must be reset before a second sheet, or `closed` would see the old
    // answer.
    std::optional<std::optional<QString>> result;
};

TEST_F(ScannerSheetTest, KeyboardModeTakesPrintableTextAndEnter) {
    ScannerSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->showsSerialBody());
    EXPECT_TRUE(sheet->okButton()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->hidField()->hasFocus(); }, 3000));
    // Sits at the bottom of the window.
    EXPECT_EQ(sheet->mapTo(&window, QPoint(0, sheet->height())).y(), window.height());

    QTest::keyClicks(sheet->hidField(), QStringLiteral("   "));
    QTest::keyClick(sheet->hidField(), Qt::Key_Return);  // only spaces: nothing happens
    EXPECT_FALSE(result.has_value());
    sheet->hidField()->clear();
    QTest::keyClicks(sheet->hidField(), QStringLiteral(" 6111"));
    // An accented letter, an Arabic-Indic digit and a tab, sent as raw key events since they carry
    // their text without a matching key code. None may enter the field.
    for (const QString& text : {QStringLiteral("\u00e9"), QStringLiteral("\u0663"), QStringLiteral("\t")}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(sheet->hidField(), &key);
    }
    // A paste is filtered character by character, not refused as a whole: the Arabic digit and the
    // no-break space go, and " 22 " remains.
    sheet->hidField()->insert(QStringLiteral("\u0662 22\u00a0 "));  // a paste
    EXPECT_EQ(sheet->hidField()->text(), QStringLiteral(" 6111 22 "));  // outside printable ASCII: dropped
    QTest::keyClick(sheet->hidField(), Qt::Key_Return);
    ASSERT_TRUE(closed());
    // The outer spaces are trimmed on submitting, while the one inside the code stays.
    EXPECT_EQ(*result, QStringLiteral("6111 22"));
}

TEST_F(ScannerSheetTest, OkSubmitsCancelAndEscapeGiveNothing) {
    ScannerSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->hidField(), QStringLiteral("ABCD"));
    click(sheet->okButton());
    ASSERT_TRUE(closed());
    EXPECT_EQ(*result, QStringLiteral("ABCD"));

    // Both ways out are tried with 1234 already typed, to show that the text is discarded and not
    // handed over.
    for (const bool escape : {false, true}) {
        result.reset();
        sheet = open();
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->hidField(), QStringLiteral("1234"));
        if (escape) {
            QTest::keyClick(sheet->hidField(), Qt::Key_Escape);
        } else {
            click(sheet->cancelButton());
        }
        ASSERT_TRUE(closed());
        EXPECT_FALSE(result->has_value());
    }
}

TEST_F(ScannerSheetTest, SerialModeConnectsReadsOneCodeAndRemembersTheChoice) {
    ASSERT_FALSE(ports.slaveName.isEmpty());
    // The first name is not a real port, so a wrong choice in the list would fail to connect.
    ports.listed = {QStringLiteral("/dev/ttyS-none"), ports.slaveName};
    ScannerSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const QVector<QRectF> pills = sheet->modeSwitch()->pillRects();
    // The second pill is the serial mode and the first the keyboard mode.
    QTest::mouseClick(sheet->modeSwitch(), Qt::LeftButton, {}, pills[1].center().toPoint());
    ASSERT_TRUE(sheet->showsSerialBody());
    EXPECT_FALSE(sheet->okButton()->isVisible());
    // The mode is stored on switching, before anything is connected.
    EXPECT_EQ(prefs.getString(QStringLiteral("scanner_mode")), QStringLiteral("serial"));
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Not connected"));
    EXPECT_FALSE(sheet->connectButton()->isEnabled());  // no port chosen yet

    // Choose the second port and 19200 bps with the keyboard.
    sheet->portBox()->setFocus();
    // Nothing is selected at first, so the first Down picks entry 0 and the second entry 1, the
    // pseudo-terminal.
    QTest::keyClick(sheet->portBox(), Qt::Key_Down);
    QTest::keyClick(sheet->portBox(), Qt::Key_Down);
    ASSERT_EQ(sheet->session().selectedPort(), ports.slaveName);
    sheet->baudBox()->setFocus();
    QTest::keyClick(sheet->baudBox(), Qt::Key_Down);
    EXPECT_EQ(sheet->session().baud(), 19200);
    EXPECT_EQ(sheet->baudBox()->currentText(), QStringLiteral("19200 bps"));
    ASSERT_TRUE(sheet->connectButton()->isEnabled());
    EXPECT_EQ(sheet->connectButton()->label(), QStringLiteral("Connect"));

    click(sheet->connectButton());
    ASSERT_EQ(sheet->session().status(), SerialStatus::ready);
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Scanner connected and ready"));
    EXPECT_EQ(sheet->connectButton()->label(), QStringLiteral("Disconnect"));
    EXPECT_EQ(sheet->connectButton()->fill().rgba(), 0xFFC84949u);
    // While the port is open the port, speed and refresh controls are locked, so what they show
    // stays what is in use.
    EXPECT_FALSE(sheet->portBox()->isEnabled());
    EXPECT_FALSE(sheet->baudBox()->isEnabled());
    EXPECT_FALSE(sheet->refreshButton()->isEnabled());
    EXPECT_TRUE(sheet->pulsingDot()->isVisible());
    EXPECT_TRUE(sheet->pulsingDot()->pulsing());
    ASSERT_EQ(ports.opened.size(), 1);
    EXPECT_EQ(ports.opened[0].second, (SerialLineSettings{19200, 8, 1}));
    EXPECT_EQ(prefs.getString(QStringLiteral("scanner_com_port")), ports.slaveName);
    EXPECT_EQ(prefs.getInt(QStringLiteral("scanner_baud")), 19200);

    ports.write("\r\n987");
    // The unfinished line must leave the sheet open; the next write completes 98765, and the sheet
    // closes by itself without a click.
    kavlo_test::processEventsFor(std::chrono::milliseconds(80));
    EXPECT_FALSE(result.has_value());
    ports.write("65\r\n");
    ASSERT_TRUE(closed());
    EXPECT_EQ(*result, QStringLiteral("98765"));

    // The next sheet starts idle with the remembered mode, port and speed.
    result.reset();
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->showsSerialBody());
    EXPECT_EQ(sheet->session().status(), SerialStatus::idle);
    EXPECT_EQ(sheet->portBox()->currentText(), ports.slaveName);
    EXPECT_EQ(sheet->baudBox()->currentText(), QStringLiteral("19200 bps"));
    EXPECT_EQ(ports.opened.size(), 1);  // opening the sheet connects nothing
    click(sheet->cancelButton());
    ASSERT_TRUE(closed());
}

TEST_F(ScannerSheetTest, RememberedPortThatIsGoneEndsInErrorThenRefreshClearsIt) {
    prefs.setString(QStringLiteral("scanner_mode"), QStringLiteral("serial"));
    prefs.setString(QStringLiteral("scanner_com_port"), QStringLiteral("/dev/kavlo-no-such-port"));
    ScannerSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // The remembered port is not in the list, so the box has no entry for it, yet the session
    // still holds the name. That is why Connect is enabled below.
    EXPECT_EQ(sheet->portBox()->currentIndex(), -1);  // the hint shows
    EXPECT_EQ(sheet->portBox()->placeholderText(), QStringLiteral("Select port"));
    ASSERT_TRUE(sheet->connectButton()->isEnabled());
    click(sheet->connectButton());
    EXPECT_EQ(sheet->session().status(), SerialStatus::error);
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Failed to open port"));
    EXPECT_FALSE(result.has_value());  // the sheet never closes on an error

    // Refreshing drops the name that is not listed, and with no port chosen Connect is disabled
    // again.
    click(sheet->refreshButton());
    EXPECT_FALSE(sheet->session().selectedPort());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Not connected"));
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    click(sheet->cancelButton());
    ASSERT_TRUE(closed());
}

TEST_F(ScannerSheetTest, SwitchingToKeyboardModeClosesThePort) {
    ports.listed = {ports.slaveName};
    prefs.setString(QStringLiteral("scanner_mode"), QStringLiteral("serial"));
    prefs.setString(QStringLiteral("scanner_com_port"), ports.slaveName);
    ScannerSheet* sheet = open(QStringLiteral("ar"));
    ASSERT_NE(sheet, nullptr);
    // In Arabic the sheet is mirrored, but the code field keeps running left to right, as codes
    // are read.
    EXPECT_EQ(sheet->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(sheet->hidField()->layoutDirection(), Qt::LeftToRight);
    click(sheet->connectButton());
    ASSERT_TRUE(sheet->session().isOpen());
    EXPECT_EQ(sheet->statusText(), QStringLiteral("الماسح متصل وجاهز"));

    const QVector<QRectF> pills = sheet->modeSwitch()->pillRects();
    // Leaving serial mode lets go of the port at once, without pressing Disconnect first.
    QTest::mouseClick(sheet->modeSwitch(), Qt::LeftButton, {}, pills[0].center().toPoint());
    EXPECT_FALSE(sheet->session().isOpen());
    EXPECT_EQ(sheet->session().status(), SerialStatus::idle);
    EXPECT_FALSE(sheet->showsSerialBody());
    EXPECT_EQ(prefs.getString(QStringLiteral("scanner_mode")), QStringLiteral("hid"));
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->hidField()->hasFocus(); }, 3000));

    // Closing the sheet in any way closes the port too.
    QTest::mouseClick(sheet->modeSwitch(), Qt::LeftButton, {}, pills[1].center().toPoint());
    // The port is still chosen after the switch back, so it can be connected again straight away.
    click(sheet->connectButton());
    ASSERT_TRUE(sheet->session().isOpen());
    // The sheet sits at the bottom of the window, so a point near the top left corner falls on the
    // host around it.
    QTest::mouseClick(window.findChild<KavloModalHost*>(), Qt::LeftButton, {}, QPoint(5, 5));  // a tap outside
    ASSERT_TRUE(closed());
    EXPECT_FALSE(result->has_value());
    ports.write("123\n");  // nobody reads any more
    // Events run once more, so a reader left behind by the closed sheet would still act on these
    // bytes and show itself here.
    kavlo_test::processEventsFor(std::chrono::milliseconds(60));
}

}  // namespace
