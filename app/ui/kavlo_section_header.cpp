/*
 * Lays out a muted title that takes all the spare width, so an action added after it lands at the
 * end side.
 */
#include "ui/kavlo_section_header.h"

#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QLabel>

KavloSectionHeader::KavloSectionHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(8);
    title_ = new QLabel(title, this);
    title_->setFont(kavlo::kitFont(12.5, 700));
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::muted));
    title_->setPalette(pal);
    row->addWidget(title_, 1);
}

QString KavloSectionHeader::title() const { return title_->text(); }

// The old action goes through deleteLater, so it can be replaced from its own signal; null leaves
// none.
void KavloSectionHeader::setAction(QWidget* action) {
    if (action_) action_->deleteLater();
    action_ = action;
    if (action) layout()->addWidget(action);
}
