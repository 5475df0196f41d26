/*
 * Draws the private accounts of an institution on three nested screens: the account list, the
 * deals of one account, and one deal with its log of receipts and payments. On each screen load()
 * awaits loadPrivateAccounts, copies what it needs from the books into members and calls
 * rebuild(), which makes the rows anew. New records are typed in sheets; a sheet's save coroutine
 * writes to the books and closes the sheet with true, upon which the screen loads again. The
 * screens also reload when Books::changed names one of the two private keys. privateAccountsScreen
 * at the end gathers the inputs from the module's services.
 */
#include "institution/ui/private_accounts_screen.h"

#include "institution/ui/inst_staff_kit.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "documents/core/document_text.h"
#include "institution/core/inst_format.h"
#include "institution/core/inst_stock.h"
#include "institution/core/institution_profile.h"
#include "institution/ui/inst_widgets.h"
#include "institution/ui/institution_screen.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "models/audit.h"
#include "account/session_actor.h"
#include "navigation/navigator.h"
#include "platform/file_dialogs.h"
#include "platform/preferences.h"
#include "screens/desktop/desktop_blocks.h"
#include "search/record_search.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"
#include "widgets/kavlo_date_picker.h"
#include "widgets/picked_image_store.h"
#include "widgets/record_search_bar.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kavlo::institution {

using namespace kavlo::layout;
namespace keys = books::keys;

namespace {

// The colours the private accounts give a meaning to.

QString pt(const QString& lang, const char* key) { return KavloLocalizations::t(lang, key); }

// Dereferences both pointers, so books and clock must be set in the inputs. The file dialogs,
// folders and preferences may be null and are tested where they are used.
PrivateBooks paBooks(const PrivateScreenInputs& in) { return PrivateBooks{*in.books, *in.clock}; }

QString paShownPicture(const PrivateScreenInputs& in, const QString& path) { return shownPrivatePicture(*in.books, path); }

// Expects a path already resolved by paShownPicture, or an empty one for the icon. The image is
// scaled until it covers the square and then cut from the top left corner: 200 by 100 at side 44
// becomes 88 by 44, of which the left 44 columns stay. The icon takes two thirds of the side, 29
// pixels at 44. A file that can't be read as an image also gets the icon.
QLabel* paPicture(const QString& path, int side, kavlo::Icon fallback) {
    auto* view = new QLabel;
    view->setFixedSize(side, side);
    view->setAlignment(Qt::AlignCenter);
    const QPixmap image = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (!image.isNull()) view->setPixmap(image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                             .copy(0, 0, side, side));
    else view->setPixmap(kavlo::icon(fallback, kavlo::color(kavlo::Token::accentText)).pixmap(side * 2 / 3, side * 2 / 3));
    view->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(kavlo::css(kavlo::Token::accentTint)));
    return view;
}

// The pill of a deal status.
QLabel* paStatusChip(const QString& lang, const QString& status) {
    // The starting values are those of a new deal, so a status not tested below is drawn as new.
    // The object name still carries the status exactly as given.
    QColor colour = kavlo::color(kavlo::Token::muted);
    const char* key = "pds_new";
    // The comma joins two assignments into one statement, so the colour and the key both belong to
    // the condition.
    if (status == QLatin1String("completed")) colour = kavlo::color(kavlo::Token::success), key = "pds_completed";
    else if (status == QLatin1String("in_progress")) colour = kavlo::color(kavlo::Token::accentText), key = "pds_in_progress";
    else if (status == QLatin1String("cancelled")) colour = kavlo::color(kavlo::Token::danger), key = "pds_cancelled";
    auto* chip = kavlo::label(pt(lang, key), kitFont(11.5, 700), colour);
    chip->setObjectName(QStringLiteral("dealStatus_") + status);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QColor tint = colour;
    // The background is the text colour at alpha 30 of 255. It has to be written with HexArgb, as
    // the plain name() of a colour leaves the alpha out and would give a solid pill.
    tint.setAlpha(30);
    chip->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:2px 10px;").arg(tint.name(QColor::HexArgb)));
    return chip;
}

// The box itself has no object name, so a caller can give it one, as the deal summary does for the
// balance; the figure inside stays privateFigure.
QWidget* paMiniStat(const QString& label, const QString& value, const QColor& colour) {
    auto* box = new QWidget;
    // Both at the start edge: a figure (digits and a Latin code) would otherwise go by its own
    // direction to the left of an Arabic label.
    const kavlo::LabelOptions start{.align = Qt::AlignLeading | Qt::AlignVCenter};
    auto* figure = kavlo::label(value, kitFont(13.5, 800), colour, nullptr, start);
    figure->setObjectName(QStringLiteral("privateFigure"));
    Column{kavlo::label(label, kitFont(11.5, 500), kavlo::color(kavlo::Token::muted), nullptr, start), figure}
        .spacing(2)
        .attach(box);
    return box;
}

// Notes as typed, in small grey type from the start edge whatever script they are written in.
QWidget* paNotes(const QString& notes) {
    auto* label = kavlo::label(notes, kitFont(12, 500), kavlo::color(kavlo::Token::muted), nullptr,
                               {.align = Qt::AlignLeading | Qt::AlignTop, .wordWrap = true});
    label->setObjectName(QStringLiteral("privateNotes"));
    return label;
}

QWidget* paProgressBar(double percent) {
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    // The bar counts in thousandths, so it moves in steps of a tenth of a percent: 33.3 gives 333.
    // Values outside 0 to 100 are clamped first, so a deal at 120 percent fills the bar at 1000
    // and a negative value leaves it empty.
    bar->setValue(static_cast<int>(std::lround(std::clamp(percent / 100, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(7);
    bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                                      "QProgressBar::chunk{background:%2;border-radius:3px;}")
                           .arg(kavlo::color(kavlo::Token::accentTint).name(), kavlo::color(kavlo::Token::accentText).name()));
    return bar;
}

QWidget* paNotice(const QString& lang) {
    auto* inner = new QWidget;
    auto* icon = new kavlo::IconView(kavlo::Icon::info, 18, kavlo::color(kavlo::Token::accentText));
    auto* text = kavlo::label(pt(lang, "pa_notice"), kitFont(12.5, 500), kavlo::color(kavlo::Token::inkSoft));
    text->setWordWrap(true);
    Row{icon, grow(text)}.spacing(gap::sm).margins(gap::md).attach(inner);
    // The style sheet below selects by this name. Without the selector the border and background
    // would also fall on the icon and the text inside.
    inner->setObjectName(QStringLiteral("privateNotice"));
    inner->setStyleSheet(QStringLiteral("#privateNotice{background:%1;border:1px solid %2;border-radius:10px;}")
                             .arg(kavlo::css(kavlo::Token::accentWash), kavlo::css(kavlo::Token::accentLine)));
    return inner;
}

QWidget* paEmptyState(const QString& lang, kavlo::Icon icon, const char* key) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("privateEmpty"));
    auto* glyph = new kavlo::IconView(icon, 56, kavlo::color(kavlo::Token::faint));
    Column{Stretch{}, aligned(glyph, Qt::AlignHCenter),
           aligned(kavlo::label(pt(lang, key), kitFont(14, 600), kavlo::color(kavlo::Token::muted)), Qt::AlignHCenter), Stretch{}}
        .spacing(gap::md)
        .attach(box);
    return box;
}

// A typed figure: digits and one point only, its text selected at a click.
KavloField* paFigureField(const QString& label) { return staffui::amountField(label, {}, true); }

// A plain message keeps the snack's default fill; only a failure sets another.
void paSay(QWidget* from, const QString& text, bool failure) {
    KavloSnack snack;
    snack.text = text;
    if (failure) snack.fill = QColor::fromRgba(kSnackFailureFill);
    showAppSnack(from, snack);
}

// Asks the file picker for an image and keeps a copy under `prefix`; the new path, nothing when
// nothing was chosen; an error text when the file is not an image.
struct PaPickedPicture {
    // Set only when a copy was stored. If both fields are empty, nothing was chosen or no picker
    // was available, and the caller changes nothing. A refusal comes without a path.
    std::optional<QString> path;
    QString refusal;
};
// Runs in order: the dialog, a quick check that the file is an image, the reduction, and the
// stored copy. Each step that fails ends the coroutine, and only a failed check or copy leaves a
// text for the user. The inputs and the prefix are taken by value because they are used after the
// first co_await.
QCoro::Task<PaPickedPicture> paPickPicture(const QObject* guard, PrivateScreenInputs in, int maxSide, QString prefix) {
    PaPickedPicture out;
    if (!in.fileDialogs || !in.folders) co_return out;
    std::optional<QString> chosen;
    try {
        FileDialogOptions options;
        options.filters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
        chosen = co_await kavlo::guarded(guard, in.fileDialogs->openFile(options));
    } catch (const std::exception& e) {
        // An exception from the dialog is logged and then looks to the caller like a cancelled
        // choice.
        qCWarning(kavloUi).noquote() << "picking a picture failed:" << e.what();
        co_return out;
    }
    if (!chosen || chosen->isEmpty()) co_return out;
    out.refusal = pictureRefusal(in.language, *chosen);
    if (!out.refusal.isEmpty()) co_return out;
    const std::optional<ReducedImage> reduced = reducePickedImage(*chosen, maxSide, 82);
    // canRead() in pictureRefusal is only a quick test, so a file with damaged contents can pass
    // it and still fail when it is decoded. The user gets the same text in both cases.
    if (!reduced) {
        out.refusal = pt(in.language, "inst_private_not_image");
        co_return out;
    }
    // The copy is stored as soon as the picture is chosen. The record gets its path only later,
    // when the sheet is saved.
    out.path = persistImageBytes(*in.folders, *in.clock, reduced->bytes, reduced->extension, prefix);
    if (!out.path) out.refusal = pt(in.language, "inst_private_save_failed");
    co_return out;
}

