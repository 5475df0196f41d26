// Renders the shared controls in Arabic and English as a person would see them. With
// KAVLO_CONTROL_SHOTS set to a folder, the renders are written there as PNG files to look at.

#include "ui/kavlo_icons.h"
#include "platform/clipboard.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/installer_launcher.h"
#include "platform/preferences.h"
#include "platform/serial_ports.h"
#include "services/update_service.h"
#include "ui/fonts.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_ui_settings.h"
#include "utils/clock.h"
#include "widgets/app_bar_add_button.h"
#include "widgets/barcode_scanner_page.h"
#include "widgets/dashboard_header_banner.h"
#include "widgets/doc_lookup_dialog.h"
#include "widgets/private_amount.h"
#include "widgets/record_search_bar.h"
#include "widgets/update_dialog.h"
#include "widgets/whatsapp_icon.h"
#include "widgets/windows_scanner_sheet.h"

#include "await.h"
#include "kavlo_test.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Does nothing when the variable is unset or empty, so the tests then run for their expectations
// alone. Otherwise the folder is created if needed and a picture of the same name is overwritten.
// The results of mkpath and save are not looked at, so a failed write leaves the test result as it
// is.
void save(const QImage& img, const QString& name) {
    const QString dir = qEnvironmentVariable("KAVLO_CONTROL_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    img.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A port that is always there and never sends anything.
class QuietPorts final : public SerialPorts {
public:
    // The scanner test connects to COM3 from this list and then asks for COM9, which is not in it.
    // openForReading ignores the port name, so this list is the one place where the two differ.
    QStringList list() override { return {QStringLiteral("COM3"), QStringLiteral("COM7")}; }
    std::unique_ptr<SerialPortHandle> openForReading(const QString&, const SerialLineSettings&, QString*) override {
        struct Handle final : SerialPortHandle {
            // A read that succeeds but leaves the buffer as it was: the port stays healthy and no
            // barcode comes in.
            bool readAvailable(QByteArray&) override { return true; }
        };
        return std::make_unique<Handle>();
    }
};

class ControlShotsTest : public kavlo_test::KavloTest {
protected:
    // gtest builds a new fixture for each test, so the static flag keeps the fonts from being
    // loaded again by later tests in the same process.
    ControlShotsTest() {
        static bool fonts = false;
        if (!fonts) loadKavloFonts();
        fonts = true;
    }
    // The UI settings outlive the fixture, and a failed ASSERT can end a loop while Arabic is set.
    // Going back to English here keeps the next test independent of that.
    ~ControlShotsTest() override { setKavloUiSettings({QStringLiteral("en"), false}); }

    // A fresh window in the language's direction.
    std::unique_ptr<QWidget> window(const QString& language, QSize size) {
        // The language is set before the window and its children are built, so they are created
        // under the settings they will be drawn with.
        setKavloUiSettings({language, false});
        auto w = std::make_unique<QWidget>();
        w->resize(size);
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor(0xF4, 0xF7, 0xF5));
        w->setPalette(pal);
        w->show();
        QApplication::setActiveWindow(w.get());
        return w;
    }
    // Polls until a modal host is among the window's children and its progress has reached 1.0, so
    // a picture is not taken halfway through the opening. After five seconds it records a failure
    // and returns null. EXPECT does not end the test, which is why callers check the pointer with
    // ASSERT_NE.
    static KavloModalHost* settledHost(QWidget* w) {
        KavloModalHost* host = nullptr;
        const bool ok = QTest::qWaitFor([&] { return (host = w->findChild<KavloModalHost*>()) && host->progress() >= 1.0; }, 5000);
        EXPECT_TRUE(ok);
        return ok ? host : nullptr;
    }
    // Closes with an empty result and runs events until the host is gone from the window. In the
    // lookup and scanner tests the clipboard, ports and preferences are declared after the window
    // and so destroyed before it; closing first ends the dialog while they still exist.
    static void closeAll(QWidget* w) {
        if (auto* host = w->findChild<KavloModalHost*>()) host->closeWith({});
        (void)QTest::qWaitFor([w] { return w->findChild<KavloModalHost*>() == nullptr; }, 3000);
    }
};

const char* const kLanguages[] = {"ar", "en"};

TEST_F(ControlShotsTest, DocLookupDialog) {
    for (const char* lang : kLanguages) {
        const QString language = QString::fromLatin1(lang);
        auto w = window(language, {760, 560});
        MemoryClipboard clipboard;
        auto loader = [](kavlo::books::StorageKey list) -> std::optional<std::vector<Json>> {
            if (list.name() != QLatin1String("kavlo_sales")) return std::vector<Json>{};
            return std::vector<Json>{Json::parse(
                R"({"docNo":"SI-000012","customerName":"مؤسسة النور للتجارة","total":1500.5,"date":"2024-03-05T10:00:00.000"})")};
        };
        // The result is not awaited: the dialog lives on the event loop while the test goes on to
        // type into it.
        showDocLookup(w.get(), language, clipboard, loader);
        KavloModalHost* host = settledHost(w.get());
        ASSERT_NE(host, nullptr);
        save(w->grab().toImage(), QStringLiteral("doc-lookup-empty-") + language);
        auto* view = host->findChild<DocLookupView*>();
        // Lower case, no dash and no zeros: si12 has to find SI-000012.
        QTest::keyClicks(view->searchBar()->field(), QStringLiteral("si12"));
        // The lookup is asynchronous, so the card is waited for. The short event run after it lets
        // pending layout and paint work finish before the picture.
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->resultCard() && view->resultCard()->isVisible(); }, 5000));
        kavlo_test::processEventsFor(std::chrono::milliseconds(50));
        save(w->grab().toImage(), QStringLiteral("doc-lookup-hit-") + language);
        // The card fits inside the dialog's card.
        const QRect card = QRect(view->resultCard()->mapTo(w.get(), QPoint()), view->resultCard()->size());
        // Both rectangles are mapped to window coordinates first, since the card and the dialog's
        // content each have their own origin.
        EXPECT_TRUE(QRect(host->content()->mapTo(w.get(), QPoint()), host->content()->size()).contains(card)) << lang;
        view->searchBar()->field()->setText(QStringLiteral("ia7"));
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->shown() == DocLookupView::Shown::notFound; }, 5000));
        kavlo_test::processEventsFor(std::chrono::milliseconds(50));
        save(w->grab().toImage(), QStringLiteral("doc-lookup-notfound-") + language);
        closeAll(w.get());
    }
}

