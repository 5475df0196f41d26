/*
 * Lays out the institution's home as one centred column: the top bar, a row of figures when there
 * are some, and a "coming soon" hint. The constructor fills the column from the top and calls
 * setFigures() partway, which can be called again later to replace the row in place.
 */
#include "institution/ui/institution_home.h"
#include "ui/kavlo_tokens.h"

#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kavlo::institution {

InstitutionHomeInterim::InstitutionHomeInterim(InstitutionHomeInputs inputs, const QDateTime& now, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("institutionHomeInterim"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#institutionHomeInterim { background: %1; }").arg(kavlo::color(kavlo::Token::canvas).name()));
    const QString& lang = inputs.language;

    auto* centred = new QHBoxLayout(this);
    centred->setContentsMargins(24, 22, 24, 28);
    auto* content = new QWidget(this);
    content->setMaximumWidth(1240);
    centred->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A name of spaces only counts as empty here and gets the general title; name_ keeps the text
    // as given.
    const QString name = inputs.name.trimmed();
    name_ = inputs.name;
    logoPath_ = inputs.logoPath;
    topbar_ = new DesktopTopbar(
        DesktopTopbar::Options{QStringLiteral("business_center"),
                               name.isEmpty() ? KavloLocalizations::t(lang, "inst_dashboard") : name,
                               KavloLocalizations::t(lang, "period_summary"), now, std::move(inputs.onNotifications),
                               std::move(inputs.onSettings), inputs.logoPath},
        content);
    if (inputs.bindUnread) inputs.bindUnread(topbar_);
    column->addWidget(topbar_);
    column->addSpacing(22);
    // setFigures() works on column_ and inserts at index 2, so this and the two items above must
    // come first.
    column_ = column;
    setFigures(inputs.figures);
    column->addWidget(new DesktopEmptyHint(KavloLocalizations::t(lang, "coming_soon"), content));
    column->addStretch(1);
}

void InstitutionHomeInterim::setFigures(const QList<DesktopKpi>& figures) {
    // The row sits right under the top bar and its spacing (index 2 of the column).
    if (figures_) {
        column_->removeWidget(figures_);
        // Deleted once control is back in the event loop; it has left the layout already, so index
        // 2 is free for the new row.
        figures_->deleteLater();
        figures_ = nullptr;
    }
    if (figures.isEmpty()) return;
    auto* row = new DesktopKpiRow(figures, {}, column_->parentWidget());
    row->setObjectName(QStringLiteral("institutionFigures"));
    column_->insertWidget(2, row);
    figures_ = row;
}

}  // namespace kavlo::institution
