// Renders the kit in light and dark, left to right and right to left, and checks that the kit's own
// colours stay the same in both themes. With KAVLO_KIT_SHOTS set to a folder, the renders are also
// written there as PNG files to look at.

#include "ui/kavlo_icons.h"
#include "await.h"
#include "kit_support.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "widgets/kavlo_date_picker.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace kavlo;
using kit_test::KitTest;
using namespace std::chrono_literals;

namespace {

// One look of the kit. The name ends up in the PNG file names, so it has to differ between the
// modes.
struct Mode {
    const char* name;
    const char* language;
    bool dark;
};
// Both themes appear in both directions. The left-to-right pair uses English and French, the
// right-to-left pair Arabic twice, so direction follows from the language and needs no field of
// its own.
const Mode kModes[] = {{"light-ltr", "en", false}, {"dark-ltr", "fr", true}, {"light-rtl", "ar", false}, {"dark-rtl", "ar", true}};

// Without the environment variable this returns at once, so a normal run writes nothing. The
// folder is made when missing; an image of the same name is replaced.
void save(const QImage& img, const QString& name) {
    const QString dir = qEnvironmentVariable("KAVLO_KIT_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    img.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

struct Row {
    QString name;
    int amount;
};

// Builds one page with the kit's controls in several states. The parent owns the page and the
// caller sets its geometry and deletes it; the texts follow lang, while the direction is left to
// the settings in force.
QWidget* gallery(QWidget* parent, const QString& lang) {
    auto* page = new QWidget(parent);
    page->setAutoFillBackground(true);
    auto* grid = new QVBoxLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(18);
    const bool ar = lang == QLatin1String("ar");
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // A button counts as enabled here when it has a press handler: with enabled false no handler
    // is set, and that alone makes the disabled sample. The label doubles as object name until a
    // caller changes it.
    auto add = [&](const QString& label, KavloButtonVariant v, KavloTone t, bool enabled, bool loading = false, Icon g = Icon::none) {
        auto* b = new KavloButton(label, page);
        b->setObjectName(label);
        b->setVariant(v);
        b->setTone(t);
        if (enabled) b->setOnPressed([] {});
        if (g != Icon::none) b->setIcon(g);
        b->setLoading(loading);
        buttons->addWidget(b);
        return b;
    };
    // The label changes with the language, so this button gets a fixed name by which the test
    // finds it in all modes.
    add(ar ? QStringLiteral("حفظ") : QStringLiteral("Save"), KavloButtonVariant::filled, KavloTone::primary, true, false, Icon::check)
        ->setObjectName(QStringLiteral("filled"));
    add(ar ? QStringLiteral("إضافة") : QStringLiteral("Add"), KavloButtonVariant::soft, KavloTone::primary, true, false, Icon::add);
    add(ar ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"), KavloButtonVariant::outline, KavloTone::neutral, true);
    add(QStringLiteral("Soft neutral"), KavloButtonVariant::soft, KavloTone::neutral, true);
    add(QStringLiteral("Disabled"), KavloButtonVariant::filled, KavloTone::primary, false);
    add(QStringLiteral("Loading"), KavloButtonVariant::filled, KavloTone::primary, true, true);
    auto* form = new KavloButton(ar ? QStringLiteral("زر النموذج") : QStringLiteral("Form soft"), page);
    form->setForm(true);
    form->setVariant(KavloButtonVariant::soft);
    form->setOnPressed([] {});
    form->setIcon(Icon::add);
    buttons->addWidget(form);
    auto* ib = new KavloIconButton(Icon::close, page);
    ib->setOnPressed([] {});
    buttons->addWidget(ib);
    buttons->addStretch(1);
    grid->addLayout(buttons);

    auto* row2 = new QHBoxLayout();
    row2->setSpacing(16);
    auto* field = new KavloField(kavloInputDecoration(ar ? QStringLiteral("بحث عن منتج") : QStringLiteral("Search products"), icon(Icon::search)),
                                 page);
    field->setHelperText(ar ? QStringLiteral("الاسم أو الرمز") : QStringLiteral("Name or code"));
    field->setFixedWidth(260);
    row2->addWidget(field, 0, Qt::AlignTop);
    auto* err = new KavloField(kavloInputDecoration(QStringLiteral("Amount"), icon(Icon::calculator)), page);
    // Text that is not a number goes with the error line below it, so the field is drawn in its
    // error state.
    err->setText(QStringLiteral("12a"));
    err->setErrorText(ar ? QStringLiteral("مبلغ غير صالح") : QStringLiteral("Invalid amount"));
    err->setFixedWidth(220);
    row2->addWidget(err, 0, Qt::AlignTop);
    // The numbers are the values of the segments, and the 2 after the list selects the middle one,
    // so the render shows a selected segment with a neighbour on both sides.
    auto* seg = new KavloSegmented({{icon(Icon::list), ar ? QStringLiteral("يومي") : QStringLiteral("Daily"), 1},
                                    {icon(Icon::grid), ar ? QStringLiteral("شهري") : QStringLiteral("Monthly"), 2},
                                    {{}, ar ? QStringLiteral("سنوي") : QStringLiteral("Yearly"), 3}},
                                   2, [](const QVariant&) {}, page);
    row2->addWidget(seg, 0, Qt::AlignTop);
    auto* logo = new KavloLogo(46, page);
    logo->setTileColor(QColor::fromRgba(0xFFE6F2F0));
    row2->addWidget(logo, 0, Qt::AlignTop);
    auto* wordmark = new KavloLogo(32, page);
    wordmark->setWordmark(true);
    row2->addWidget(wordmark, 0, Qt::AlignTop);
    row2->addStretch(1);
    grid->addLayout(row2);

    auto* row3 = new QHBoxLayout();
    row3->setSpacing(16);
    auto* card = new KavloCard(new QLabel(ar ? QStringLiteral("بطاقة قابلة للنقر") : QStringLiteral("A clickable card"), nullptr), page);
    card->setOnTap([] {});
    card->setFixedSize(200, 110);
    row3->addWidget(card, 0, Qt::AlignTop);
    auto* empty = new KavloCard(new KavloEmptyState(Icon::inbox, ar ? QStringLiteral("لا توجد بيانات") : QStringLiteral("Nothing to show yet")),
                                page);
    empty->setInset(0);
    empty->setFixedWidth(220);
    row3->addWidget(empty, 0, Qt::AlignTop);

    // Each function gives the text of one model column, in this order. The phone number is made
    // from the amount, padded with zeros to 7 digits: 1500 gives "+222 40001500".
    auto* model = new KavloRowsModel<Row>({[](const Row& r) { return r.name; }, [](const Row& r) { return QString::number(r.amount); },
                                           [](const Row& r) { return QStringLiteral("+222 4%1").arg(r.amount, 7, 10, QLatin1Char('0')); }},
                                          page);
    std::vector<Row> rows;
    // Thirty rows with amounts from 1500 to 45000, more than fit on a table page of 10, so the
    // table has further pages to offer.
    for (int i = 0; i < 30; ++i) rows.push_back({(ar ? QStringLiteral("زبون ") : QStringLiteral("Customer ")) + QString::number(i + 1), 1500 * (i + 1)});
    model->setRows(rows);
    auto* table = new KavloTable(page);
    table->setModel(model);
    // The second value names the model column to show: 0 for the name, 1 for the amount and 2 for
    // the phone.
    table->setColumns({{ar ? QStringLiteral("الاسم") : QStringLiteral("Name"), 0, {}, 2, 0},
                       {ar ? QStringLiteral("المبلغ") : QStringLiteral("Amount"), 1, {}, 1, 0},
                       {ar ? QStringLiteral("الهاتف") : QStringLiteral("Phone"), 2, {}, 2, 400}});
    table->setInitialPageSize(10);
    table->setOnRowTap([](int, int) {});
    auto* tool = new KavloButton(ar ? QStringLiteral("تصدير") : QStringLiteral("Export"), page);
    tool->setVariant(KavloButtonVariant::soft);
    tool->setOnPressed([] {});
    table->setToolbar({tool});
    table->setMinimumSize(520, 330);
    row3->addWidget(table, 1);
    grid->addLayout(row3, 1);
    return page;
}

// Runs `then` once the page open over `window` is shown and its entrance animation has ended,
// polling every 10 ms for up to 5 s (a loaded machine may take far longer than the animation).
void whenPageSettled(QWidget* window, std::function<void()> then) {
    // The timer belongs to the window and the connection uses the window as its context, so
    // nothing fires once the window is gone.
    auto* poll = new QTimer(window);
    // The clock is shared with the lambda because the polling goes on long after this function has
    // returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, clock, then = std::move(then)] {
        auto* host = window->findChild<KavloModalHost*>();
        // The host can exist before its content is visible, and a page on its way out can still be
        // found, so all of these have to hold at once.
        const bool settled = host && host->isVisible() && !host->closing() && host->progress() >= 1.0 && host->content() &&
                             host->content()->isVisible();
        if (!settled && clock->elapsed() < 5000) return;
        // The timer stops before then() runs, since then() may spin the event loop itself, as the
        // snack bar's wait does; a timer still running would call it a second time. It is deleted
        // later because its own signal is being handled.
        poll->stop();
        poll->deleteLater();
        // The failure is recorded but then() still runs, because it is also what closes the page:
        // without it the test would stay in its await.
        if (!settled) ADD_FAILURE() << "the page did not settle within 5 s";
        then();
    });
    poll->start();
}

// The snack bar has faded in.
bool snackSettled(QWidget* window) {
    // Processes events while it waits and gives false after 5 s. The bar is looked up again on
    // each try, since it may not be the current one yet.
    return QTest::qWaitFor(
        [window] {
            KavloSnackBar* s = currentAppSnack(window);
            // A graphics effect still on the bar means that it is fading, and a grab would catch
            // it half transparent.
            return s && s->isShowing() && s->isVisible() && s->graphicsEffect() == nullptr;
        },
        5000);
}

}  // namespace

class KavloGalleryTest : public KitTest {};

TEST_F(KavloGalleryTest, KitLooksTheSameInBothThemesAndMirrors) {
    // Index 0 holds the light theme and 1 the dark one. Each slot is written in two modes, so the
    // values compared at the end come from the two Arabic ones, which run last.
    QColor filledFill[2];
    for (const Mode& m : kModes) {
        kit_test::useSettings(QLatin1String(m.language), m.dark);
        window->resize(1180, 620);
        auto* page = gallery(window.get(), QLatin1String(m.language));
        page->setGeometry(window->rect());
        page->show();
        kavlo_test::processEventsFor(200ms);
        const QImage img = window->grab().toImage();
        save(img, QStringLiteral("controls-") + QLatin1String(m.name));
        auto* filled = page->findChild<KavloButton*>(QStringLiteral("filled"));
        ASSERT_NE(filled, nullptr);
        // Four pixels in from the left edge at half height lies on the fill, beside the icon and
        // the text. The point is in window coordinates and is used directly on the image, which
        // needs a device pixel ratio of 1.
        const QPoint at = filled->mapTo(window.get(), QPoint(4, filled->height() / 2));
        filledFill[m.dark ? 1 : 0] = img.pixelColor(at);
        // Right to left: the first button sits at the right edge.
        const bool rtl = QLatin1String(m.language) == QLatin1String("ar");
        // Comparing the two booleans checks both directions at once: past the middle, 590 of 1180,
        // in Arabic and before it in the other languages.
        EXPECT_EQ(filled->mapTo(window.get(), QPoint()).x() > window->width() / 2, rtl) << m.name;
        // The page goes before the next mode builds its own, otherwise findChild could return the
        // old button under the same name.
        delete page;
    }
    // The light fill is held to a fixed colour and the dark one to the light, so a change in both
    // themes together is caught too.
    EXPECT_EQ(filledFill[0].rgb(), QColor::fromRgba(0xFF00897B).rgb());
    EXPECT_EQ(filledFill[1].rgb(), filledFill[0].rgb());
}

// Four pages open one after the other in each mode. The callback for a page is armed before its
// await, takes the picture and closes the page; the images are saved and checked once all four are
// done.
TEST_F(KavloGalleryTest, PagesRendered) {
    for (const Mode& m : kModes) {
        kit_test::useSettings(QLatin1String(m.language), m.dark);
        window->resize(1000, 640);
        const bool ar = QLatin1String(m.language) == QLatin1String("ar");
        QImage confirmShot, panelShot, pickerShot, rangeShot;
        // Looks the host up at the moment of the call, because each page has a new one, and does
        // nothing when no page is open.
        auto closeHost = [this] {
            if (KavloModalHost* host = openHost()) host->closeWith({});
        };
        whenPageSettled(window.get(), [&] {
            confirmShot = window->grab().toImage();
            closeHost();
        });
        kavlo_test::await(showKavloConfirm(window.get(), ar ? QStringLiteral("تغيير السعر؟") : QStringLiteral("Change the price?"),
                                           ar ? QStringLiteral("سيطبق السعر الجديد على المبيعات القادمة.")
                                              : QStringLiteral("The new price applies to the next sales."),
                                           ar ? QStringLiteral("تغيير") : QStringLiteral("Change"),
                                           ar ? QStringLiteral("إلغاء") : QStringLiteral("Cancel")));
        whenPageSettled(window.get(), [&] {
            // The snack bar goes up while the panel is open, so one picture shows both. It has an
            // action, and such a bar outlives its duration, so it is dismissed by hand before the
            // page closes.
            showAppSnack(window.get(), {ar ? QStringLiteral("تم الحفظ") : QStringLiteral("Saved"), QColor::fromRgba(kSnackSuccessFill), 4000,
                                        ar ? QStringLiteral("تراجع") : QStringLiteral("Undo"), [] {}});
            EXPECT_TRUE(snackSettled(window.get())) << m.name;
            panelShot = window->grab().toImage();
            if (auto* s = currentAppSnack(window.get())) s->dismiss();
            closeHost();
        });
        auto* panel = new QLabel(ar ? QStringLiteral("لوحة جانبية") : QStringLiteral("Side panel"));
        panel->setAlignment(Qt::AlignCenter);
        kavlo_test::await(showKavloSidePanelValue(window.get(), panel));
        whenPageSettled(window.get(), [&] {
            pickerShot = window->grab().toImage();
            closeHost();
        });
        // Fixed dates keep the selected day independent of the day the test runs. The selected
        // date stands between the two limits here; the range picker below takes both limits first
        // and then the selected range.
        kavlo_test::await(showKavloDatePicker(window.get(), QDate(2020, 1, 1), QDate(2024, 3, 5), QDate(2030, 12, 31)));
        whenPageSettled(window.get(), [&] {
            rangeShot = window->grab().toImage();
            closeHost();
        });
        kavlo_test::await(showKavloDateRangePicker(window.get(), QDate(2020, 1, 1), QDate(2030, 12, 31), QDate(2024, 3, 1), QDate(2024, 3, 31),
                                                   ar ? QStringLiteral("من") : QStringLiteral("From"), ar ? QStringLiteral("إلى") : QStringLiteral("To")));
        save(confirmShot, QStringLiteral("confirm-") + QLatin1String(m.name));
        save(panelShot, QStringLiteral("panel-") + QLatin1String(m.name));
        save(pickerShot, QStringLiteral("date-") + QLatin1String(m.name));
        save(rangeShot, QStringLiteral("range-") + QLatin1String(m.name));
        // The dialog's card is the theme's card colour: white in the light theme, dark in the dark one.
        const QRgb card = kavlo::tokenValue(kavlo::Token::card, m.dark);
        ASSERT_FALSE(confirmShot.isNull());
        // The confirm is centred, so the middle of the image falls on its card; the card has to be
        // opaque there for the colour to match exactly.
        EXPECT_EQ(confirmShot.pixelColor(confirmShot.width() / 2, confirmShot.height() / 2).rgb(), QColor::fromRgba(card).rgb()) << m.name;
        // Comparing with the token alone would also pass if the dark theme had a light card, so
        // the colour itself must be dark.
        if (m.dark) EXPECT_LT(QColor::fromRgba(card).lightness(), 80) << m.name;
        // The side panel sits at the left edge in Arabic, at the right edge otherwise.
        const QColor leftStrip = panelShot.pixelColor(100, 300);
        EXPECT_EQ(leftStrip.rgb() == QColor::fromRgba(card).rgb(), ar) << m.name;
    }
}