// The picture line of a sheet: the tile, its caption, and a red button that clears it.
class PaPictureLine : public QWidget {
public:
    // The error line belongs to the sheet and is only borrowed here, so it must live as long as
    // this widget. The sheets create it first and lay both out in the same parent.
    PaPictureLine(PrivateScreenInputs in, QString path, const QString& caption, QString prefix, int maxSide, QLabel* error)
        : in_(std::move(in)), path_(std::move(path)), prefix_(std::move(prefix)), maxSide_(maxSide), error_(error) {
        tile_ = new QLabel;
        tile_->setFixedSize(64, 64);
        tile_->setAlignment(Qt::AlignCenter);
        tile_->setCursor(Qt::PointingHandCursor);
        tile_->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(kavlo::css(kavlo::Token::paleFill)));
        pick_ = new KavloButton(caption, [this] { pick(); });
        pick_->setObjectName(QStringLiteral("privatePickPicture"));
        pick_->setVariant(KavloButtonVariant::soft);
        pick_->setIcon(kavlo::Icon::photoCamera);
        clear_ = new KavloIconButton(kavlo::Icon::close);
        clear_->setObjectName(QStringLiteral("privateClearPicture"));
        // Forgets the path only; the file is not deleted, and the stored record changes when the
        // sheet is saved.
        clear_->setOnPressed([this] {
            path_.clear();
            show();
        });
        Row{tile_, pick_, Stretch{}, clear_}.spacing(gap::md).attach(this);
        show();
    }
    QString path() const { return path_; }
    void setPath(const QString& path) {
        path_ = path;
        show();
    }

private:
    // Redraws the tile from path_. Inside this class the name hides QWidget::show, so a bare
    // show() refreshes the picture and does not make the widget visible.
    void show() {
        // The file is looked up through the documents folder on each redraw, while path_ keeps the
        // text as stored. A picture that can't be found here is therefore still saved back under
        // its old path.
        const QString shown = paShownPicture(in_, path_);
        const QPixmap image = shown.isEmpty() ? QPixmap() : QPixmap(shown);
        if (!image.isNull()) tile_->setPixmap(image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else if (path_.isEmpty()) tile_->setPixmap(kavlo::icon(kavlo::Icon::image, kavlo::color(kavlo::Token::faint)).pixmap(32, 32));
        else tile_->clear();  // set, but its file is not here
        // Goes by the path and not by the image, so a path whose file is missing can still be
        // removed.
        clear_->setVisible(!path_.isEmpty());
    }
    QCoro::Task<> pick() {
        const PaPickedPicture picked = co_await kavlo::guarded(this, paPickPicture(this, in_, maxSide_, prefix_));
        // A refused file leaves the current picture in place and only fills the sheet's error
        // line.
        if (!picked.refusal.isEmpty()) {
            error_->setText(picked.refusal);
            error_->setVisible(true);
        }
        if (picked.path) setPath(*picked.path);
    }

    PrivateScreenInputs in_;
    QString path_;
    QString prefix_;
    int maxSide_;
    QLabel* error_;
    QLabel* tile_;
    KavloButton* pick_;
    KavloIconButton* clear_;
};

// Starts hidden, so the sheet's column has no gap for it until paShowError or a refused picture
// fills it.
QLabel* paErrorLine() {
    auto* error = kavlo::label(QString(), kitFont(12, 600), kavlo::color(kavlo::Token::danger));
    error->setObjectName(QStringLiteral("privateSheetError"));
    error->setWordWrap(true);
    error->setVisible(false);
    return error;
}

void paShowError(QLabel* error, const QString& text) {
    error->setText(text);
    error->setVisible(true);
}

// Cancel and save, side by side.
QWidget* paSheetButtons(const QString& lang, QWidget* sheet, std::function<void()> save) {
    // Closes without a value. The callers test both that there is a result and that it is true, so
    // a cancelled sheet never leads to a reload.
    auto* cancel = new KavloButton(pt(lang, "cancel"), [sheet] { closeKavloModal(sheet); });
    cancel->setObjectName(QStringLiteral("privateSheetCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    // Pressing save does not close the sheet. The save coroutine does that itself after a
    // successful write, so a refused entry stays open with everything still typed in.
    auto* ok = new KavloButton(pt(lang, "save"), std::move(save));
    ok->setObjectName(QStringLiteral("privateSheetSave"));
    ok->setIcon(kavlo::Icon::check);
    auto* row = new QWidget;
    Row{grow(cancel), grow(ok)}.spacing(gap::sm).attach(row);
    return row;
}

QPlainTextEdit* paNotesEdit(const QString& lang, const QString& text) {
    auto* notes = new QPlainTextEdit(text);
    notes->setObjectName(QStringLiteral("privateNotes"));
    notes->setPlaceholderText(pt(lang, "notes"));
    notes->setTabChangesFocus(true);
    // Two text lines and 24 pixels for the frame and margins: 58 with a line spacing of 17. Longer
    // notes scroll.
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 24);
    return notes;
}

QScrollArea* paScrolled(QWidget* content) {
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

// Empties a layout that holds only widgets and stretches; widgets inside nested layouts would not
// be reached. takeAt hands the item over, so it is deleted here, and a stretch has no widget to
// remove. The widgets go with deleteLater because a rebuild can be started from a button's own
// click, and that button must outlive its handler. Until the event loop runs, old and new widgets
// exist side by side.
void paClearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

// Lets a screen ignore changes to the rest of the books. Accounts and deals are watched together
// because the account list shows totals made from the deals.
bool paWatchedKeys(const QStringList& changed) {
    return changed.contains(keys::privateAccounts.name()) || changed.contains(keys::privateDeals.name());
}

}  // namespace

QString privateErrorText(const QString& language, PrivateError error) {
    // There is no default branch, so a compiler that checks enum switches can point out a new
    // error kind. The plain failure leaves the switch and gets the general text below, as would
    // any value not listed.
    switch (error) {
    case PrivateError::unreadableStored: return pt(language, "inst_private_unreadable");
    case PrivateError::tooLarge: return pt(language, "inst_private_too_large");
    case PrivateError::changedElsewhere: return pt(language, "inst_private_changed_elsewhere");
    case PrivateError::failed: break;
    }
    return pt(language, "inst_private_save_failed");
}

// Turns a stored path into one that may be drawn: empty for a blank path, for one that
// trustedPathIn does not accept for the documents folder, and for one with no regular file behind
// it. Callers need to test only for emptiness.
QString shownPrivatePicture(const books::Books& books, const QString& path) {
    if (path.trimmed().isEmpty()) return {};
    const QString trusted = books::trustedPathIn(books.documentsFolder(), path);
    return !trusted.isEmpty() && QFileInfo(trusted).isFile() ? trusted : QString();
}

// An empty text means the file can be read as an image. The answer comes from the contents as
// QImageReader sees them, and a file that is missing or can't be opened is refused like any other
// non-image.
QString pictureRefusal(const QString& language, const QString& path) {
    QImageReader reader(path);
    return reader.canRead() ? QString() : pt(language, "inst_private_not_image");
}

// ---- The accounts --------------------------------------------------------------------------------------

PrivateAccountsScreen::PrivateAccountsScreen(PrivateScreenInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("privateAccountsScreen"));
    const QString& lang = in_.language;
    auto* title = kavlo::label(pt(lang, "private_accounts"), kitFont(18, 800), kavlo::color(kavlo::Token::ink));
    auto* info = new KavloIconButton(kavlo::Icon::info);
    info->setObjectName(QStringLiteral("privateIntroButton"));
    info->setTooltip(pt(lang, "pa_info_tooltip"));
    info->setOnPressed([this] { showIntro(false); });
    // The zero is only a placeholder; rebuild() writes the real number once the accounts are
    // loaded.
    count_ = summaryCard(pt(lang, "accounts_count"), QStringLiteral("0"), kavlo::color(kavlo::Token::accentText), QStringLiteral("people"));
    count_->setObjectName(QStringLiteral("privateAccountsCount"));
    RecordSearchBar::Options search;
    search.language = lang;
    search.series = DocSeriesRegistry::byKey(QStringLiteral("private_account"));
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* searchBar = new RecordSearchBar(search);
    searchBar->setObjectName(QStringLiteral("privateAccountsSearch"));
    auto* add = new KavloButton(pt(lang, "new_account"), [this] { editAccount(std::nullopt); });
    add->setObjectName(QStringLiteral("privateNewAccount"));
    add->setIcon(kavlo::Icon::add);
    add->setVariant(KavloButtonVariant::soft);
    spinner_ = new KavloSpinner(32, 3, kavlo::color(kavlo::Token::accentText));

    auto* content = new QWidget;
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(gap::sm);
    list_ = new QWidget;
    count_->setMaximumWidth(260);
    Column{count_, paNotice(lang), searchBar, grow(paScrolled(content))}
        .spacing(gap::md)
        .attach(list_);
    Column{Row{title, Stretch{}, info}, aligned(spinner_, Qt::AlignCenter), grow(list_), Row{Stretch{}, add}}
        .spacing(gap::md)
        .margins(gap::xl)
        .attach(this);
    // The spinner and the list take turns: the list stays hidden until the first load ends, and
    // rebuild() then swaps them.
    list_->setVisible(false);

    connect(in_.books, &books::Books::changed, this, [this](const QStringList& changed) {
        // Changes flagged by tellingOwnChange() are skipped, because the edits started from this
        // screen call load() themselves when they are done. With this screen as the context
        // object, the connection ends when it is destroyed.
        if (paWatchedKeys(changed) && !in_.books->tellingOwnChange()) load();
    });
    // A QCoro task starts running at the call, so load() can get as far as rebuild() before the
    // constructor ends. It must come after all the widgets that rebuild() touches have been
    // created. The task is not awaited.
    load();
    maybeShowIntro();
}

