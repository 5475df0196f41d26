/*
 * Lets the user pick an account type from a row of cards and then carries that choice out of
 * onboarding. The selection lives in one optional id: a tap changes it, and a refresh copies it to
 * the tiles, check marks and continue button. Continuing runs a coroutine that, for an
 * institution, first waits for a second screen to return the institution type, then stores the
 * section and replaces the navigation stack with the home screen. Texts are filled in separately,
 * so they can be renewed on each change of the app state without touching the selection.
 */
#include "screens/onboarding/select_account_type_screen.h"

#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "screens/onboarding/select_institution_type_screen.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace onboarding;

namespace {

QString labelKey(const QString& id) { return id; }
// The id sits in the middle of the key, so "merchant" gives "account_type_merchant_desc"; a new
// type needs a translation under this key and one under its bare id.
QString descriptionKey(const QString& id) { return QStringLiteral("account_type_") + id + QStringLiteral("_desc"); }

}  // namespace

// The list is built on first use and shared afterwards, so the returned reference stays valid. Its
// order is the order of the cards, and each id also serves as translation key and as the section
// stored on continuing.
const QVector<SelectAccountTypeScreen::TypeDef>& SelectAccountTypeScreen::types() {
    static const QVector<TypeDef> list = {
        {QStringLiteral("merchant"), kavlo::Icon::storefront},
        {QStringLiteral("institution"), kavlo::Icon::apartment},
    };
    return list;
}

