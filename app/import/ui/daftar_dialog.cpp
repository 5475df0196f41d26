/*
 * Runs the debt-book import as one coroutine: a file dialog gives a path, a worker checks and
 * parses the file, a modal dialog offers the currencies found, and the confirmed choice is applied
 * to the books with a snack for the outcome. The coroutine and the dialog body share one Choice:
 * the coroutine fills in the defaults, the body's boxes edit it in place, and the coroutine reads
 * it back once the dialog has closed. A cancelled file dialog or a declined import ends the run
 * without a message.
 */
#include "import/ui/daftar_dialog.h"

#include "books/books.h"
#include "import/core/daftar_import.h"
#include "l10n/kavlo_localizations.h"
#include "platform/file_dialogs.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kavlo::layout;

namespace kavlo::import {

namespace {

KavloSnack snackOf(const QString& text, std::optional<QColor> fill = std::nullopt) {
    KavloSnack snack;
    snack.text = text;
    snack.fill = fill;
    return snack;
}

// What the dialog edits. Both members hold currency ids; primary stays 0 when the book has no
// currency in use.
struct Choice {
    QSet<qint64> selected;
    qint64 primary = 0;
};

// Replaces each "{name}" in turn on the text as changed so far, so a value containing a later
// placeholder would be replaced as well. The callers pass plain numbers: "{c}" with 12 becomes
// "12".
QString filled(QString text, const QList<std::pair<QString, QString>>& params) {
    for (const auto& [name, value] : params) text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

// The dialog's body: the counts, the hint, one row per currency with its box and its primary choice.
class DaftarChoiceBody : public QWidget {
public:
    // Keeps a reference to the choice and a plain pointer to the confirm button and owns neither,
    // so both must outlive this widget's handlers. The button has to exist before the body,
    // because the constructor already sets whether it is enabled.
    DaftarChoiceBody(const DaftarBook& book, const QString& language, Choice& choice, KavloButton* confirm)
        : choice_(choice), confirm_(confirm) {
        setObjectName(QStringLiteral("daftarChoice"));
        const auto t = [&](const char* key) { return KavloLocalizations::t(language, key); };
        const auto usage = book.usage();
        int entries = 0;
        // The headline counts entries over all currencies: 12 in one and 3 in another are shown as
        // 15.
        for (const auto& [id, u] : usage) entries += u.count;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        kavlo::LabelOptions wrap;
        wrap.wordWrap = true;
        wrap.align = kavlo::kStartAligned;
        column->addWidget(kavlo::label(filled(t("daftar_found"), {{QStringLiteral("c"), QString::number(book.customerCount())},
                                                                  {QStringLiteral("s"), QString::number(book.supplierCount())},
                                                                  {QStringLiteral("t"), QString::number(entries)}}),
                                       14, 600, kavlo::color(kavlo::Token::ink), nullptr, wrap));
        column->addWidget(kavlo::label(t("daftar_currency_hint"), 12, 400, kavlo::color(kavlo::Token::muted), nullptr, wrap));
        for (const auto& [id, u] : usage) {
            // A currency the backup gives no name for is shown by its id.
            const QString name = book.currencyName(id).value_or(QString::number(id));
            auto* box = new QCheckBox(name + QStringLiteral("  •  ") + QString::number(u.count) + QStringLiteral("  •  ") + QString::number(u.balance, 'f', 2));
            box->setObjectName(QStringLiteral("daftarCurrency%1").arg(id));
            // Set before the handler is connected, so showing the starting choice does not count
            // as a change by the user.
            box->setChecked(choice_.selected.contains(id));
            auto* primary = new QRadioButton(t("daftar_primary"));
            primary->setObjectName(QStringLiteral("daftarPrimary%1").arg(id));
            primary->setChecked(choice_.primary == id);
            primary->setAutoExclusive(true);
            // The handlers run long after the loop has ended, so they capture this copy by value.
            const qint64 currency = id;
            QObject::connect(box, &QCheckBox::toggled, this, [this, currency](bool on) {
                if (on) choice_.selected.insert(currency);
                else choice_.selected.remove(currency);
                refresh();
            });
            QObject::connect(primary, &QRadioButton::toggled, this, [this, currency, box](bool on) {
                if (!on) return;
                choice_.primary = currency;
                // Ticking the box fires its own handler when it was off, and that handler puts the
                // currency into the selection and refreshes the button.
                box->setChecked(true);
            });
            auto* row = new QWidget;
            Row{grow(box), primary}.attach(row);
            column->addWidget(row);
        }
        refresh();
    }

private:
    // Importing needs at least one selected currency; unticking the last box disables the button
    // until one is ticked again.
    void refresh() { confirm_->setEnabled(!choice_.selected.isEmpty()); }
    Choice& choice_;
    KavloButton* confirm_;
};

void failed(QWidget* context, const QString& text) { showAppSnack(context, snackOf(text, QColor::fromRgba(kavlo::kSnackFailureFill))); }

}  // namespace

QCoro::Task<> runDaftarImport(QWidget* context, modules::ModuleServices services, QString language) {
    // Captures the language by reference. The parameter lives in the coroutine's frame and so
    // survives each co_await, but a copy of this lambda, such as the one the dialog builder takes,
    // may only be called while the coroutine exists.
    const auto t = [&](const char* key) { return KavloLocalizations::t(language, key); };
    if (!services.books || !services.program || !services.program->fileDialogs) co_return;
    FileDialogOptions options;
    options.title = t("daftar_import");
    auto asking = services.program->fileDialogs->openFile(options);
    const std::optional<QString> path = co_await kavlo::guarded(context, std::move(asking));
    if (!path) co_return;

    const QString file = *path;
    // The result has two layers: an empty optional means the file was not recognised at all, while
    // a failed Result means reading it went wrong. The path is captured by value because the
    // lambda runs on a worker.
    auto reading = offthread::run([file]() -> std::optional<Result<DaftarBook, DaftarError>> {
        if (!DaftarImport::isDaftarFile(file)) return std::nullopt;
        return DaftarImport::read(file);
    });
    std::optional<Result<DaftarBook, DaftarError>> read = co_await kavlo::guarded(context, std::move(reading));
    // The quick check and the full read can each find that this is no backup; both lead to the
    // same message. The empty optional is tested first, since the error may only be read when
    // there is a Result.
    if (!read || (!*read && read->error() == DaftarError::notBackup)) {
        failed(context, t("daftar_not_file"));
        co_return;
    }
    if (!*read) {
        // Only an oversized file has words of its own; the remaining errors are all reported as
        // unreadable.
        failed(context, t(read->error() == DaftarError::tooLarge ? "imp_too_large" : "imp_unreadable"));
        co_return;
    }
    const DaftarBook book = std::move(**read);

    // Every currency met is chosen; the one with the most entries (the first on a tie) is primary.
    auto choice = std::make_shared<Choice>();
    // Starting below zero lets a currency with no entries still become primary. Counts of 3, 7 and
    // 7 pick the second, because an equal count does not replace it.
    int most = -1;
    for (const auto& [id, u] : book.usage()) {
        choice->selected.insert(id);
        if (u.count > most) most = u.count, choice->primary = id;
    }
    // A book without currencies in use gives the dialog no box to tick. Entering 0 keeps the
    // selection from being empty, so the confirm button is enabled and the choice agrees with the
    // primary of 0.
    if (choice->selected.isEmpty()) choice->selected.insert(0);

    auto dialog = showKavloDialog<bool>(context, [&book, language, choice, t]() -> QWidget* {
        auto* confirm = new KavloButton(t("import_now"));
        confirm->setObjectName(QStringLiteral("daftarImportNow"));
        auto* cancel = new KavloButton(t("cancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        KavloDialog::Options options;
        options.title = t("daftar_import");
        options.icon = kavlo::icon(kavlo::Icon::menuBook);
        options.maxWidth = 460;
        options.body = new DaftarChoiceBody(book, language, *choice, confirm);
        options.actions = {cancel, confirm};
        auto* dialog = new KavloDialog(options);
        cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
        confirm->setOnPressed([dialog] { closeKavloModal(dialog, true); });
        return dialog;
    });
    const std::optional<bool> yes = co_await kavlo::guarded(context, std::move(dialog));
    // A dialog closed without an answer gives no value and counts as a cancel, like an explicit
    // false.
    if (!yes || !*yes) co_return;

    // Only the file's name is passed on, without its folder.
    DaftarImport::Choice chosen{choice->selected, choice->primary, QFileInfo(file).fileName(), t("daftar_import")};
    // The import runs on this thread, after the worker's part is over. A failure arrives as an
    // exception: the log gets its text and the user gets the general retry message.
    try {
        const DaftarResult result = DaftarImport::apply(*services.books, book, chosen, services.clock);
        showAppSnack(context, snackOf(filled(t("daftar_done"), {{QStringLiteral("p"), QString::number(result.accountsAdded)},
                                                                   {QStringLiteral("t"), QString::number(result.entriesAdded)},
                                                                   {QStringLiteral("s"), QString::number(result.entriesSkipped)}}),
                                         QColor::fromRgba(kavlo::kSnackSuccessFill)));
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a debt-book backup was not imported:" << e.what();
        failed(context, t("save_failed_retry"));
    }
}

}  // namespace kavlo::import