QCoro::Task<> PrivateAccountsScreen::load() {
    co_await kavlo::guarded(this, loadPrivateAccounts(*in_.books));
    const PrivateBooks books = paBooks(in_);
    // From here to rebuild() nothing is awaited, so accounts_ and totals_ change together and no
    // redraw sees one without the other.
    accounts_ = privateAccounts(books);
    totals_.clear();
    // The totals are worked out once per load. A keystroke in the search box then only filters and
    // redraws, without going through the deals again.
    for (const PrivateAccount& account : accounts_) totals_.emplace_back(account.id, privateAccountTotals(books, account.id));
    loading_ = false;
    rebuild();
}

// A blank query returns all accounts. Otherwise the search runs over the account's whole map and
// not just the name shown.
std::vector<PrivateAccount> PrivateAccountsScreen::filtered() const {
    if (query_.trimmed().isEmpty()) return accounts_;
    std::vector<PrivateAccount> out;
    for (const PrivateAccount& account : accounts_)
        if (RecordSearch::matches(account.toMap(), query_)) out.push_back(account);
    return out;
}

void PrivateAccountsScreen::setQuery(const QString& query) {
    query_ = query;
    rebuild();
}

void PrivateAccountsScreen::rebuild() {
    spinner_->setVisible(loading_);
    list_->setVisible(!loading_);
    if (loading_) return;
    // Counts all accounts, not the ones left by the search, so the figure holds still while the
    // user types.
    setSummaryValue(count_, QString::number(accounts_.size()));
    paClearLayout(rows_);
    const std::vector<PrivateAccount> shown = filtered();
    // An empty list has two meanings: a search without hits names the query, while a list with no
    // accounts gets the general hint.
    if (shown.empty()) {
        if (!query_.trimmed().isEmpty()) rows_->addWidget(new SearchEmptyHint(in_.language, query_));
        else rows_->addWidget(paEmptyState(in_.language, kavlo::Icon::people, "no_accounts"));
    }
    for (const PrivateAccount& account : shown) rows_->addWidget(accountRow(account));
    // Takes up the space below, so that a few rows stay at the top and don't spread over the
    // height.
    rows_->addStretch();
}

QWidget* PrivateAccountsScreen::accountRow(const PrivateAccount& account) {
    const QString& lang = in_.language;
    // An account with no entry in totals_ keeps the default totals.
    PrivateTotals totals;
    for (const auto& [id, figures] : totals_)
        if (id == account.id) totals = figures;
    auto* name = new ElidedLabel(account.name, kitFont(14.5, 800), kavlo::color(kavlo::Token::ink));
    auto* number = kavlo::label(account.docNo, kitFont(11, 600), kavlo::color(kavlo::Token::muted));
    number->setObjectName(QStringLiteral("privateAccountNumber"));
    QString second = QString::number(totals.deals) + u' ' + pt(lang, "account_deals");
    if (!account.phone.isEmpty()) second = account.phone + QStringLiteral("  ·  ") + second;
    // Red only while something is still owed; a balance of exactly zero, or below it, is green.
    auto* due = kavlo::label(instMoney(in_.currency, totals.remaining), kitFont(14, 800), totals.remaining > 0 ? kavlo::color(kavlo::Token::danger) : kavlo::color(kavlo::Token::success));
    due->setObjectName(QStringLiteral("privateAccountDue"));
    auto* edit = new KavloIconButton(kavlo::Icon::editNote);
    edit->setObjectName(QStringLiteral("privateEditAccount"));
    edit->setTooltip(pt(lang, "edit"));
    // The account is captured by copy. The argument refers to a vector that is local to rebuild()
    // and gone long before the button is pressed.
    edit->setOnPressed([this, account] { editAccount(account); });
    auto* remove = new KavloIconButton(kavlo::Icon::deleteForever);
    remove->setTone(KavloTone::danger);
    remove->setObjectName(QStringLiteral("privateDeleteAccount"));
    remove->setTooltip(pt(lang, "delete"));
    remove->setOnPressed([this, account] { confirmDelete(account); });
    auto* inner = new QWidget;
    Row{paPicture(paShownPicture(in_, account.photo), 44, kavlo::Icon::person),
        grow(Column{Row{grow(name), number}.spacing(gap::sm),
                    kavlo::label(second, kitFont(12, 500), kavlo::color(kavlo::Token::muted))}
                 .spacing(2)),
        Column{kavlo::label(pt(lang, "balance_due"), kitFont(11, 500), kavlo::color(kavlo::Token::muted)), due}.spacing(2), edit,
        remove}
        .spacing(gap::md)
        .attach(inner);
    auto* card = new KavloCard(inner);
    card->setObjectName(QStringLiteral("privateAccount_") + account.id);
    card->setInset(gap::md);
    card->setOnTap([this, id = account.id] { openAccount(id); });
    return card;
}

// Shows the introduction until the user has ticked it away. Without preferences there is nowhere
// to remember that, so it appears whenever the screen is opened.
QCoro::Task<> PrivateAccountsScreen::maybeShowIntro() {
    const bool seen = in_.preferences && in_.preferences->getBool(kPrivateIntroSeen).value_or(false);
    if (seen) co_return;
    co_await kavlo::guarded(this, showIntro(true));
}

// Called with true from maybeShowIntro and with false from the info button. In the second case
// there is no checkbox and nothing is stored.
QCoro::Task<> PrivateAccountsScreen::showIntro(bool offerDontShow) {
    const QString lang = in_.language;
    // Written by the builder through a reference, which holds because this coroutine's frame lives
    // until the dialog has answered. The checkbox belongs to the dialog, so a QPointer is used: it
    // turns null if the box is destroyed first, and the test below then stores nothing.
    QPointer<QCheckBox> box;
    auto build = [lang, offerDontShow, &box]() -> QWidget* {
        auto* dialog = new QWidget;
        dialog->setObjectName(QStringLiteral("privateIntro"));
        auto* icon = new kavlo::IconView(kavlo::Icon::handshake, 26, kavlo::color(kavlo::Token::accentText));
        icon->setTile(kavlo::color(kavlo::Token::accentTint), 48, 24);
        auto* body = kavlo::label(pt(lang, "pa_intro_body"), kitFont(13.5, 500), kavlo::color(kavlo::Token::inkSoft));
        body->setWordWrap(true);
        std::vector<Item> items{Row{icon, kavlo::label(pt(lang, "pa_intro_title"), kitFont(17, 800), kavlo::color(kavlo::Token::ink)),
                                    Stretch{}}
                                    .spacing(gap::md),
                                body};
        if (offerDontShow) {
            box = new QCheckBox(pt(lang, "pa_dont_show_again"));
            box->setObjectName(QStringLiteral("privateIntroDontShow"));
            items.emplace_back(box.data());
        }
        auto* ok = new KavloButton(pt(lang, "pa_understood"), [dialog] { closeKavloModal(dialog, true); });
        ok->setObjectName(QStringLiteral("privateIntroOk"));
        items.emplace_back(Row{Stretch{}, ok});
        Column(std::move(items)).spacing(gap::lg).margins(gap::xl).attach(dialog);
        dialog->setMaximumWidth(520);
        return dialog;
    };
    const std::optional<bool> understood = co_await kavlo::guarded(this, showKavloDialog<bool>(this, build));
    // Remembered only when the dialog was closed with its own button and the box was ticked;
    // dismissing it in another way brings it back next time.
    if (understood && *understood && offerDontShow && box && box->isChecked() && in_.preferences)
        in_.preferences->setBool(kPrivateIntroSeen, true);
}

