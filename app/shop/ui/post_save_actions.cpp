#include "shop/ui/post_save_actions.h"

#include "l10n/kavlo_localizations.h"
#include "shop/ui/invoice_export_service.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "utils/log.h"

#include <QLabel>

#include <exception>

namespace kavlo::shop {

using namespace kavlo::layout;

namespace {
QString txt(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }
}  // namespace

PostSaveActionsView::PostSaveActionsView(Inputs inputs, InvoiceExportService& exporter, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), exporter_(exporter) {
    setObjectName(QStringLiteral("postSaveActions"));
    print_ = new KavloButton(txt(in_.language, "print"), this);
    print_->setObjectName(QStringLiteral("postSavePrint"));
    print_->setIcon(Icon::print);
    print_->setVariant(KavloButtonVariant::soft);
    export_ = new KavloButton(txt(in_.language, "export_pdf"), this);
    export_->setObjectName(QStringLiteral("postSaveExport"));
    export_->setIcon(Icon::description);
    export_->setVariant(KavloButtonVariant::soft);
    close_ = new KavloButton(txt(in_.language, "close"));
    close_->setObjectName(QStringLiteral("postSaveClose"));
    close_->setVariant(KavloButtonVariant::outline);
    close_->setTone(KavloTone::neutral);
    // Each action runs to its end on its own; the view may close meanwhile.
    print_->setOnPressed([this] { print(); });
    export_->setOnPressed([this] { exportPdf(); });
    close_->setOnPressed([this] { emit closeRequested(); });
    // Without a document service the two entries are not offered as if they worked: they are
    // greyed and the line under them says documents are still to come.
    QLabel* unavailable = nullptr;
    if (!exporter_.available()) {
        print_->setEnabled(false);
        export_->setEnabled(false);
        unavailable = kavlo::label(txt(in_.language, "coming_soon"), kavlo::kSecondary, nullptr, {.align = Qt::AlignCenter});
        unavailable->setObjectName(QStringLiteral("postSaveUnavailable"));
    }
    Column{print_, export_, unavailable}.spacing(gap::sm).attach(this);
}

QString PostSaveActionsView::fileNameOf(const Json& sale) {
    const QString name = json::text(sale, "invoiceName");
    return name.trimmed().isEmpty() ? QStringLiteral("invoice") : name;
}

// Once asked, the print and the export run to their end even when the view is closed meanwhile;
// a failure is shown only while it is open.
QCoro::Task<> PostSaveActionsView::print() {
    try {
        co_await kavlo::guarded(this, exporter_.printInvoice(in_.currency, in_.sale, in_.language, in_.shopInfo));
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "invoice print failed:" << e.what();
        documents::DocumentActions::showError(this, in_.language, e);
    }
}

QCoro::Task<> PostSaveActionsView::exportPdf() {
    try {
        co_await kavlo::guarded(this, exporter_.exportInvoice(in_.currency, in_.sale, in_.language, in_.shopInfo, fileNameOf(in_.sale)));
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "invoice export failed:" << e.what();
        documents::DocumentActions::showError(this, in_.language, e);
    }
}

QCoro::Task<> showPostSaveActions(QWidget* context, InvoiceExportService& exporter, PostSaveActionsView::Inputs inputs) {
    if (!KavloModalHost::targetFor(context, false)) co_return;
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::alert);
    host->setBarrierDismisses(true);  // a click outside closes it
    host->setObjectName(QStringLiteral("postSaveDialog"));
    const QString language = inputs.language;
    auto* view = new PostSaveActionsView(std::move(inputs), exporter);
    KavloDialog::Options o;
    o.title = txt(language, "invoice_saved");
    o.icon = kavlo::icon(Icon::checkCircle);
    o.accent = QColor::fromRgba(kSnackSuccessFill);
    o.body = view;
    o.actions = {view->closeButton()};
    auto* dialog = new KavloDialog(o, host);  // made inside its page: not restyled by a move into it
    QObject::connect(view, &PostSaveActionsView::closeRequested, dialog, [dialog] { closeKavloModal(dialog); });
    host->setContent(dialog);
    // The real program's benchmark times a sale's save to this line (bench/program/run.sh).
    qCDebug(kavloUi) << "post-save actions shown";
    co_await kavlo::guarded(context, runKavloModal(host));
}

}  // namespace kavlo::shop