// Builds the widgets with empty texts, then fills them through the same functions that later
// updates use. The cards must exist before those calls, because retranslate() and refresh() loop
// over them.
SelectAccountTypeScreen::SelectAccountTypeScreen(AppState& state, OnboardingRoutes routes, QWidget* parent)
    : Backdrop(parent), state_(state), routes_(std::move(routes)) {
    setObjectName(QStringLiteral("selectAccountTypeScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(24, 32, 24, 32);
    auto* column = new QWidget(content);
    column->setMaximumWidth(900);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addStretch();
    col->addWidget(brand(64, 44, false, true, column), 0, Qt::AlignHCenter);
    col->addSpacing(26);
    title_ = kavlo::label(QString(), 28, 800, kavlo::color(kavlo::Token::onAccent), column, {.align = Qt::AlignCenter, .colorRule = true, .passesClicks = true});
    title_->setObjectName(QStringLiteral("accountTypeTitle"));
    title_->setWordWrap(true);
    col->addWidget(title_);
    col->addSpacing(8);
    subtitle_ = kavlo::label(QString(), 15.5, 500, kavlo::color(kavlo::Token::onAccent, 0.70), column, {.align = Qt::AlignCenter, .colorRule = true, .passesClicks = true});
    subtitle_->setObjectName(QStringLiteral("accountTypeSubtitle"));
    subtitle_->setWordWrap(true);
    col->addWidget(subtitle_);
    col->addSpacing(36);

    auto* cardsRow = new QHBoxLayout;
    cardsRow->setSpacing(22);
    cardsRow->addStretch();
    const ChoiceLook normal{kavlo::color(kavlo::Token::onAccent, 0.10), kavlo::color(kavlo::Token::onAccent, 0.22), 1};
    const ChoiceLook selected{kavlo::color(kavlo::Token::card), kavlo::color(kavlo::Token::accent), 2.5};
    for (const TypeDef& def : types()) {
        auto* tile = new ChoiceTile(normal, selected, 22, 180, column);
        tile->setObjectName(QStringLiteral("accountTypeCard_") + def.id);
        // The fixed width less the side margins leaves 200 - 16 - 16 = 168 pixels for text, a
        // number retranslate() relies on when it shortens descriptions.
        tile->setFixedSize(200, 220);
        auto* v = new QVBoxLayout(tile);
        v->setContentsMargins(16, 18, 16, 16);
        v->setSpacing(6);
        v->addStretch();
        auto* icon = new kavlo::IconView(def.icon, 52, kavlo::color(kavlo::Token::onAccent), tile);
        v->addWidget(icon, 0, Qt::AlignHCenter);
        v->addSpacing(6);
        auto* label = kavlo::label(QString(), 19, 800, kavlo::color(kavlo::Token::onAccent), tile, {.align = Qt::AlignCenter, .colorRule = true, .passesClicks = true});
        v->addWidget(label);
        auto* description = kavlo::label(QString(), 12.5, 500, kavlo::color(kavlo::Token::onAccent), tile, {.align = Qt::AlignHCenter | Qt::AlignTop, .colorRule = true, .passesClicks = true});
        description->setWordWrap(true);
        // At most two lines.
        description->setMaximumHeight(QFontMetrics(description->font()).lineSpacing() * 2 + 2);
        v->addWidget(description);
        auto* check = new CheckMark(24, tile);
        v->addWidget(check, 0, Qt::AlignHCenter);
        v->addStretch();
        // The tap handler outlives this loop pass, so it captures its own copy of the id.
        const QString id = def.id;
        tile->setOnTap([this, id] { select(id); });
        // The content's colours follow the card's look as it eases.
        tile->setOnBlend([icon, label, description](qreal t) {
            const QColor primary = kavlo::color(kavlo::Token::accent);
            icon->setColor(kavlo::lerp(kavlo::color(kavlo::Token::onAccent, 0.78), primary, t));
            kavlo::setLabelColor(label, kavlo::lerp(kavlo::color(kavlo::Token::onAccent), primary, t));
            kavlo::setLabelColor(description, kavlo::lerp(kavlo::color(kavlo::Token::onAccent, 0.72), kavlo::color(kavlo::Token::muted), t));
        });
        cards_.push_back({id, tile, icon, label, description, check});
        cardsRow->addWidget(tile);
    }
    cardsRow->addStretch();
    col->addLayout(cardsRow);
    col->addSpacing(40);
    continue_ = new WhiteButton(QString(), column);
    continue_->setObjectName(QStringLiteral("continueButton"));
    col->addWidget(continue_, 0, Qt::AlignHCenter);
    col->addStretch();
    centre->addStretch();
    // The large stretch gives the column the width first, up to its maximum of 900; the spacers
    // share what is left. With content 1400 wide, 1352 remain inside the margins, so about 226
    // fall on each side.
    centre->addWidget(column, 100);
    centre->addStretch();
    outer->addWidget(plainScrollArea(content, this));

    // Passing this as context ends the connection when the screen is destroyed.
    connect(&state_, &AppState::changed, this, [this] {
        ensureInit();
        retranslate();
    });
    // The selection must be set before refresh() reads it, or no card would start out selected.
    ensureInit();
    retranslate();
    refresh();
}

void SelectAccountTypeScreen::ensureInit() {
    // Runs once, so a later state change cannot overwrite what the user has picked since.
    if (initialised_) return;
    initialised_ = true;
    const std::optional<QString> last = state_.lastAccountType();
    // Merchant is the fallback: a remembered type replaces it only when it matches a listed id, so
    // a missing or unknown value still leaves a valid choice.
    selected_ = QStringLiteral("merchant");
    for (const TypeDef& def : types()) {
        if (last && *last == def.id) selected_ = def.id;
    }
}

void SelectAccountTypeScreen::retranslate() {
    const QString lang = state_.locale();
    title_->setText(KavloLocalizations::t(lang, "select_account_type"));
    subtitle_->setText(KavloLocalizations::t(lang, "account_type_subtitle"));
    continue_->setLabel(KavloLocalizations::t(lang, "continue_btn"));
    for (const Card& c : cards_) {
        c.label->setText(KavloLocalizations::t(lang, labelKey(c.id)));
        const QString desc = KavloLocalizations::t(lang, descriptionKey(c.id));
        // Elides to the length of two 168-pixel lines, 336 in all, before the label wraps the
        // text. The full text goes into the tooltip, which cardDescription() reads back.
        c.description->setText(QFontMetrics(c.description->font()).elidedText(desc, Qt::ElideRight, 2 * 168));
        c.description->setToolTip(desc);
        c.tile->setAccessibleName(c.label->text());
    }
}

void SelectAccountTypeScreen::refresh() {
    const QColor primary = kavlo::color(kavlo::Token::accent);
    for (const Card& c : cards_) {
        const bool on = selected_ == c.id;
        // With the radio flag false, an unselected card shows no mark at all.
        c.check->setState(on, primary, Qt::transparent, false);
        c.tile->setSelected(on);
    }
    if (selected_) {
        continue_->setOnPressed([this] { proceed(); });
    } else {
        continue_->setOnPressed(nullptr);
    }
}

void SelectAccountTypeScreen::select(const QString& id) {
    // Tapping the selected card again keeps it selected; there is no way to deselect.
    if (selected_ == id) return;
    selected_ = id;
    refresh();
}

QCoro::Task<> SelectAccountTypeScreen::proceed() {
    if (!selected_) co_return;
    // The screen may be destroyed while the coroutine is suspended, so everything needed later is
    // copied to locals here and members are not used after the wait. The app state is held by
    // reference and must outlive the coroutine.
    const QPointer<SelectAccountTypeScreen> self(this);
    AppState& state = state_;
    const OnboardingRoutes routes = routes_;
    const QString choice = *selected_;

    if (choice == QLatin1String("institution")) {
        Navigator* nav = Navigator::of(this);
        if (!nav) co_return;
        // Suspends here until the institution screen finishes; an empty result means the user went
        // back, and this screen keeps its selection.
        const std::optional<QString> type =
            co_await nav->pushForResult<QString>(new SelectInstitutionTypeScreen(state, state.institutionType()));
        if (!type) co_return;  // back: nothing is stored
        state.setInstitutionType(*type);
    }
    if (!stillShown(self)) co_return;
    state.setActiveSection(choice);
    // Checked a second time because storing the section can set off reactions to the state change
    // that move the user elsewhere.
    if (!stillShown(self)) co_return;
    QWidget* home = routes.ownerHome ? routes.ownerHome() : nullptr;
    // Covers both an unset route and a route that returned null; the choice doubles as the
    // translation key of the subtitle.
    if (!home) {
        const QString lang = state.locale();
        home = placeholder(KavloLocalizations::t(lang, "app_name"), KavloLocalizations::t(lang, choice));
    }
    pushAndClear(Navigator::of(self), home);
}

// Returns null for an id that has no card, so callers must check.
onboarding::ChoiceTile* SelectAccountTypeScreen::card(const QString& id) const {
    for (const Card& c : cards_) {
        if (c.id == id) return c.tile;
    }
    return nullptr;
}

QString SelectAccountTypeScreen::title() const { return title_->text(); }
QString SelectAccountTypeScreen::subtitle() const { return subtitle_->text(); }

QString SelectAccountTypeScreen::cardLabel(const QString& id) const {
    for (const Card& c : cards_) {
        if (c.id == id) return c.label->text();
    }
    return {};
}

// Gives the full description, even where the card shows a shortened one, and an empty string for
// an unknown id.
QString SelectAccountTypeScreen::cardDescription(const QString& id) const {
    for (const Card& c : cards_) {
        if (c.id == id) return c.description->toolTip();
    }
    return {};
}