// Serves both for a new account, when nothing is passed, and for changing an existing one.
QCoro::Task<> PrivateAccountsScreen::editAccount(std::optional<PrivateAccount> existing) {
    const QString lang = in_.language;
    const PrivateScreenInputs in = in_;
    const std::optional<bool> saved = co_await kavlo::guarded(
        this, showAdaptiveSheet<bool>(this, [in, lang, existing](QWidget*) -> QWidget* {
            auto* sheet = new QWidget;
            sheet->setObjectName(QStringLiteral("privateAccountSheet"));
            auto* error = paErrorLine();
            auto* photo = new PaPictureLine(in, existing ? existing->photo : QString(), pt(lang, "add_photo"),
                                          QStringLiteral("private_acc_img"), 900, error);
            auto* name = new KavloField(kavloInputDecoration(pt(lang, "name"), kavlo::icon(kavlo::Icon::person)));
            name->setObjectName(QStringLiteral("privateAccountName"));
            auto* phone = new KavloField(kavloInputDecoration(pt(lang, "phone"), kavlo::icon(kavlo::Icon::phone)));
            phone->setObjectName(QStringLiteral("privateAccountPhone"));
            QPlainTextEdit* notes = paNotesEdit(lang, existing ? existing->notes : QString());
            if (existing) {
                name->setText(existing->name);
                phone->setText(existing->phone);
            }
            // A coroutine lambda reads its captures from the closure and not from its own frame,
            // so the closure must last until the write has come back. The button passes it to
            // kavlo::runOwned for that and doesn't call it directly.
            auto save = [in, lang, existing, sheet, name, phone, notes, photo, error]() -> QCoro::Task<> {
                const QString typed = name->text().trimmed();
                if (typed.isEmpty()) {
                    paShowError(error, pt(lang, "name_required"));
                    co_return;
                }
                PrivateAccount account;
                // Starts from the stored account, so what the sheet doesn't show, such as the
                // document number, survives the edit. The kept id makes the write replace the
                // account; a new one gets a fresh id.
                if (existing) account = *existing;
                else account.id = Audit::newId(in.clock);
                account.name = typed;
                account.phone = phone->text().trimmed();
                account.notes = notes->toPlainText().trimmed();
                account.photo = photo->path();
                // Only a change carries the actor's name; a new account is written without one.
                std::optional<QString> actor;
                if (existing) actor = in.actorName;
                const Result<PrivateAccount, PrivateError> written =
                    co_await kavlo::guarded(sheet, upsertPrivateAccount(paBooks(in), account, actor));
                if (!written) {
                    // The sheet stays open with the typed texts, so the user can correct them or
                    // try again.
                    paShowError(error, privateErrorText(lang, written.error()));
                    co_return;
                }
                closeKavloModal(sheet, true);
            };
            Column{kavlo::label(pt(lang, existing ? "edit_account" : "new_account"), kitFont(18, 800), kavlo::color(kavlo::Token::ink)),
                   photo, name, phone, notes, error, paSheetButtons(lang, sheet, [save] { kavlo::runOwned(save); })}
                .spacing(gap::md)
                .margins(gap::xl)
                .attach(sheet);
            return sheet;
        }));
    // Needed because the change signal for this program's own write is skipped by the handler in
    // the constructor.
    if (saved && *saved) co_await kavlo::guarded(this, load());
}

