#include "widgets/record_search_bar.h"

#include "l10n/kavlo_localizations.h"
#include "books/doc_numbering.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

RecordSearchBar::RecordSearchBar(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(options_.insets);
    field_ = new QLineEdit(options_.initialText, this);
    field_->setPlaceholderText(hintText(options_));
    field_->setFont(kavlo::kitFont(14, QFont::Normal));
    {
        // The kit's search glyph in the secondary text colour.
        QPixmap glyph(40, 40);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setRenderHint(QPainter::Antialiasing);
        kavlo::paintTintedIcon(p, QRectF(0, 0, 40, 40), kavlo::icon(kavlo::Icon::search), kavlo::color(kavlo::Token::muted));
        p.end();
        glyph.setDevicePixelRatio(2);
        field_->addAction(QIcon(glyph), QLineEdit::LeadingPosition);
    }
    field_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px; padding: 11px 12px; }"
        "QLineEdit:focus { border: 1.4px solid %3; }")
                              .arg(kavlo::css(kavlo::Token::card), kavlo::css(kavlo::Token::shadow, 20 / 255.0),
                                   kavlo::css(kavlo::Token::accent)));
    clear_ = new QToolButton(this);
    clear_->setIcon(kavlo::icon(kavlo::Icon::close));
    clear_->setIconSize(QSize(18, 18));
    clear_->setAutoRaise(true);
    clear_->setToolTip(KavloLocalizations::t(options_.language, "search_clear"));
    clear_->setVisible(!field_->text().isEmpty());
    outer->addWidget(field_, 1);
    outer->addWidget(clear_);

    connect(field_, &QLineEdit::textChanged, this, &RecordSearchBar::onTextEdited);
    connect(clear_, &QToolButton::clicked, this, [this] { field_->clear(); });
}

QString RecordSearchBar::hintText(const Options& options) {
    QString hint = options.hint.value_or(KavloLocalizations::t(options.language, "search_hint"));
    if (options.series) hint += QStringLiteral(" — ") + options.series->format(1) + QStringLiteral("…");
    return hint;
}

QString RecordSearchBar::text() const {
    return field_->text();
}

void RecordSearchBar::onTextEdited(const QString& text) {
    // The screen hears every text first, then the bar shows or hides its clear button.
    if (options_.onChanged) options_.onChanged(text);
    clear_->setVisible(!text.isEmpty());
}

void RecordSearchBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (options_.autofocus && !focusedOnce_) {
        QTimer::singleShot(0, this, [this] {
            // A page may show its content once to picture it before it enters: wait for the real showing.
            if (focusedOnce_ || !field_->isVisible()) return;
            focusedOnce_ = true;
            field_->setFocus(Qt::OtherFocusReason);
        });
    }
}

SearchEmptyHint::SearchEmptyHint(const QString& language, const QString& query, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 40, 24, 40);
    column->setSpacing(0);
    column->addStretch(1);
    auto* icon = new kavlo::IconView(kavlo::Icon::searchOff, 44, kavlo::color(kavlo::Token::faint), this);
    icon->setObjectName(QStringLiteral("searchOffIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* text = new QLabel(KavloLocalizations::t(language, "search_no_results"), this);
    text->setFont(kavlo::kitFont(14, QFont::Normal));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) {
        column->addSpacing(4);
        query_ = new QLabel(QStringLiteral("«") + trimmed + QStringLiteral("»"), this);
        query_->setFont(kavlo::kitFont(13, QFont::Bold));
        query_->setAlignment(Qt::AlignCenter);
        column->addWidget(query_);
    }
    column->addStretch(1);
}

QString SearchEmptyHint::queryText() const {
    return query_ ? query_->text() : QString();
}
