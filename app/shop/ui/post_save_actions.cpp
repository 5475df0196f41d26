#include "shop/ui/post_save_actions.h"

#include "l10n/kavlo_localizations.h"
#include "shop/ui/invoice_export_service.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "utils/log.h"

#include <QLabel>
#include <QPointer>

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

QCoro::Task<> PostSaveActionsView::print() {
    // Copies: the view may be gone when a step ends.
    InvoiceExportService& exporter = exporter_;
    const Inputs in = in_;
    QPointer<PostSaveActionsView> self(this);
    try {
        const QByteArray pdf = co_await exporter.buildPdf(in.currency, in.sale, in.language, in.shopInfo);
        co_await exporter.printPdf(pdf);
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "invoice print failed:" << e.what();
        if (self) documents::DocumentActions::showError(self, in.language, e);
    }
}

QCoro::Task<> PostSaveActionsView::exportPdf() {
    InvoiceExportService& exporter = exporter_;
    const Inputs in = in_;
    const QString name = fileNameOf(in.sale);
    QPointer<PostSaveActionsView> self(this);
    try {
        const QByteArray pdf = co_await exporter.buildPdf(in.currency, in.sale, in.language, in.shopInfo);
        const QString path = co_await exporter.savePdfToFile(pdf, name);
        co_await exporter.sharePdfFile(path, name);
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "invoice export failed:" << e.what();
        if (self) documents::DocumentActions::showError(self, in.language, e);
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
    auto* dialog = new KavloDialog(o);
    QObject::connect(view, &PostSaveActionsView::closeRequested, dialog, [dialog] { closeKavloModal(dialog); });
    host->setContent(dialog);
    // The real program's benchmark times a sale's save to this line (bench/program/run.sh).
    qCDebug(kavloUi) << "post-save actions shown";
    co_await runKavloModal(host);
}

}  // namespace kavlo::shop