QCoro::Task<> PrivateAccountsScreen::confirmDelete(PrivateAccount account) {
    const QString lang = in_.language;
    // actorName is filled only for staff, so an empty one stands for the owner here.
    const QString actor = in_.actorName.isEmpty() ? QStringLiteral("owner") : in_.actorName;
    KavloConfirm question(pt(lang, "delete"), pt(lang, "delete_account_confirm"), pt(lang, "delete"), pt(lang, "cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // Dismissing the question gives no value and counts as a no.
    if (!yes || !*yes) co_return;
    const Result<void, PrivateError> trashed = co_await kavlo::guarded(this, trashPrivateAccount(paBooks(in_), account.id, actor));
    if (!trashed) {
        // Nothing was moved, so the list on screen is still right and isn't loaded again.
        paSay(this, privateErrorText(lang, trashed.error()), true);
        co_return;
    }
    paSay(this, pt(lang, "moved_to_trash"), false);
    co_await kavlo::guarded(this, load());
}

// Opens the deals of one account and waits for that screen to be popped. The id is taken by value,
// as it must outlast the click handler that passed it.
QCoro::Task<> PrivateAccountsScreen::openAccount(QString accountId) {
    Navigator* navigator = Navigator::of(this);
    auto* screen = new PrivateAccountDealsScreen(in_, accountId);
    if (!navigator) {
        // The new screen has no parent yet and was not handed to a navigator, so it has to be
        // destroyed here.
        screen->deleteLater();
        co_return;
    }
    co_await kavlo::guarded(this, navigator->pushForResult<bool>(screen));
    // Loads again whatever the result was: deals and payments made on the inner screen change the
    // number of deals and the balance on the account's row.
    co_await kavlo::guarded(this, load());
}

// ---- The deals of an account -----------------------------------------------------------------------------

PrivateAccountDealsScreen::PrivateAccountDealsScreen(PrivateScreenInputs inputs, QString accountId, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), accountId_(std::move(accountId)) {
    setObjectName(QStringLiteral("privateAccountDeals"));
    const QString& lang = in_.language;
    title_ = kavlo::label(pt(lang, "account_deals"), kitFont(18, 800), kavlo::color(kavlo::Token::ink));
    title_->setObjectName(QStringLiteral("privateDealsTitle"));
    auto* back = new KavloIconButton(kavlo::Icon::back);
    back->setMirroredInRtl(true);
    back->setOnPressed([this] {
        // Pops without a value, which openAccount accepts because it doesn't look at the result.
        if (Navigator* n = Navigator::of(this)) n->pop();
    });
    RecordSearchBar::Options search;
    search.language = lang;
    search.series = DocSeriesRegistry::byKey(QStringLiteral("private_deal"));
    search.onChanged = [this](const QString& text) { setQuery(text); };
    search_ = new RecordSearchBar(search);
    search_->setObjectName(QStringLiteral("privateDealsSearch"));
    auto* add = new KavloButton(pt(lang, "new_deal"), [this] { newDeal(); });
    add->setObjectName(QStringLiteral("privateNewDeal"));
    add->setIcon(kavlo::Icon::add);
    add->setVariant(KavloButtonVariant::soft);
    auto* content = new QWidget;
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(10);
    Column{Row{back, title_, Stretch{}}.spacing(gap::sm), paNotice(lang), search_, grow(paScrolled(content)), Row{Stretch{}, add}}
        .spacing(gap::md)
        .margins(gap::xl)
        .attach(this);
    connect(in_.books, &books::Books::changed, this, [this](const QStringList& changed) {
        if (paWatchedKeys(changed) && !in_.books->tellingOwnChange()) load();
    });
    // Comes last for the same reason as in the accounts screen: the task may run up to rebuild()
    // before the constructor returns.
    load();
}

QCoro::Task<> PrivateAccountDealsScreen::load() {
    co_await kavlo::guarded(this, loadPrivateAccounts(*in_.books));
    const PrivateBooks books = paBooks(in_);
    // Empty when the account no longer exists, for instance after a deletion elsewhere. The screen
    // then stays open under its general title.
    account_ = privateAccountById(books, accountId_);
    deals_ = privateDealsFor(books, accountId_);
    loading_ = false;
    rebuild();
}

std::vector<PrivateDeal> PrivateAccountDealsScreen::visibleDeals() const {
    if (query_.trimmed().isEmpty()) return deals_;
    std::vector<PrivateDeal> out;
    for (const PrivateDeal& deal : deals_)
        if (RecordSearch::matches(deal.toMap(), query_)) out.push_back(deal);
    return out;
}

void PrivateAccountDealsScreen::setQuery(const QString& query) {
    query_ = query;
    rebuild();
}

void PrivateAccountDealsScreen::rebuild() {
    // Set on each rebuild, so a renamed account shows its new name after the next load.
    title_->setText(account_ ? account_->name : pt(in_.language, "account_deals"));
    // Depends on the stored deals and not on the filtered ones. Otherwise a search without hits
    // would hide the very box needed to change it.
    search_->setVisible(!deals_.empty());
    paClearLayout(rows_);
    if (loading_) return;
    const std::vector<PrivateDeal> shown = visibleDeals();
    if (shown.empty()) {
        if (!query_.trimmed().isEmpty()) rows_->addWidget(new SearchEmptyHint(in_.language, query_));
        else rows_->addWidget(paEmptyState(in_.language, kavlo::Icon::handshake, "no_deals"));
    }
    for (const PrivateDeal& deal : shown) rows_->addWidget(dealCard(deal));
    rows_->addStretch();
}

QWidget* PrivateAccountDealsScreen::dealCard(const PrivateDeal& deal) {
    const QString& lang = in_.language;
    auto* title = new ElidedLabel(deal.shownTitle(), kitFont(15, 800), kavlo::color(kavlo::Token::ink));
    auto* number = kavlo::label(deal.docNo, kitFont(11, 600), kavlo::color(kavlo::Token::muted));
    std::vector<Item> head{Row{grow(title), number}.spacing(gap::sm)};
    // A deal may have a title, a product or both, since newDeal asks for only one of them. The
    // product gets a line of its own only beside a title.
    if (!deal.title.isEmpty() && !deal.productName.isEmpty())
        head.emplace_back(kavlo::label(deal.productName, kitFont(11.5, 500), kavlo::color(kavlo::Token::muted), nullptr,
                                       {.align = Qt::AlignLeading | Qt::AlignVCenter}));
    // The space is part of the suffix, so a deal without a unit ends right after its figure.
    const QString unit = deal.unit.isEmpty() ? QString() : u' ' + deal.unit;
    const double due = deal.remainingAmount();
    auto* inner = new QWidget;
    Column{Row{grow(Column(std::move(head)).spacing(2)), aligned(paStatusChip(lang, deal.dealStatus()), Qt::AlignTop)}.spacing(gap::sm),
           Row{grow(paMiniStat(pt(lang, "received_qty"), availableText(deal.receivedQty()) + QStringLiteral(" / ") +
                                                          availableText(deal.requestedQty) + unit,
                             kavlo::color(kavlo::Token::accentText))),
               grow(paMiniStat(pt(lang, "balance_due"), instMoney(in_.currency, due), due > 0 ? kavlo::color(kavlo::Token::danger) : kavlo::color(kavlo::Token::success)))}
               .spacing(gap::md),
           paProgressBar(deal.progressPercent()),
           Row{kavlo::label(pt(lang, "completion") + QStringLiteral(": ") + QString::number(std::lround(deal.progressPercent())) + u'%',
                            kitFont(11.5, 500), kavlo::color(kavlo::Token::muted)),
               Stretch{},
               kavlo::label(pt(lang, "total_value") + QStringLiteral(": ") + instMoney(in_.currency, deal.totalValue()),
                            kitFont(11.5, 500), kavlo::color(kavlo::Token::muted))}}
        .spacing(gap::sm)
        .attach(inner);
    auto* card = new KavloCard(inner);
    card->setObjectName(QStringLiteral("privateDeal_") + deal.id);
    card->setInset(14);
    // Takes the id out by copy; the deal itself belongs to a vector that ends with rebuild().
    card->setOnTap([this, id = deal.id] { openDeal(id); });
    return card;
}

QCoro::Task<> PrivateAccountDealsScreen::newDeal() {
    const QString lang = in_.language;
    const PrivateScreenInputs in = in_;
    const QString accountId = accountId_;
    const std::optional<bool> saved = co_await kavlo::guarded(
        this, showAdaptiveSheet<bool>(this, [in, lang, accountId](QWidget*) -> QWidget* {
            auto* sheet = new QWidget;
            sheet->setObjectName(QStringLiteral("privateDealSheet"));
            auto* error = paErrorLine();
            auto* title = new KavloField(kavloInputDecoration(pt(lang, "deal_title"), kavlo::icon(kavlo::Icon::handshake)));
            title->setObjectName(QStringLiteral("privateDealTitle"));
            auto* product = new KavloField(kavloInputDecoration(pt(lang, "product_name"), kavlo::icon(kavlo::Icon::inventory)));
            product->setObjectName(QStringLiteral("privateDealProduct"));
            KavloField* qty = paFigureField(pt(lang, "requested_qty"));
            qty->setObjectName(QStringLiteral("privateDealQty"));
            auto* unit = new KavloField(kavloInputDecoration(pt(lang, "unit")));
            unit->setObjectName(QStringLiteral("privateDealUnit"));
            KavloField* price = paFigureField(pt(lang, "unit_price") + QStringLiteral(" (") + in.currency + u')');
            price->setObjectName(QStringLiteral("privateDealPrice"));
            auto* total = kavlo::label(instMoney(in.currency, 0), kitFont(15, 800), kavlo::color(kavlo::Token::accentText));
            total->setObjectName(QStringLiteral("privateDealTotal"));
            // Keeps the total in step with both fields on every keystroke: 3 units at 250 show
            // 750. It is for display only; the deal stores the quantity and the price, not this
            // product.
            auto recompute = [in, qty, price, total] {
                total->setText(instMoney(in.currency, readDealFigure(qty->text()) * readDealFigure(price->text())));
            };
            // The label is the context object of both connections, so they end with it and the
            // lambda can't write to a label that is gone.
            QObject::connect(qty->lineEdit(), &QLineEdit::textChanged, total, recompute);
            QObject::connect(price->lineEdit(), &QLineEdit::textChanged, total, recompute);
            auto* totalBox = new QWidget;
            totalBox->setObjectName(QStringLiteral("privateDealTotalBox"));
            totalBox->setStyleSheet(QStringLiteral("#privateDealTotalBox{background:%1;border-radius:10px;}").arg(kavlo::css(kavlo::Token::accentWash)));
            Row{kavlo::label(pt(lang, "total_value"), kitFont(13, 600), kavlo::color(kavlo::Token::inkSoft)), Stretch{}, total}
                .margins(gap::md)
                .attach(totalBox);
            QPlainTextEdit* notes = paNotesEdit(lang, QString());
            auto save = [in, lang, accountId, sheet, title, product, qty, unit, price, notes, error]() -> QCoro::Task<> {
                const QString titleText = title->text().trimmed();
                const QString productText = product->text().trimmed();
                // One of the two is enough to recognise a deal by, so the sheet refuses only when
                // both are blank after trimming.
                if (titleText.isEmpty() && productText.isEmpty()) {
                    paShowError(error, pt(lang, "name_required"));
                    co_return;
                }
                PrivateDeal deal;
                // This sheet only creates, so each save attempt builds a new deal with a new id.
                // The status and the entries keep their defaults, and no actor is passed to the
                // write.
                deal.id = Audit::newId(in.clock);
                deal.accountId = accountId;
                deal.title = titleText;
                deal.productName = productText;
                deal.unit = unit->text().trimmed();
                deal.notes = notes->toPlainText().trimmed();
                // Read with the same function as the live total, so the figures stored are the
                // ones the user saw multiplied.
                deal.requestedQty = readDealFigure(qty->text());
                deal.unitPrice = readDealFigure(price->text());
                const Result<PrivateDeal, PrivateError> written = co_await kavlo::guarded(sheet, upsertPrivateDeal(paBooks(in), deal));
                if (!written) {
                    paShowError(error, privateErrorText(lang, written.error()));
                    co_return;
                }
                closeKavloModal(sheet, true);
            };
            Column{kavlo::label(pt(lang, "create_deal"), kitFont(18, 800), kavlo::color(kavlo::Token::ink)), title, product,
                   Row{grow(qty), grow(unit)}.spacing(gap::sm), price, totalBox, notes, error,
                   paSheetButtons(lang, sheet, [save] { kavlo::runOwned(save); })}
                .spacing(gap::md)
                .margins(gap::xl)
                .attach(sheet);
            return sheet;
        }));
    if (saved && *saved) co_await kavlo::guarded(this, load());
}

QCoro::Task<> PrivateAccountDealsScreen::openDeal(QString dealId) {
    Navigator* navigator = Navigator::of(this);
    auto* screen = new PrivateDealScreen(in_, accountId_, dealId);
    if (!navigator) {
        // As in openAccount, a screen that no navigator took over would otherwise have no owner.
        screen->deleteLater();
        co_return;
    }
    co_await kavlo::guarded(this, navigator->pushForResult<bool>(screen));
    // Runs after both a plain return and a deletion, so the card either shows the new figures or
    // is gone.
    co_await kavlo::guarded(this, load());
}

// ---- One deal ----------------------------------------------------------------------------------------------

PrivateDealScreen::PrivateDealScreen(PrivateScreenInputs inputs, QString accountId, QString dealId, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), accountId_(std::move(accountId)), dealId_(std::move(dealId)) {
    setObjectName(QStringLiteral("privateDealScreen"));
    title_ = kavlo::label(QString(), kitFont(18, 800), kavlo::color(kavlo::Token::ink));
    title_->setObjectName(QStringLiteral("privateDealScreenTitle"));
    auto* back = new KavloIconButton(kavlo::Icon::back);
    back->setMirroredInRtl(true);
    back->setOnPressed([this] {
        if (Navigator* n = Navigator::of(this)) n->pop();
    });
    // Left empty here. rebuild() fills it, because its buttons depend on the deal and on whether a
    // statement is being made.
    actions_ = new QWidget;
    auto* content = new QWidget;
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(gap::md);
    Column{Row{back, grow(title_), actions_}.spacing(gap::sm), grow(paScrolled(content))}.spacing(gap::md).margins(gap::xl).attach(this);
    connect(in_.books, &books::Books::changed, this, [this](const QStringList& changed) {
        if (paWatchedKeys(changed) && !in_.books->tellingOwnChange()) load();
    });
    load();
}

QCoro::Task<> PrivateDealScreen::load() {
    co_await kavlo::guarded(this, loadPrivateAccounts(*in_.books));
    const PrivateBooks books = paBooks(in_);
    account_ = privateAccountById(books, accountId_);
    // Empty when the deal has been removed meanwhile; rebuild() then clears the title and leaves
    // the page bare.
    deal_ = privateDealById(books, dealId_);
    loading_ = false;
    rebuild();
}

// Redraws the whole page from deal_, account_, loading_ and exporting_. It runs after each load,
// and exportStatement calls it twice to turn the statement buttons off and on.
void PrivateDealScreen::rebuild() {
    const QString& lang = in_.language;
    paClearLayout(body_);
    // A widget can hold only one layout, so the old one must go before a new QHBoxLayout is set on
    // actions_. On the first run there is none, and deleting null does nothing.
    delete actions_->layout();
    // Deleting the layout leaves its buttons behind, so they are removed one by one; anything
    // inside them goes with them. deleteLater is needed here: a statement button's own click
    // reaches this line through exportStatement, and a plain delete would destroy the button while
    // it is still handling that click.
    for (QWidget* old : actions_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    if (loading_) {
        body_->addWidget(new KavloSpinner(32, 3, kavlo::color(kavlo::Token::accentText)), 0, Qt::AlignCenter);
        return;
    }
    if (!deal_) {
        title_->clear();
        // With no deal there is nothing to act on, so the page stays without buttons and without a
        // body.
        return;
    }
    // Valid only during this call, since the next load() replaces deal_. The callbacks below
    // therefore capture the screen and read deal_ again when they run.
    const PrivateDeal& deal = *deal_;
    title_->setText(deal.shownTitle());

    // The statement, the cancel switch and the trash.
    auto button = [this](const QString& name, kavlo::Icon icon, const QString& tip, KavloTone tone, std::function<void()> act) {
        auto* b = new KavloIconButton(icon);
        b->setTone(tone);
        b->setObjectName(name);
        b->setTooltip(tip);
        // No callback: disabled (the statement while one is made).
        if (!exporting_ || !name.startsWith(QLatin1String("privateStatement"))) b->setOnPressed(std::move(act));
        return b;
    };
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap::xs);
    // The strings print, pdf and csv are what exportStatement compares against. The
    // privateStatement prefix of the names matters too, as the helper above uses it to find the
    // buttons to disable.
    row->addWidget(button(QStringLiteral("privateStatementPrint"), kavlo::Icon::print, pt(lang, "print"), KavloTone::neutral,
                          [this] { exportStatement(QStringLiteral("print")); }));
    row->addWidget(button(QStringLiteral("privateStatementPdf"), kavlo::Icon::description, pt(lang, "share_pdf"), KavloTone::neutral,
                          [this] { exportStatement(QStringLiteral("pdf")); }));
    row->addWidget(button(QStringLiteral("privateStatementCsv"), kavlo::Icon::grid, pt(lang, "export_csv"), KavloTone::neutral,
                          [this] { exportStatement(QStringLiteral("csv")); }));
    // One button for both directions: its icon, tip and tone follow the present state, and
    // toggleCancel flips it.
    row->addWidget(button(QStringLiteral("privateDealCancel"), deal.cancelled ? kavlo::Icon::refresh : kavlo::Icon::moneyOff,
                          pt(lang, deal.cancelled ? "reactivate_deal" : "cancel_deal"), deal.cancelled ? KavloTone::primary : KavloTone::neutral,
                          [this] { toggleCancel(); }));
    row->addWidget(button(QStringLiteral("privateDealDelete"), kavlo::Icon::deleteForever, pt(lang, "delete"), KavloTone::danger,
                          [this] { confirmDeleteDeal(); }));

    body_->addWidget(summaryCard(deal));
    // A cancelled deal takes no new receipts or payments until it is made active again. Its log
    // below stays, and entries can still be deleted from it.
    if (!deal.cancelled) {
        InstActionButton* receive = actionButton(kavlo::iconName(kavlo::Icon::download), kavlo::color(kavlo::Token::accentText), pt(lang, "receive_qty"), [this] { addEntry(true); });
        receive->setObjectName(QStringLiteral("privateReceive"));
        InstActionButton* pay = actionButton(kavlo::iconName(kavlo::Icon::wallet), kavlo::color(kavlo::Token::success), pt(lang, "pay_amount"), [this] { addEntry(false); });
        pay->setObjectName(QStringLiteral("privatePay"));
        receive->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pay->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* buttons = new QWidget;
        Row{grow(receive), grow(pay)}.spacing(gap::md).attach(buttons);
        body_->addWidget(buttons);
    }
    body_->addWidget(kavlo::label(pt(lang, "deal_log"), kitFont(15, 800), kavlo::color(kavlo::Token::ink)));
    body_->addWidget(timeline(deal));
    body_->addStretch();
}

QWidget* PrivateDealScreen::summaryCard(const PrivateDeal& deal) {
    const QString& lang = in_.language;
    const QString unit = deal.unit.isEmpty() ? QString() : u' ' + deal.unit;
    std::vector<Item> head;
    // From the start edge: a number or a Latin product name would otherwise go to the chip's side in Arabic.
    const kavlo::LabelOptions start{.align = Qt::AlignLeading | Qt::AlignVCenter};
    const auto headLine = [&start](const QString& text, qreal size, int weight, kavlo::Token colour) {
        QLabel* line = kavlo::label(text, kitFont(size, weight), kavlo::color(colour), nullptr, start);
        line->setObjectName(QStringLiteral("privateDealHead"));
        return line;
    };
    // Each of the three lines is optional. With none of them the status chip still stands at the
    // end of the row.
    if (!deal.docNo.isEmpty()) head.emplace_back(headLine(deal.docNo, 11, 700, kavlo::Token::muted));
    if (!deal.productName.isEmpty()) head.emplace_back(headLine(deal.productName, 14, 800, kavlo::Token::ink));
    if (!deal.notes.isEmpty()) head.emplace_back(paNotes(deal.notes));
    const double due = deal.remainingAmount();
    auto cell = [](const QString& label, const QString& value, const QColor& colour) {
        QWidget* w = paMiniStat(label, value, colour);
        return w;
    };
    auto* figures = new QWidget;
    auto* grid = new QGridLayout(figures);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(gap::md);
    grid->setVerticalSpacing(gap::md);
    const QColor dark = kavlo::color(kavlo::Token::ink);
    // Three rows of two cells: the three quantities come first, then the three amounts, ending
    // with the balance.
    grid->addWidget(cell(pt(lang, "requested_qty"), availableText(deal.requestedQty) + unit, dark), 0, 0);
    grid->addWidget(cell(pt(lang, "received_qty"), availableText(deal.receivedQty()) + unit, kavlo::color(kavlo::Token::accentText)), 0, 1);
    grid->addWidget(cell(pt(lang, "remaining_qty"), availableText(deal.remainingQty()) + unit, kavlo::color(kavlo::Token::warning)), 1, 0);
    grid->addWidget(cell(pt(lang, "total_value"), instMoney(in_.currency, deal.totalValue()), dark), 1, 1);
    grid->addWidget(cell(pt(lang, "total_paid"), instMoney(in_.currency, deal.paidTotal()), kavlo::color(kavlo::Token::success)), 2, 0);
    QWidget* dueCell = cell(pt(lang, "balance_due"), instMoney(in_.currency, due), due > 0 ? kavlo::color(kavlo::Token::danger) : kavlo::color(kavlo::Token::success));
    // Names the whole cell, which paMiniStat leaves unnamed; the figure inside is still
    // privateFigure.
    dueCell->setObjectName(QStringLiteral("privateDealDue"));
    grid->addWidget(dueCell, 2, 1);
    // Stays empty for a deal without entries and for an entry that is neither a receipt nor a
    // payment. The label is added in any case.
    QString last;
    if (const std::optional<DealEntry> entry = deal.lastEntry()) {
        if (entry->isReceive())
            last = pt(lang, "last_op") + QStringLiteral(": ") + pt(lang, "ev_received") + u' ' + documents::keepLtr(availableText(entry->qty) + unit);
        else if (entry->isPay())
            last = pt(lang, "last_op") + QStringLiteral(": ") + pt(lang, "ev_paid") + u' ' + documents::keepLtr(instMoney(in_.currency, entry->amount));
    }
    auto* lastLabel = new ElidedLabel(last, kitFont(11.5, 500), kavlo::color(kavlo::Token::muted));
    lastLabel->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    auto* inner = new QWidget;
    Column{Row{grow(Column(std::move(head)).spacing(2)), aligned(paStatusChip(lang, deal.dealStatus()), Qt::AlignTop)}.spacing(gap::sm), figures,
           paProgressBar(deal.progressPercent()),
           Row{kavlo::label(pt(lang, "completion") + QStringLiteral(": ") + QString::number(std::lround(deal.progressPercent())) + u'%',
                            kitFont(11.5, 600), kavlo::color(kavlo::Token::muted)),
               grow(lastLabel)}
               .spacing(gap::md)}
        .spacing(gap::md)
        .attach(inner);
    auto* card = new KavloCard(inner);
    card->setObjectName(QStringLiteral("privateDealSummary"));
    card->setInset(gap::lg);
    return card;
}

// Puts the creation of the deal and its entries into one list, sorts it by date and draws a row
// for each, oldest first. Entries that are neither receipts nor payments are left out.
QWidget* PrivateDealScreen::timeline(const PrivateDeal& deal) {
    const QString& lang = in_.language;
    struct Line {
        QString date;
        kavlo::Icon icon;
        QColor colour;
        QString text;
        // Empty for the creation line. That line has no notes or picture, and without an entry it
        // gets no delete button either.
        std::optional<DealEntry> entry;
    };
    // Put in first, so that the stable sort below keeps it ahead of entries with the same date
    // text. A deal without a stored creation time takes the current one.
    std::vector<Line> lines{{deal.createdAt.value_or(timetext::localIso(in_.clock->now())), kavlo::Icon::pin, kavlo::color(kavlo::Token::muted),
                             pt(lang, "ev_created"), std::nullopt}};
    const QString unit = deal.unit.isEmpty() ? QString() : u' ' + deal.unit;
    for (const DealEntry& e : deal.entries) {
        if (e.isReceive()) lines.push_back({e.date, kavlo::Icon::download, kavlo::color(kavlo::Token::accentText), pt(lang, "ev_received") + u' ' + documents::keepLtr(availableText(e.qty) + unit), e});
        else if (e.isPay()) {
            QString text = pt(lang, "ev_paid") + u' ' + documents::keepLtr(instMoney(in_.currency, e.amount));
            if (!e.method.isEmpty()) text += QStringLiteral(" · ") + e.method;
            lines.push_back({e.date, kavlo::Icon::wallet, kavlo::color(kavlo::Token::success), text, e});
        }
    }
    // Dates are compared as text, which gives the order in time only while all of them are written
    // in the same form with the year first. The sort has to be stable: an entry whose day was
    // picked by hand gets midnight as its time, so two on one day are equal and must keep the
    // order in which they were stored.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.date < b.date; });
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("privateTimeline"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap::sm);
    for (const Line& line : lines) {
        auto* badge = new kavlo::IconView(line.icon, 18, line.colour);
        QColor tint = line.colour;
        tint.setAlpha(36);
        badge->setTile(tint, 34, 17);
        auto* date = kavlo::label(instDate(line.date), kitFont(11.5, 600), kavlo::color(kavlo::Token::muted));
        auto* text = kavlo::label(line.text, kitFont(13.5, 700), kavlo::color(kavlo::Token::ink));
        text->setObjectName(QStringLiteral("privateLogLine"));
        std::vector<Item> right{Row{date, grow(text)}.spacing(gap::md)};
        if (line.entry && !line.entry->notes.isEmpty())
            right.emplace_back(paNotes(line.entry->notes));
        if (line.entry) {
            const QString shown = paShownPicture(in_, line.entry->photo);
            // Added only when the file is there. A missing picture leaves no gap and no icon in
            // the log.
            if (!shown.isEmpty()) right.emplace_back(paPicture(shown, 90, kavlo::Icon::image));
        }
        auto* row = new QWidget;
        std::vector<Item> items{aligned(badge, Qt::AlignTop), grow(Column(std::move(right)).spacing(4))};
        if (line.entry) {
            auto* remove = new KavloIconButton(kavlo::Icon::deleteForever);
            remove->setTone(KavloTone::danger);
            remove->setObjectName(QStringLiteral("privateDeleteEntry"));
            remove->setTooltip(pt(lang, "delete"));
            // Copies the entry out of the local list, which is gone by the time the button is
            // pressed.
            remove->setOnPressed([this, entry = *line.entry] { deleteEntry(entry); });
            items.emplace_back(aligned(remove, Qt::AlignTop));
        }
        Row(std::move(items)).spacing(gap::md).attach(row);
        column->addWidget(row);
    }
    // Looks at the stored entries and not at the lines, since the creation line is present in any
    // case.
    if (deal.entries.empty()) column->addWidget(kavlo::label(pt(lang, "no_ops"), kitFont(13, 500), kavlo::color(kavlo::Token::muted)));
    return box;
}

// One sheet for two kinds of entry. The flag selects the texts, whether the payment method is
// shown, and which of the two figures is stored.
QCoro::Task<> PrivateDealScreen::addEntry(bool receipt) {
    if (!deal_) co_return;
    const QString lang = in_.language;
    const PrivateScreenInputs in = in_;
    // A copy, so a reload behind the open sheet can't change it. Only its id goes into the write,
    // so this copy never overwrites the stored deal.
    const PrivateDeal deal = *deal_;
    const std::optional<bool> saved = co_await kavlo::guarded(
        this, showAdaptiveSheet<bool>(this, [in, lang, deal, receipt](QWidget*) -> QWidget* {
            auto* sheet = new QWidget;
            sheet->setObjectName(QStringLiteral("privateEntrySheet"));
            // Shared by the date button, which changes it, and the save, which reads it. Both run
            // after the builder has returned, so a local variable would not do. It starts at the
            // present moment.
            auto when = std::make_shared<QDateTime>(in.clock->nowLocal());
            auto* error = paErrorLine();
            auto* date = new KavloButton(pt(lang, "date") + QStringLiteral(": ") + instDate(timetext::localIso(*when)));
            date->setObjectName(QStringLiteral("privateEntryDate"));
            date->setVariant(KavloButtonVariant::outline);
            date->setIcon(kavlo::Icon::calendar);
            date->setOnPressed([sheet, date, when, lang]() {
                // This coroutine lambda captures nothing and takes all it needs as parameters.
                // Parameters are copied into the coroutine's frame, whereas captures would vanish
                // with the temporary closure as soon as the outer handler returns, while the
                // picker is still open.
                [](QWidget* sheet, KavloButton* date, std::shared_ptr<QDateTime> when, QString lang) -> QCoro::Task<> {
                    const std::optional<QDate> picked = co_await kavlo::guarded(
                        sheet, showKavloDatePicker(sheet, QDate(2015, 1, 1), when->date(), QDate(2100, 1, 1)));
                    // Closing the picker keeps the date as it was, including its time of day. A
                    // picked day replaces both and starts at midnight.
                    if (!picked) co_return;
                    *when = QDateTime(*picked, QTime(0, 0));
                    date->setLabel(pt(lang, "date") + QStringLiteral(": ") + instDate(timetext::localIso(*when)));
                }(sheet, date, when, lang);
            });
            const QString valueLabel = receipt ? pt(lang, "received_quantity") + QStringLiteral(" (") + deal.unit + u')'
                                               : pt(lang, "paid_amount") + QStringLiteral(" (") + in.currency + u')';
            KavloField* value = paFigureField(valueLabel);
            value->setObjectName(QStringLiteral("privateEntryValue"));
            auto* method = new KavloField(kavloInputDecoration(pt(lang, "pay_method"), kavlo::icon(kavlo::Icon::wallet)));
            method->setObjectName(QStringLiteral("privateEntryMethod"));
            method->setVisible(!receipt);
            QPlainTextEdit* notes = paNotesEdit(lang, QString());
            auto* photo = new PaPictureLine(in, QString(), pt(lang, receipt ? "add_photo" : "receipt_image"),
                                          QStringLiteral("private_deal_img"), 1200, error);
            auto save = [in, lang, deal, receipt, sheet, when, value, method, notes, photo, error]() -> QCoro::Task<> {
                const double figure = readDealFigure(value->text());
                // Written as a negation so that a NaN is refused along with zero and negative
                // figures; a test for figure <= 0 would let it through.
                if (!(figure > 0)) {
                    paShowError(error, pt(lang, receipt ? "qty_positive" : "amount_positive"));
                    co_return;
                }
                // The upper limit is checked after the sign, so each mistake gets its own text. It
                // uses the same message as the tooLarge error of a write.
                if (!dealFigureAllowed(figure)) {
                    paShowError(error, pt(lang, "inst_private_too_large"));
                    co_return;
                }
                DealEntry entry;
                entry.id = Audit::newId(in.clock);
                entry.type = receipt ? QStringLiteral("receive") : QStringLiteral("pay");
                entry.date = timetext::localIso(*when);
                // One of the two figures is zero by design: 25 typed as a receipt gives qty 25 and
                // amount 0, and as a payment the reverse.
                entry.qty = receipt ? figure : 0;
                entry.amount = receipt ? 0 : figure;
                // The method field is hidden for a receipt, so its text is not read there.
                entry.method = receipt ? QString() : method->text().trimmed();
                entry.notes = notes->toPlainText().trimmed();
                entry.photo = photo->path();
                // Passes the id and the new entry only, so the entry is added to the deal as the
                // books have it and not to the copy taken when the sheet opened.
                const Result<void, PrivateError> written = co_await kavlo::guarded(sheet, savePrivateEntry(paBooks(in), deal.id, entry));
                if (!written) {
                    paShowError(error, privateErrorText(lang, written.error()));
                    co_return;
                }
                closeKavloModal(sheet, true);
            };
            Column{kavlo::label(pt(lang, receipt ? "receive_qty" : "pay_amount"), kitFont(18, 800), kavlo::color(kavlo::Token::ink)),
                   date, value, method, notes, photo, error, paSheetButtons(lang, sheet, [save] { kavlo::runOwned(save); })}
                .spacing(gap::md)
                .margins(gap::xl)
                .attach(sheet);
            return sheet;
        }));
    if (saved && *saved) co_await kavlo::guarded(this, load());
}

// Asks first, then removes the entry by its id. The entry is taken by value because it is used
// after the question has been answered.
QCoro::Task<> PrivateDealScreen::deleteEntry(DealEntry entry) {
    const QString lang = in_.language;
    KavloConfirm question(pt(lang, "delete"), pt(lang, "delete_entry_confirm"), pt(lang, "delete"), pt(lang, "cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    if (!yes || !*yes) co_return;
    const Result<void, PrivateError> removed = co_await kavlo::guarded(this, removePrivateEntry(paBooks(in_), dealId_, entry.id));
    if (!removed) paSay(this, privateErrorText(lang, removed.error()), true);
    // Runs after a failure as well, so the log shows what the books really hold, for example when
    // the entry was already removed elsewhere.
    co_await kavlo::guarded(this, load());
}

QCoro::Task<> PrivateDealScreen::toggleCancel() {
    if (!deal_) co_return;
    // Flips a copy. deal_ itself changes only through load(), so a failed write never leaves the
    // page showing a state that wasn't stored.
    PrivateDeal deal = *deal_;
    deal.cancelled = !deal.cancelled;
    const Result<PrivateDeal, PrivateError> written =
        co_await kavlo::guarded(this, upsertPrivateDeal(paBooks(in_), deal, in_.actorName));
    if (!written) paSay(this, privateErrorText(in_.language, written.error()), true);
    co_await kavlo::guarded(this, load());
}

QCoro::Task<> PrivateDealScreen::confirmDeleteDeal() {
    const QString lang = in_.language;
    const QString actor = in_.actorName.isEmpty() ? QStringLiteral("owner") : in_.actorName;
    KavloConfirm question(pt(lang, "delete"), pt(lang, "delete_deal_confirm"), pt(lang, "delete"), pt(lang, "cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    if (!yes || !*yes) co_return;
    const Result<void, PrivateError> trashed = co_await kavlo::guarded(this, trashPrivateDeal(paBooks(in_), dealId_, actor));
    if (!trashed) {
        paSay(this, privateErrorText(lang, trashed.error()), true);
        co_return;
    }
    paSay(this, pt(lang, "moved_to_trash"), false);
    // The deal is gone, so the screen leaves instead of loading it again. openDeal is waiting for
    // this pop and then refreshes the list of deals.
    if (Navigator* n = Navigator::of(this)) n->pop(true);
}

QCoro::Task<> PrivateDealScreen::exportStatement(QString action) {
    // The flag covers the whole export, awaits included, so a second request is dropped while one
    // is running, even if it comes from a click already on its way when the buttons were turned
    // off.
    if (exporting_ || !deal_) co_return;
    const QString lang = in_.language;
    // The statement names the account, so it can't be made without one. This is tested before
    // exporting_ is set, so there is nothing to undo.
    if (!account_) {
        paSay(this, pt(lang, "inst_private_export_failed"), true);
        co_return;
    }
    // Set before the rebuild, because that is where the statement buttons are made without a
    // callback. Both run before the first co_await, so the buttons are off as soon as the click is
    // handled.
    exporting_ = true;
    rebuild();
    // Copies, since a load() during the awaits below may replace account_ and deal_. The statement
    // then shows one state of the deal from start to end.
    const PrivateAccount account = *account_;
    const PrivateDeal deal = *deal_;
    const QString currency = in_.currency;
    // Asked for here, before the work moves off this thread, because the callback reads the books.
    // Without a callback the statement gets an empty heading.
    const StatementOrg org = in_.organisation ? in_.organisation() : StatementOrg{};
    const QDate today = in_.clock->nowLocal().date();
    const QString subject = pt(lang, "statement") + QStringLiteral(" \u2014 ") + deal.shownTitle();
    const QString folder = in_.books->documentsFolder();
    // Turned true only after the share or print call has returned. A file that couldn't be written
    // and an exception both leave it false, so the one message at the end covers them.
    bool done = false;
    try {
        if (action == QLatin1String("csv")) {
            const QByteArray bytes = dealStatementCsv(account, currency, deal, lang, today).toUtf8();
            const std::optional<QString> path = writeStatementFile(folder, statementFileName(deal, QStringLiteral("csv")), bytes);
            if (path) {
                co_await kavlo::guarded(this, documents::sharePdfFile(in_.outlets, *path, subject));
                done = true;
            }
        } else {
            // The PDF is drawn away from the interface thread so the window stays responsive. The
            // lambda holds copies of all it uses and touches neither the screen nor the books.
            const QByteArray pdf = co_await kavlo::guarded(
                this, offthread::run([account, currency, deal, lang, org, today] {
                    return dealStatementPdf(account, currency, deal, lang, org, today);
                }));
            // Printing takes the bytes as they are; only sharing needs a file in the documents
            // folder.
            if (action == QLatin1String("print")) {
                co_await kavlo::guarded(this, documents::printPdf(in_.outlets, pdf));
                done = true;
            } else {
                const std::optional<QString> path = writeStatementFile(folder, statementFileName(deal, QStringLiteral("pdf")), pdf);
                if (path) {
                    co_await kavlo::guarded(this, documents::sharePdfFile(in_.outlets, *path, subject));
                    done = true;
                }
            }
        }
    } catch (const std::exception& e) {
        // The exception stops here, so the lines below still run and the buttons come back. The
        // details go to the log and the user sees the general text.
        qCWarning(kavloUi).noquote() << "the deal statement failed:" << e.what();
    }
    // Cleared before the last rebuild(), which would otherwise make the statement buttons without
    // callbacks again.
    exporting_ = false;
    if (!done) paSay(this, pt(lang, "inst_private_export_failed"), true);
    rebuild();
}

// ---- The module's screen -------------------------------------------------------------------------------

QWidget* privateAccountsScreen(InstitutionScreen& root) {
    const modules::ModuleServices& services = root.services();
    PrivateScreenInputs in;
    in.books = services.books;
    in.clock = services.clock;
    in.language = root.language();
    in.currency = root.currency();
    // Without the program's services these inputs keep their defaults: no picture can be picked
    // and the introduction can't be remembered, but the accounts themselves still work.
    if (services.program) {
        in.preferences = services.program->preferences;
        in.fileDialogs = services.program->fileDialogs;
        in.folders = services.program->folders;
        // Left empty for anyone who isn't staff. The deletions read an empty name as the owner.
        if (services.program->actor && services.program->actor->isStaff()) in.actorName = services.program->actor->staffName;
    }
    in.outlets = documents::DocumentOutlets::of(services);
    // The callback below keeps this pointer and not the services reference, so the books must
    // outlive the screens.
    books::Books* books = services.books;
    // Runs for each statement, so a profile edited while the screen is open is used by the next
    // export.
    in.organisation = [books] {
        const InstitutionProfileHead head = loadInstitutionProfileHead(*books);
        // The logo goes through the same check against the documents folder as the account
        // pictures.
        return StatementOrg{head.name, books::trustedPathIn(books->documentsFolder(), head.logoPath)};
    };
    return new PrivateAccountsScreen(std::move(in));
}

}  // namespace kavlo::institution
