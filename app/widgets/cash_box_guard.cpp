#include "widgets/cash_box_guard.h"
#include "ui/kavlo_tokens.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_text.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

QString CashBoxGuard::restrictedText(const QString& language) {
    return KavloLocalizations::t(language, "cashbox_restricted");
}

CashBoxGuard::CashBoxGuard(QWidget* child, const QString& language, AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), child_(child), notice_(new QWidget(this)), layout_(new QStackedLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(notice_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch();
    auto* icon = new kavlo::IconView(kavlo::Icon::lock, 48, kavlo::color(kavlo::Token::lockedGrey), notice_);
    icon->setObjectName(QStringLiteral("restrictedIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = kavlo::label(restrictedText(language), kavlo::kBody, notice_, {.align = Qt::AlignCenter});
    kavlo::setLabelColor(text, kavlo::color(kavlo::Token::lockedGrey));
    text->setObjectName(QStringLiteral("restrictedText"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch();

    layout_->addWidget(notice_);
    if (child_) layout_->addWidget(child_);
    allowed_ = !state_.currentUser().canSeeCashBox();  // forces the first follow() to choose
    follow();
    connect(&state_, &AppState::changed, this, &CashBoxGuard::follow);
}

bool CashBoxGuard::showsChild() const { return child_ && layout_->currentWidget() == child_; }

void CashBoxGuard::follow() {
    const bool allowed = state_.currentUser().canSeeCashBox();
    if (allowed == allowed_) return;
    allowed_ = allowed;
    layout_->setCurrentWidget(allowed && child_ ? child_.data() : notice_);
}
