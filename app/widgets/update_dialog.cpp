#include "widgets/update_dialog.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"
#include "ui/kavlo_icons.h"
#include "utils/bidi.h"
#include "widgets/control_parts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace kavlo;

UpdateDialog::Texts UpdateDialog::texts(const QString& language, const QString& v) {
    const auto tx = [&language](const char* key) { return KavloLocalizations::t(language, key); };
    return {tx("update_title"),
            KavloLocalizations::t(language, "update_body", {{"version", v}}),
            KavloLocalizations::t(language, "update_downloading", {{"version", v}}),
            tx("update_later"),
            tx("update_now"),
            tx("update_mismatch"),
            tx("update_unsupported"),
            tx("update_failed")};
}

QString UpdateDialog::failureText(const Texts& texts, const QString& errorText) {
    static const QRegularExpression status(QStringLiteral("^HTTP \\d{3}$"));
    const QString detail = errorText.trimmed();
    if (!status.match(detail).hasMatch()) return texts.failed;
    return texts.failed + QStringLiteral(" (") + ltrIsolate(detail) + QLatin1Char(')');
}

UpdateDialog* UpdateDialog::create(UpdateOffer offer, UpdateService& service, QString language, ExitProgram exitProgram) {
    const Texts tx = texts(language, offer.version);
    auto* bodyBox = new QWidget();
    auto* column = new QVBoxLayout(bodyBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    Parts parts{};
    parts.body = kavlo::label(tx.body, kBody.size, kBody.weight, kBody.shownColor(), bodyBox);
    parts.body->setWordWrap(true);
    column->addWidget(parts.body);
    parts.bar = new QProgressBar(bodyBox);
    parts.bar->setTextVisible(false);
    parts.bar->setFixedHeight(6);
    parts.bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                            "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                 .arg(kavlo::css(kavlo::Token::accentTint), kavlo::css(kavlo::Token::accent)));
    column->addWidget(parts.bar);
    parts.error = kavlo::label(QString(), 12, 500, QColor::fromRgba(kSnackFailure), bodyBox);
    parts.error->setWordWrap(true);
    column->addWidget(parts.error);

    parts.later = new KavloButton(tx.later);
    parts.later->setObjectName(QStringLiteral("updateLater"));
    parts.later->setVariant(KavloButtonVariant::outline);
    parts.later->setTone(KavloTone::neutral);
    parts.update = new KavloButton(tx.updateNow);
    parts.update->setObjectName(QStringLiteral("updateNow"));
    parts.update->setIcon(kavlo::icon(kavlo::Icon::download));

    Options o;
    o.title = tx.title;
    o.icon = kavlo::icon(kavlo::Icon::update);
    o.body = bodyBox;
    o.actions = {parts.later, parts.update};
    o.maxWidth = 440;
    return new UpdateDialog(o, parts, std::move(offer), service, std::move(language), std::move(exitProgram));
}

UpdateDialog::UpdateDialog(const Options& options, Parts parts, UpdateOffer offer, UpdateService& service, QString language,
                           ExitProgram exitProgram)
    : KavloDialog(options),
      offer_(std::move(offer)),
      service_(service),
      language_(std::move(language)),
      exit_(exitProgram ? std::move(exitProgram) : ExitProgram([](int code) { QCoreApplication::exit(code); })),
      texts_(texts(language_, offer_.version)),
      body_(parts.body),
      bar_(parts.bar),
      errorLabel_(parts.error),
      later_(parts.later),
      update_(parts.update) {
    setObjectName(QStringLiteral("updateDialog"));
    later_->setOnPressed([this] { closeKavloModal(this); });
    update_->setOnPressed([this] { install(); });
    refresh();
}

UpdateDialog::~UpdateDialog() {
    // The page outlives its content by a moment; it must not call into a dialog that is gone.
    if (watchedHost_) watchedHost_->removeEventFilter(this);
}

QString UpdateDialog::bodyText() const { return body_->text(); }

void UpdateDialog::refresh() {
    body_->setText(downloading_ ? texts_.downloading : texts_.body);
    bar_->setVisible(downloading_);
    if (progress_) {
        bar_->setRange(0, 1000);
        bar_->setValue(qRound(std::clamp(*progress_, 0.0, 1.0) * 1000));
    } else {
        bar_->setRange(0, 0);  // indeterminate while the size is unknown
    }
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
    later_->setVisible(!offer_.force && !downloading_);
    update_->setVisible(!downloading_);
    if (KavloModalHost* host = KavloModalHost::of(this)) host->setBarrierDismisses(dismissible());
    if (body() && body()->layout()) body()->layout()->activate();
    updateGeometry();
    refitKavloModal(this);
}

QCoro::Task<> UpdateDialog::install() {
    if (downloading_) co_return;
    downloading_ = true;
    progress_.reset();
    error_.reset();
    refresh();
    QPointer<UpdateDialog> self(this);
    // A named callback: GCC 12 destroys some temporaries of a co_await expression twice.
    std::function<void(std::optional<double>)> onProgress = [self](std::optional<double> fraction) {
        // The progress changes only while the dialog is shown.
        if (!self || !fraction) return;
        self->progress_ = fraction;
        self->refresh();
    };
    UpdateOffer offer = offer_;
    auto installing = service_.install(std::move(offer), std::move(onProgress));
    const UpdateInstallResult result = co_await kavlo::guarded(this, std::move(installing));
    switch (result.kind) {
    case UpdateInstallResult::Kind::started:
        // The installer closes and restarts the program; it ends here.
        exit_(0);
        co_return;
    case UpdateInstallResult::Kind::digestMismatch:
        error_ = texts_.mismatch;
        break;
    case UpdateInstallResult::Kind::unsupported:
        error_ = texts_.unsupported;
        break;
    case UpdateInstallResult::Kind::failed:
        if (!result.errorText.isEmpty()) qWarning("update: %s", qPrintable(result.errorText));
        error_ = failureText(texts_, result.errorText);
        break;
    }
    downloading_ = false;
    refresh();
}

void UpdateDialog::showEvent(QShowEvent* e) {
    KavloDialog::showEvent(e);
    KavloModalHost* host = KavloModalHost::of(this);
    if (host && !watchedHost_) {
        watchedHost_ = host;
        host->installEventFilter(this);
        host->setBarrierDismisses(dismissible());
    }
}

bool UpdateDialog::eventFilter(QObject* watched, QEvent* event) {
    // Escape closes the page unless the update is mandatory or a download runs.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !dismissible() &&
        watched == KavloModalHost::of(this)) {
        event->accept();
        return true;
    }
    return KavloDialog::eventFilter(watched, event);
}

QCoro::Task<> checkAndShowUpdate(QWidget* context, UpdateService& service, UpdateDialog::ExitProgram exitProgram) {
    QPointer<QWidget> screen(context);
    const std::optional<UpdateOffer> offer = co_await service.check();
    // Nothing offered, or the screen that asked is gone: end quietly.
    if (!offer || !screen || !screen->isVisible()) co_return;
    QWidget* over = KavloModalHost::targetFor(screen, false);
    if (!over) co_return;
    auto* host = new KavloModalHost(screen, KavloModalHost::Kind::dialog);
    host->setBarrierDismisses(!offer->force);
    auto* dialog = UpdateDialog::create(*offer, service, kavloUiSettings().language, std::move(exitProgram));
    host->setContent(dialog);
    co_await runKavloModal(host);
}