TEST_F(ControlShotsTest, ScannerSheet) {
    for (const char* lang : kLanguages) {
        const QString language = QString::fromLatin1(lang);
        auto w = window(language, {760, 640});
        QuietPorts ports;
        MemoryPreferences prefs;
        BarcodeScannerPage::open(w.get(), language, ports, prefs);
        KavloModalHost* host = settledHost(w.get());
        ASSERT_NE(host, nullptr);
        auto* sheet = host->findChild<ScannerSheet*>();
        QTest::keyClicks(sheet->hidField(), QStringLiteral("6111234567890"));
        save(w->grab().toImage(), QStringLiteral("scanner-hid-") + language);
        // The mode and port are chosen before connecting. The port then stays silent, so the
        // session keeps waiting and the dot can be pictured.
        sheet->session().setMode(QStringLiteral("serial"));
        sheet->session().selectPort(QStringLiteral("COM3"));
        sheet->session().connectSerial();
        ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->connectButton()->isVisible() && sheet->pulsingDot()->isVisible(); }, 3000));
        kavlo_test::processEventsFor(std::chrono::milliseconds(150));
        const QImage serial = w->grab().toImage();
        save(serial, QStringLiteral("scanner-serial-ready-") + language);
        // The sheet reaches the bottom edge of the window.
        EXPECT_EQ(sheet->mapTo(w.get(), QPoint(0, sheet->height())).y(), w->height()) << lang;
        // The open port is closed before another is picked. The attempt on COM9 is there for the
        // picture; no expectation checks its outcome.
        sheet->session().closeSerial();
        sheet->session().selectPort(QStringLiteral("COM9"));
        sheet->session().connectSerial();
        kavlo_test::processEventsFor(std::chrono::milliseconds(50));
        save(w->grab().toImage(), QStringLiteral("scanner-serial-error-") + language);
        closeAll(w.get());
    }
}

TEST_F(ControlShotsTest, UpdateDialog) {
    FakeClock clock;
    RecordingInstallerLauncher launcher;
    UpdateService service(QStringLiteral("https://dl.example.com"), *context.platform.folders, clock, launcher);
    for (const char* lang : kLanguages) {
        const QString language = QString::fromLatin1(lang);
        auto w = window(language, {760, 520});
        // An installer off the download host fails at once: the failed state.
        const UpdateOffer offer{QStringLiteral("1.1.11"), QStringLiteral("https://elsewhere.example.net/x.exe"), QString(64, u'a'), false};
        // Building the host by hand leaves the test holding the dialog, which it needs to start
        // the install and read the error. The content is set before the host runs.
        auto* host = new KavloModalHost(KavloModalHost::targetFor(w.get(), false), KavloModalHost::Kind::dialog);
        auto* dialog = UpdateDialog::create(offer, service, language, [](int) {});
        host->setContent(dialog);
        runKavloModal(host);
        ASSERT_NE(settledHost(w.get()), nullptr);
        save(w->grab().toImage(), QStringLiteral("update-offered-") + language);
        // Runs the install to its end, since error() is read right after. The error is
        // dereferenced further down, so the ASSERT on it has to come first.
        kavlo_test::awaitDone(dialog->install());
        kavlo_test::processEventsFor(std::chrono::milliseconds(50));
        ASSERT_TRUE(dialog->error());
        save(w->grab().toImage(), QStringLiteral("update-failed-") + language);
        // The error line shows inside the card.
        const QLabel* error = nullptr;
        for (auto* l : dialog->findChildren<QLabel*>()) {
            if (l->text() == *dialog->error()) error = l;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->isVisible());
        // QRect::bottom() is the last row inside the rectangle, while the mapped point is the
        // first row below the label. A card at 0 with height 300 has bottom 299, so the label's
        // last row may be 298 at most.
        EXPECT_LE(error->mapTo(dialog, QPoint(0, error->height())).y(), dialog->cardRect().bottom()) << lang;
        closeAll(w.get());
    }
}

