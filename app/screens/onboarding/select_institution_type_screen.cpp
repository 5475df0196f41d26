/*
 * Offers the institution types as cards and hands the picked id back through the navigator. A tap
 * goes through select() to refresh(), which moves the check mark, switches the tiles' selected
 * state and gives the button its action; the blend callback then recolours a card's icon and texts
 * while its look changes. confirm() and goBack() both end in pop(), with and without a value, and
 * that is how the two outcomes differ for whoever opened the screen. Texts are filled by
 * retranslate(), at construction and after each state change.
 */
#include "screens/onboarding/select_institution_type_screen.h"

#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace onboarding;

namespace {

// Used both as the description's first colour and as the start of its blend; the two have to match
// or the text would jump when a card begins to change.
const QColor kWhite72 = kavlo::color(kavlo::Token::onAccent, 0.72);

}  // namespace

// Builds a fresh list on every call because the texts depend on the language. Ids and icons do
// not, and the order here is the order of the cards.
QVector<SelectInstitutionTypeScreen::Choice> SelectInstitutionTypeScreen::choices(const QString& language) {
    const QString& l = language;
    return {
        {QStringLiteral("commercial"), kavlo::Icon::boxes,
         KavloLocalizations::t(l, "onboarding_inst_commercial"),
         KavloLocalizations::t(l, "onboarding_inst_commercial_sub")},
        {QStringLiteral("services"), kavlo::Icon::engineering,
         KavloLocalizations::t(l, "onboarding_inst_services"),
         KavloLocalizations::t(l, "onboarding_inst_services_sub")},
        {QStringLiteral("both"), kavlo::Icon::workspaces,
         KavloLocalizations::t(l, "onboarding_inst_both"),
         KavloLocalizations::t(l, "onboarding_inst_both_sub")},
    };
}

QString SelectInstitutionTypeScreen::text(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("onboarding_inst_"), key);
}

