#include "widgets/cash_box_guard.h"
#include "ui/kavlo_tokens.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A lock outline: the shackle and the body, with a keyhole.
class LockIcon : public QWidget {
public:
    explicit LockIcon(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(kavlo::color(kavlo::Token::lockedGrey), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(16, 21);
        shackle.lineTo(16, 15);
        shackle.arcTo(QRectF(16, 7, 16, 16), 180, -180);
        shackle.lineTo(32, 21);
        p.drawPath(shackle);
        p.drawRoundedRect(QRectF(10, 21, 28, 21), 4, 4);
        p.setBrush(kavlo::color(kavlo::Token::lockedGrey));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(24, 30), 2.5, 2.5);
        p.drawRect(QRectF(23, 31, 2, 5));
    }
};

}  // namespace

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
    auto* icon = new LockIcon(notice_);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new QLabel(restrictedText(language), notice_);
    text->setObjectName(QStringLiteral("restrictedText"));
    text->setAlignment(Qt::AlignCenter);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::lockedGrey));
    text->setPalette(pal);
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
