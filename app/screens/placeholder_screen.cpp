/*
 * Lays out a centred title, a wrapping subtitle and a row for actions, held in the vertical middle
 * by a stretch above and one below. The row starts empty and addAction() fills it later; a null
 * action is ignored.
 */
#include "screens/placeholder_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("placeholderScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    QFont f = heading->font();
    f.setPixelSize(28);
    f.setBold(true);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* sub = new QLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("placeholderSubtitle"));
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    layout->addWidget(sub);
    actions_ = new QHBoxLayout;
    actions_->setContentsMargins(0, 16, 0, 0);
    actions_->setSpacing(12);
    // Two stretches centre the actions between them. The second must stay last: with one action
    // the row counts 3 items, so the next goes in at index 2.
    actions_->addStretch(1);
    actions_->addStretch(1);
    layout->addLayout(actions_);
    layout->addStretch();
}

void PlaceholderScreen::addAction(QWidget* action) {
    if (!action) return;
    action->setParent(this);
    // Between the two stretches, after the actions already there.
    actions_->insertWidget(actions_->count() - 1, action);
}
