/*
 * Puts a welcome side next to a pane with the language cards and waits for a choice. A tap goes
 * through select() to refresh(), which repaints the cards and gives the button its action;
 * goNext() then stores the language and opens the currency screen. All texts are read through
 * fixed() while the widgets are built, so this screen does not listen for state changes and has no
 * step that renews its texts. buildCardContent() fills cards_ and next_, which refresh() needs, so
 * it has to run before the first refresh().
 */
#include "screens/onboarding/select_language_screen.h"

#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "screens/onboarding/select_currency_screen.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace onboarding;

namespace {

// This screen speaks before a language is chosen, in Arabic and English whatever the setting; its
// texts are the same in the three tables.
QString fixed(const char* key) { return KavloLocalizations::t(QStringLiteral("ar"), key); }

const QColor kWhite75 = kavlo::color(kavlo::Token::onAccent, 0.75);
// The fainter of the two is for the English lines that sit below the Arabic ones.
const QColor kWhite65 = kavlo::color(kavlo::Token::onAccent, 0.65);

}  // namespace

// Built on the first call and kept from then on, which works because the names do not depend on
// the current language. The code is what the state receives as the language.
const QVector<SelectLanguageScreen::Choice>& SelectLanguageScreen::choices() {
    static const QVector<Choice> list = {
        {QStringLiteral("ar"), fixed("language_name_ar"), QStringLiteral("🇸🇦")},
        {QStringLiteral("en"), fixed("language_name_en"), QStringLiteral("🇬🇧")},
        {QStringLiteral("fr"), fixed("language_name_fr"), QStringLiteral("🇫🇷")},
    };
    return list;
}