SelectInstitutionTypeScreen::SelectInstitutionTypeScreen(AppState& state, std::optional<QString> initialType,
                                                         QWidget* parent)
    : Backdrop(parent), state_(state) {
    setObjectName(QStringLiteral("selectInstitutionTypeScreen"));
    // Only a known type starts selected (the stored one always is).
    for (const Choice& c : choices(QString())) {
        // An initial type that matches no id leaves selected_ empty, and the button then starts
        // without an action. With "services" the second card starts selected once refresh() has
        // run at the end of the constructor.
        if (initialType && *initialType == c.id) selected_ = c.id;
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(24, 24, 24, 32);
    auto* column = new QWidget(content);
    column->setMaximumWidth(720);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // A choice tile serves as a plain tap target here: it gets the same look for both states and
    // is never marked as selected.
    const ChoiceLook backLook{kavlo::color(kavlo::Token::onAccent, 0.10), Qt::transparent, 0};
    back_ = new ChoiceTile(backLook, backLook, 20, kavlo::kStateMs, column);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setFixedSize(42, 42);
    auto* backLayout = new QHBoxLayout(back_);
    backLayout->setContentsMargins(0, 0, 0, 0);
    auto* backArrow = new kavlo::IconView(kavlo::Icon::back, 22, kavlo::color(kavlo::Token::onAccent), back_);
    // The arrow has to point the other way in a right-to-left layout, where the leading alignment
    // below also puts the button on the right.
    backArrow->setMirroredInRtl(true);
    backLayout->addWidget(backArrow, 0, Qt::AlignCenter);
    back_->setOnTap([this] { goBack(); });
    col->addWidget(back_, 0, Qt::AlignLeading);
    // Pairs with the stretch below the button to centre the block vertically when there is height
    // to spare.
    col->addStretch();

    auto* headIcon = new kavlo::IconView(kavlo::Icon::apartment, 40, kavlo::color(kavlo::Token::onAccent), column);
    headIcon->setTile(kavlo::color(kavlo::Token::onAccent, 0.12), 76, 22);
    col->addWidget(headIcon, 0, Qt::AlignHCenter);
    col->addSpacing(18);
    title_ = kavlo::label(QString(), 26, 800, kavlo::color(kavlo::Token::onAccent), column, {.align = Qt::AlignCenter, .colorRule = true, .passesClicks = true});
    title_->setObjectName(QStringLiteral("institutionTypeTitle"));
    title_->setWordWrap(true);
    col->addWidget(title_);
    col->addSpacing(8);
    subtitle_ = kavlo::label(QString(), 14.5, 500, kavlo::color(kavlo::Token::onAccent, 0.70), column, {.align = Qt::AlignCenter, .colorRule = true, .passesClicks = true});
    subtitle_->setObjectName(QStringLiteral("institutionTypeSubtitle"));
    subtitle_->setWordWrap(true);
    col->addWidget(subtitle_);
    col->addSpacing(28);

    const ChoiceLook normal{kavlo::color(kavlo::Token::onAccent, 0.10), kavlo::color(kavlo::Token::onAccent, 0.22), 1};
    const ChoiceLook chosen{kavlo::color(kavlo::Token::card), kavlo::color(kavlo::Token::accent), 2.5};
    // Only the id and the icon are used from this list. The labels start empty and retranslate()
    // fills them, so the texts are set in one place.
    for (const Choice& c : choices(state_.locale())) {
        auto* tile = new ChoiceTile(normal, chosen, 18, 150, column);
        tile->setObjectName(QStringLiteral("institutionTypeCard_") + c.id);
        tile->setMinimumHeight(86);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 14, 18, 14);
        row->setSpacing(16);
        auto* icon = new kavlo::IconView(c.icon, 26, kavlo::color(kavlo::Token::onAccent), tile);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* label = kavlo::label(QString(), 16.5, 800, kavlo::color(kavlo::Token::onAccent), tile, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
        auto* description = kavlo::label(QString(), 13, 500, kWhite72, tile, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
        description->setWordWrap(true);
        texts->addWidget(label);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        auto* check = new CheckMark(26, tile);
        row->addWidget(check, 0, Qt::AlignVCenter);
        const QString id = c.id;
        tile->setOnTap([this, id] { select(id); });
        // The content's colours follow the card's look as it eases.
        tile->setOnBlend([icon, label, description](qreal t) {
            // t is 0 for the resting look and 1 for the chosen one; at 0.5 each colour is halfway
            // between its two ends. Without this the content would keep its onAccent colours on
            // the chosen card's different fill.
            icon->setColor(kavlo::lerp(kavlo::color(kavlo::Token::onAccent), kavlo::color(kavlo::Token::accent), t));
            icon->setTile(kavlo::lerp(kavlo::color(kavlo::Token::onAccent, 0.12), kavlo::color(kavlo::Token::accentTint), t), 50, 14);
            kavlo::setLabelColor(label, kavlo::lerp(kavlo::color(kavlo::Token::onAccent), kavlo::color(kavlo::Token::brandInk), t));
            kavlo::setLabelColor(description, kavlo::lerp(kWhite72, kavlo::color(kavlo::Token::muted), t));
        });
        // The id ties the widgets to a choice; refresh(), retranslate() and the lookups below all
        // search by it.
        cards_.push_back({id, tile, icon, label, description, check});
        col->addWidget(tile);
        col->addSpacing(12);
    }
    // The loop leaves 12 below the last card as well, so the gap above the button is 12 + 20 = 32.
    col->addSpacing(20);
    continue_ = new WhiteButton(QString(), column);
    continue_->setObjectName(QStringLiteral("continueButton"));
    col->addWidget(continue_, 0, Qt::AlignHCenter);
    col->addStretch();
    col->addSpacing(42);  // balances the back arrow so the block sits in the middle

    // The column takes all the width up to its maximum of 720, and the side stretches share what
    // is left. With content 900 wide the margins leave 852, so 132 remains, about 66 on each side.
    centre->addStretch();
    centre->addWidget(column, 100);
    centre->addStretch();
    // Lets a low window scroll down to the button.
    outer->addWidget(plainScrollArea(content, this));

    connect(&state_, &AppState::changed, this, &SelectInstitutionTypeScreen::retranslate);
    // Both calls need the finished cards and the button, so they come last.
    retranslate();
    refresh();
}

void SelectInstitutionTypeScreen::retranslate() {
    const QString lang = state_.locale();
    title_->setText(text(lang, QStringLiteral("title")));
    subtitle_->setText(text(lang, QStringLiteral("subtitle")));
    continue_->setLabel(text(lang, QStringLiteral("button")));
    const QVector<Choice> list = choices(lang);
    // Cards and choices are paired by id, so the pairing does not depend on their order. The
    // accessible name follows the label, as the tile itself has no text.
    for (const Card& card : cards_) {
        for (const Choice& c : list) {
            if (c.id != card.id) continue;
            card.label->setText(c.label);
            card.description->setText(c.description);
            card.tile->setAccessibleName(c.label);
        }
    }
}

void SelectInstitutionTypeScreen::refresh() {
    const QColor primary = kavlo::color(kavlo::Token::accent);
    for (const Card& c : cards_) {
        // False for every card while nothing is selected, since an empty optional equals no id.
        const bool on = selected_ == c.id;
        c.check->setState(on, primary, kavlo::color(kavlo::Token::onAccent, 0.55), true);
        c.tile->setSelected(on);
    }
    // Runs after every selection. The handler carries no id because confirm() reads selected_ when
    // the button is pressed.
    if (selected_) {
        continue_->setOnPressed([this] { confirm(); });
    } else {
        continue_->setOnPressed(nullptr);
    }
}

// A second tap on the chosen card changes nothing; a choice can be replaced but not cleared.
void SelectInstitutionTypeScreen::select(const QString& id) {
    if (selected_ == id) return;
    selected_ = id;
    refresh();
}

// Does nothing without a selection or when the screen is not inside a navigator. No member is read
// after pop(), since that call closes the screen.
void SelectInstitutionTypeScreen::confirm() {
    if (!selected_) return;
    if (Navigator* nav = Navigator::of(this)) nav->pop(*selected_);
}

// Leaves any selection out of the result, even one made just before.
void SelectInstitutionTypeScreen::goBack() {
    if (Navigator* nav = Navigator::of(this)) nav->pop();
}

// Returns null for an unknown id.
onboarding::ChoiceTile* SelectInstitutionTypeScreen::card(const QString& id) const {
    for (const Card& c : cards_) {
        if (c.id == id) return c.tile;
    }
    return nullptr;
}

QString SelectInstitutionTypeScreen::title() const { return title_->text(); }
QString SelectInstitutionTypeScreen::subtitle() const { return subtitle_->text(); }

QStringList SelectInstitutionTypeScreen::cardIds() const {
    QStringList ids;
    for (const Card& c : cards_) ids << c.id;
    return ids;
}

// Reads the label itself, so it gives the text in the language now shown; an unknown id gives an
// empty string.
QString SelectInstitutionTypeScreen::cardLabel(const QString& id) const {
    for (const Card& c : cards_) {
        if (c.id == id) return c.label->text();
    }
    return {};
}

QString SelectInstitutionTypeScreen::cardDescription(const QString& id) const {
    for (const Card& c : cards_) {
        if (c.id == id) return c.description->text();
    }
    return {};
}