TEST_F(ControlShotsTest, SmallControls) {
    // Declared outside the loop so that the logo file exists for both windows; the folder is
    // removed with its contents when the test ends.
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    {
        QImage img(120, 120, QImage::Format_ARGB32);
        img.fill(QColor(0xF2, 0xA9, 0x00));
        QPainter p(&img);
        p.setBrush(QColor(0x10, 0x3E, 0x36));
        p.drawEllipse(20, 20, 80, 80);
        p.end();
        ASSERT_TRUE(img.save(logo));
    }
    for (const char* lang : kLanguages) {
        const QString language = QString::fromLatin1(lang);
        const bool ar = language == QLatin1String("ar");
        auto w = window(language, {720, 560});
        auto* column = new QVBoxLayout(w.get());
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        // Widgets in a row have no parent until addLayout hands the row to the window's column.
        // From then on the window owns and deletes them.
        auto* banners = new QHBoxLayout();
        banners->addWidget(new DashboardHeaderBanner(ar ? QStringLiteral("متجر النور للمواد الغذائية") : QStringLiteral("Al Nour Grocery"), QString()), 1);
        banners->addWidget(new DashboardHeaderBanner(ar ? QStringLiteral("مؤسسة البركة للتجارة العامة والتوزيع والخدمات اللوجستية")
                                                        : QStringLiteral("Baraka General Trading, Distribution and Logistics Services"),
                                                     logo),
                           1);
        column->addLayout(banners);
        const PrivateAmount::Style style{kavlo::kitFont(22, 800), QColor::fromRgba(kavlo::kInk)};
        MemoryPreferences prefs;
        // The end of this name is the key given to the second amount below, so that one is meant
        // to start hidden. The keys of the other two have no entry.
        prefs.setBool(QStringLiteral("amount_visibility.masked"), true);
        auto* amounts = new QHBoxLayout();
        amounts->addWidget(new PrivateAmount(QStringLiteral("12500.00 MRU"), ar ? QStringLiteral("مبيعات اليوم") : QStringLiteral("Today's sales"),
                                             QStringLiteral("shown"), style, prefs));
        amounts->addWidget(new PrivateAmount(QStringLiteral("880.00 MRU"), ar ? QStringLiteral("الديون") : QStringLiteral("Debts"),
                                             QStringLiteral("masked"), style, prefs));
        auto* narrow = new PrivateAmount(QStringLiteral("123456789.00 MRU"), QStringLiteral("Narrow"), QStringLiteral("narrow"), style, prefs);
        narrow->setFixedWidth(150);
        amounts->addWidget(narrow);
        column->addLayout(amounts);
        auto* bar = new QHBoxLayout();
        bar->addWidget(new QLabel(ar ? QStringLiteral("المنتجات") : QStringLiteral("Products")));
        bar->addStretch(1);
        bar->addWidget(new AppBarAddButton([] {}, kavlo::icon(kavlo::Icon::add)));
        column->addLayout(bar);
        auto* icons = new QHBoxLayout();
        for (int size : {18, 24, 48, 96}) icons->addWidget(new WhatsAppIcon(size), 0, Qt::AlignBottom);
        icons->addStretch(1);
        column->addLayout(icons);
        column->addStretch(1);
        // The widgets were added to a window already on screen, so they are shown and laid out as
        // events run. A picture taken at once could miss them.
        kavlo_test::processEventsFor(std::chrono::milliseconds(200));
        const QImage img = w->grab().toImage();
        save(img, QStringLiteral("small-controls-") + language);
        ASSERT_FALSE(img.isNull());
        auto* add = w->findChild<AppBarAddButton*>();
        // One comparison covers both directions: in a window 720 wide, the button's left edge must
        // be below 360 in Arabic and at 360 or more in English.
        EXPECT_EQ(add->mapTo(w.get(), QPoint()).x() < w->width() / 2, ar) << lang;  // at the end of the bar
    }
}

}  // namespace
