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
    subtitle_ = new QLabel(subtitle, this);
    subtitle_->setObjectName(QStringLiteral("placeholderSubtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    layout->addWidget(subtitle_);
    actions_ = new QHBoxLayout;
    actions_->setContentsMargins(0, 16, 0, 0);
    actions_->setSpacing(12);
    actions_->addStretch(1);
    actions_->addStretch(1);
    layout->addLayout(actions_);
    layout->addStretch();
}

void PlaceholderScreen::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

void PlaceholderScreen::addAction(QWidget* action) {
    if (!action) return;
    action->setParent(this);
    // Between the two stretches, after the actions already there.
    actions_->insertWidget(actions_->count() - 1, action);
}
