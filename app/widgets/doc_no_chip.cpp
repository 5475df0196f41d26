#include "widgets/doc_no_chip.h"

#include "books/records.h"
#include "l10n/kavlo_localizations.h"
#include "platform/clipboard.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

DocNoChip::DocNoChip(QString docNo, QString language, bool compact, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent), docNo_(std::move(docNo)), language_(std::move(language)), compact_(compact), clipboard_(clipboard) {
    // Numbers read left to right in every language ("SI-000012" never flips in Arabic).
    setLayoutDirection(Qt::LeftToRight);
    if (isEmptyChip()) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    setToolTip(KavloLocalizations::t(language_, "doc_copy_number"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

DocNoChip* DocNoChip::of(const Json* record, const QString& language, Clipboard& clipboard, QWidget* parent) {
    QString number;
    if (record) number = kavlo::books::NumberedRecord(*record).docNo();
    return new DocNoChip(number, language, true, clipboard, parent);
}

QFont DocNoChip::chipFont() const {
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setBold(true);
    f.setPointSizeF(compact_ ? 10.5 : 11.5);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

QSize DocNoChip::sizeHint() const {
    if (isEmptyChip()) return {0, 0};
    const QFontMetricsF m(chipFont());
    const qreal padX = compact_ ? 5 : 7;
    const qreal padY = compact_ ? 1 : 2;
    return QSize(qCeil(m.horizontalAdvance(docNo_) + 2 * padX + 2), qCeil(m.height() + 2 * padY + 2));
}

void DocNoChip::paintEvent(QPaintEvent*) {
    if (isEmptyChip()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, kavlo::color(kavlo::Token::accent, 0.09));
    p.setPen(QPen(kavlo::color(kavlo::Token::accent, 0.22), 1));
    p.drawPath(path);

    // Scaled down to fit the room it gets, never enlarged.
    QFont f = chipFont();
    const qreal padX = compact_ ? 5 : 7;
    const qreal room = box.width() - 2 * padX;
    const qreal needed = QFontMetricsF(f).horizontalAdvance(docNo_);
    if (needed > room && room > 0) f.setPointSizeF(f.pointSizeF() * room / needed);
    p.setFont(f);
    p.setPen(kavlo::color(kavlo::Token::accentText));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, docNo_);
}

void DocNoChip::mouseReleaseEvent(QMouseEvent* event) {
    if (isEmptyChip() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    clipboard_.setText(docNo_);
    if (isVisible()) {
        KavloSnack snack;
        snack.text = KavloLocalizations::t(language_, "doc_number_copied");
        snack.durationMs = 1000;
        showAppSnack(this, snack);
    }
}