SelectLanguageScreen::SelectLanguageScreen(AppState& state, OnboardingRoutes routes, QWidget* parent)
    : Backdrop(parent), state_(state), routes_(std::move(routes)) {
    setObjectName(QStringLiteral("selectLanguageScreen"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This side has the only stretch factor and the pane is fixed at 480, so all extra width goes
    // here: a window 1280 wide leaves it 800.
    row->addWidget(buildWelcomePanel(), 1);

    auto* pane = new Panel(kavlo::color(kavlo::Token::card), Qt::transparent, 0, this);
    pane->setObjectName(QStringLiteral("languagePane"));
    pane->setFixedWidth(480);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    // With the stretch after the scroll area, keeps the cards in the middle of the pane while
    // there is height to spare.
    paneLayout->addStretch();
    paneLayout->addWidget(plainScrollArea(buildCardContent(), pane, true));
    paneLayout->addStretch();
    row->addWidget(pane);
    // Nothing is selected yet, so this first pass paints every card as unselected and leaves the
    // button without an action.
    refresh();
}

// Builds the side from the top down: brand, greeting, the highlighted sync card, then three
// feature rows. The stretches above and below keep the block centred vertically.
QWidget* SelectLanguageScreen::buildWelcomePanel() {
    auto* side = new QWidget(this);
    auto* outer = new QVBoxLayout(side);
    outer->setContentsMargins(72, 40, 72, 40);
    outer->addStretch();

    auto* panel = new QWidget(side);
    panel->setMaximumWidth(560);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(brand(46, 48, true, false, panel));
    col->addSpacing(28);
    auto* title = kavlo::label(fixed("onboarding_language_welcome"), 34, 800, kavlo::color(kavlo::Token::onAccent), panel, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(6);
    auto* subtitle = kavlo::label(fixed("onboarding_language_welcome_sub"), 16, 500, kWhite75, panel, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    subtitle->setWordWrap(true);
    col->addWidget(subtitle);
    col->addSpacing(30);
    col->addWidget(syncHighlight());
    col->addSpacing(22);
    col->addWidget(feature(kavlo::Icon::wifiOff, fixed("onboarding_language_offline"), fixed("onboarding_language_offline_en")));
    col->addSpacing(14);
    col->addWidget(feature(kavlo::Icon::lock, fixed("onboarding_language_private"), fixed("onboarding_language_private_en")));
    col->addSpacing(14);
    col->addWidget(feature(kavlo::Icon::dashboard, fixed("onboarding_language_sections"),
                           fixed("onboarding_language_sections_en")));
    // The panel grows to its maximum of 560 and the stretch takes the rest, which holds the panel
    // at the start edge. With a side 800 wide the margins of 72 leave 656, so 96 stays free at the
    // end.
    auto* startAligned = new QHBoxLayout;
    startAligned->addWidget(panel, 1);
    startAligned->addStretch(0);
    outer->addLayout(startAligned);
    outer->addStretch();
    return side;
}

// The card is created under the screen, but the panel's layout makes it a child of the panel when
// it is added. The same goes for the rows from feature().
QWidget* SelectLanguageScreen::syncHighlight() {
    auto* card = new Panel(kavlo::color(kavlo::Token::onAccent, 0.09), kavlo::color(kavlo::Token::onAccent, 0.28), 18, this);
    card->setObjectName(QStringLiteral("syncHighlight"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    auto* icon = new kavlo::IconView(kavlo::Icon::sync, 24, kavlo::color(kavlo::Token::onAccent), card);
    icon->setTile(kavlo::color(kavlo::Token::onAccent, 0.16), 46, 14);
    // The text beside the icon can wrap to several lines, so the icon stays level with the first
    // one instead of moving down with the height.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(kavlo::label(fixed("onboarding_language_sync"), 16, 800, kavlo::color(kavlo::Token::onAccent), card, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true}));
    auto* line = kavlo::label(fixed("onboarding_language_sync_sub"), 14, 500, kavlo::color(kavlo::Token::onAccent, 0.9), card, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    line->setWordWrap(true);
    texts->addWidget(line);
    auto* english = kavlo::label(fixed("onboarding_language_sync_en"), 12.5, 500, kWhite65, card, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    english->setWordWrap(true);
    texts->addWidget(english);
    row->addLayout(texts, 1);
    return card;
}

// Both texts arrive already looked up. Neither label wraps, so the row keeps to two lines and its
// icon can be centred against them.
QWidget* SelectLanguageScreen::feature(kavlo::Icon iconKind, const QString& arabic, const QString& english) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new kavlo::IconView(iconKind, 20, kavlo::color(kavlo::Token::onAccent), box);
    icon->setTile(kavlo::color(kavlo::Token::onAccent, 0.12), 40, 12);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(kavlo::label(arabic, 15, 700, kavlo::color(kavlo::Token::onAccent), box, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true}));
    texts->addWidget(kavlo::label(english, 12.5, 500, kWhite65, box, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true}));
    row->addLayout(texts, 1);
    return box;
}

// Besides returning the content it fills cards_ and sets next_. It is meant to run once: a second
// call would append the cards again and point next_ at another button.
QWidget* SelectLanguageScreen::buildCardContent() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(48, 32, 48, 32);
    col->setSpacing(12);
    auto* heading = kavlo::label(fixed("onboarding_language_heading"), 22, 800, kavlo::color(kavlo::Token::ink), content, {.align = Qt::AlignCenter, .colorRule = true, .passesClicks = true});
    heading->setObjectName(QStringLiteral("languageHeading"));
    col->addWidget(heading);
    col->addSpacing(14);

    // The resting border has the same colour as the fill and so does not show. It is as wide as
    // the chosen one, 2 in both looks, so selecting a card changes colours but not the thickness
    // of the edge.
    const ChoiceLook normal{kavlo::color(kavlo::Token::cardGrey), kavlo::color(kavlo::Token::cardGrey), 2};
    const ChoiceLook selected{kavlo::color(kavlo::Token::accentTint), kavlo::color(kavlo::Token::accent), 2};
    for (const Choice& choice : choices()) {
        auto* tile = new ChoiceTile(normal, selected, 16, kavlo::kStateMs, content);
        tile->setObjectName(QStringLiteral("languageCard_") + choice.code);
        // Set once here, since the language names stay the same whatever the setting.
        tile->setAccessibleName(choice.name);
        tile->setFixedHeight(72);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(20, 0, 20, 0);
        row->setSpacing(16);
        row->addWidget(new FlagView(choice.flag, 34, tile));
        auto* name = kavlo::label(choice.name, 18, 700, kavlo::color(kavlo::Token::ink), tile, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
        row->addWidget(name, 1);
        auto* check = new CheckMark(26, tile);
        row->addWidget(check);
        // Copied so that the tap handler owns the code it passes on.
        const QString code = choice.code;
        tile->setOnTap([this, code] { select(code); });
        // The name label is kept as well because refresh() changes its colour with the selection.
        cards_.push_back({code, tile, name, check});
        col->addWidget(tile);
    }
    col->addSpacing(14);
    next_ = new KavloButton(fixed("onboarding_language_next"), content);
    next_->setObjectName(QStringLiteral("nextButton"));
    next_->setFixedHeight(50);
    col->addWidget(next_);
    return content;
}

// Returns null for a code without a card.
onboarding::ChoiceTile* SelectLanguageScreen::card(const QString& code) const {
    for (const Card& c : cards_) {
        if (c.code == code) return c.tile;
    }
    return nullptr;
}

// Tapping the chosen card again returns early, so the choice stays. Only the screen's own value
// changes here; the app state is not touched until goNext().
void SelectLanguageScreen::select(const QString& code) {
    if (selected_ == code) return;
    selected_ = code;
    refresh();
}

void SelectLanguageScreen::refresh() {
    for (const Card& c : cards_) {
        // An empty optional equals no code, so at most one card is on, and none before the first
        // tap.
        const bool on = selected_ == c.code;
        c.tile->setSelected(on);
        kavlo::setLabelColor(c.name, QColor::fromRgba(on ? kavlo::rgba(kavlo::Token::accentText) : kavlo::rgba(kavlo::Token::ink)));
        c.check->setState(on, kavlo::color(kavlo::Token::accent), Qt::transparent, false);
    }
    // The handler is set again after each choice but stays the same in effect: goNext() reads the
    // code current at the time of the press.
    if (selected_) {
        next_->setOnPressed([this] { goNext(); });
    } else {
        next_->setOnPressed(nullptr);
    }
}

void SelectLanguageScreen::goNext() {
    if (!selected_) return;
    // The guard, the state reference and a copy of the routes are taken before setLanguage(),
    // because members must not be read once a listener has closed the screen.
    const QPointer<QWidget> self(this);
    AppState& state = state_;
    const OnboardingRoutes routes = routes_;
    // Has to come before the next screen is created, as that one reads the locale from the state
    // while it builds its rows and texts.
    state.setLanguage(*selected_);
    // Listeners of the state may have closed this screen meanwhile: the language stays stored,
    // but the flow does not move on.
    if (!stillShown(self)) return;
    // Uses the local copies rather than the members, and finds the navigator through the guarded
    // pointer that was just checked.
    pushAndClear(Navigator::of(self), new SelectCurrencyScreen(state, routes));
}
