/*
 * Shows the currencies as a scrolling list of rows and keeps the picked code in one optional
 * value. A tap runs select(), which records the code and calls refresh() to repaint the rows and
 * give the button its action; the button runs goNext(), which writes the code to the app state and
 * swaps the screen. Texts take a separate path: retranslate() fills them at construction and again
 * after each state change. Most labels are created empty, so both functions have to run once the
 * rows exist.
 */
#include "screens/onboarding/select_currency_screen.h"

#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "screens/onboarding/welcome_screen.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace onboarding;

QString SelectCurrencyScreen::Currency::nameIn(const QString& language) const {
    // A language outside the three reads the English name.
    return KavloLocalizations::t(KavloLocalizations::languageOr(language, QStringLiteral("en")),
                                 QStringLiteral("currency_name_") + code);
}

// Unlike nameIn(), passes the language to t() as it is, so an unlisted language gets whatever t()
// itself falls back to. "USD" is looked up as "currency_symbol_USD".
QString SelectCurrencyScreen::Currency::symbolIn(const QString& language) const {
    return KavloLocalizations::t(language, QStringLiteral("currency_symbol_") + code);
}

// The list is built on the first call and then shared by reference. Its order is the order of the
// rows, and each code doubles as the ending of two text keys, so a new entry also needs its name
// and symbol texts.
const QVector<SelectCurrencyScreen::Currency>& SelectCurrencyScreen::currencies() {
    static const QVector<Currency> list = {
        {"USD", "🇺🇸"}, {"SAR", "🇸🇦"}, {"AED", "🇦🇪"}, {"MRU", "🇲🇷"}, {"EGP", "🇪🇬"}, {"DZD", "🇩🇿"},
        {"MAD", "🇲🇦"}, {"TND", "🇹🇳"}, {"EUR", "🇪🇺"}, {"GBP", "🇬🇧"}, {"QAR", "🇶🇦"}, {"KWD", "🇰🇼"},
    };
    return list;
}

QString SelectCurrencyScreen::label(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("onboarding_currency_"), key);
}

SelectCurrencyScreen::SelectCurrencyScreen(AppState& state, OnboardingRoutes routes, QWidget* parent)
    : Backdrop(parent), state_(state), routes_(std::move(routes)) {
    setObjectName(QStringLiteral("selectCurrencyScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 32, 24, 32);
    col->setSpacing(0);
    col->addWidget(brand(56, 42, false, true, this), 0, Qt::AlignHCenter);
    col->addSpacing(22);

    auto* card = new Panel(kavlo::color(kavlo::Token::card), Qt::transparent, 24, this);
    card->setObjectName(QStringLiteral("currencyCard"));
    card->setMaximumWidth(520);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(28, 26, 28, 24);
    inner->setSpacing(0);
    title_ = kavlo::label(QString(), 22, 800, kavlo::color(kavlo::Token::ink), card, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    title_->setObjectName(QStringLiteral("currencyTitle"));
    inner->addWidget(title_);
    inner->addSpacing(2);
    subtitle_ = kavlo::label(QString(), 14, 500, kavlo::color(kavlo::Token::muted), card, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    subtitle_->setObjectName(QStringLiteral("currencySubtitle"));
    inner->addWidget(subtitle_);
    inner->addSpacing(16);
    note_ = new Note(QString(), card);
    inner->addWidget(note_);
    inner->addSpacing(16);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(8);
    const ChoiceLook normal{kavlo::color(kavlo::Token::rowFill), kavlo::color(kavlo::Token::hairline), 1};
    const ChoiceLook selected{kavlo::color(kavlo::Token::accentTint), kavlo::color(kavlo::Token::accent), 1.25};
    for (const Currency& c : currencies()) {
        auto* tile = new ChoiceTile(normal, selected, 14, kavlo::kStateMs, list);
        tile->setObjectName(QStringLiteral("currencyRow_") + c.code);
        tile->setFixedHeight(62);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(14);
        row->addWidget(new FlagView(c.flag, 28, tile));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = kavlo::label(QString(), 15, 700, kavlo::color(kavlo::Token::ink), tile, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
        texts->addWidget(name);
        texts->addWidget(kavlo::label(c.symbolIn(state.locale()), 12.5, 500, kavlo::color(kavlo::Token::muted), tile, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true}));
        row->addLayout(texts, 1);
        auto* check = new CheckMark(24, tile);
        row->addWidget(check);
        // The tap handler runs long after the loop, so it captures its own copy of the code.
        const QString code = c.code;
        tile->setOnTap([this, code] { select(code); });
        // These are plain pointers kept so that refresh() and retranslate() can reach the widgets;
        // nothing here deletes through them.
        rows_.push_back({code, tile, name, check});
        rows->addWidget(tile);
    }
    // Takes up the spare height, so the rows stay packed at the top when the card is taller than
    // the list.
    rows->addStretch();
    inner->addWidget(plainScrollArea(list, card), 1);
    inner->addSpacing(16);
    next_ = new KavloButton(QString(), card);
    next_->setObjectName(QStringLiteral("nextButton"));
    next_->setFixedHeight(50);
    inner->addWidget(next_);

    // The card has the only stretch factor, so it takes the full width until it reaches its
    // maximum of 520; the two side stretches then share the rest. In a window 1000 wide the
    // margins leave 952, the card gets 520 and about 216 remains on each side.
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(card, 100);
    centre->addStretch();
    col->addLayout(centre, 1);

    // Runs on any change of the state, not just a new language; writing the same texts again does
    // no harm. Having this as the context ends the connection together with the screen.
    connect(&state_, &AppState::changed, this, [this] {
        retranslate();
    });
    retranslate();
    refresh();
}

// Rows are matched to currencies by code, not by position. The selection and its colours are left
// alone, so a language change keeps the choice.
void SelectCurrencyScreen::retranslate() {
    const QString lang = state_.locale();
    title_->setText(label(lang, QStringLiteral("title")));
    subtitle_->setText(label(lang, QStringLiteral("subtitle")));
    note_->setText(label(lang, QStringLiteral("note")));
    next_->setLabel(label(lang, QStringLiteral("next")));
    for (const Row& r : rows_) {
        for (const Currency& c : currencies()) {
            if (c.code != r.code) continue;
            r.name->setText(c.nameIn(lang));
            r.tile->setAccessibleName(c.nameIn(lang));
        }
    }
}

void SelectCurrencyScreen::refresh() {
    for (const Row& r : rows_) {
        // An empty optional equals no code, so before the first choice every row is painted as
        // unselected.
        const bool on = selected_ == r.code;
        r.tile->setSelected(on);
        kavlo::setLabelColor(r.name, QColor::fromRgba(on ? kavlo::rgba(kavlo::Token::accentText) : kavlo::rgba(kavlo::Token::ink)));
        r.check->setState(on, kavlo::color(kavlo::Token::accent), Qt::transparent, false);
    }
    // Without a choice the button has no action. The handler reads selected_ when pressed, so it
    // need not carry the code.
    if (selected_) {
        next_->setOnPressed([this] { goNext(); });
    } else {
        next_->setOnPressed(nullptr);
    }
}

// Expects a code from currencies(). Choosing the same row again returns early, so a second tap
// does not clear the choice.
void SelectCurrencyScreen::select(const QString& code) {
    if (selected_ == code) return;
    selected_ = code;
    refresh();
}

void SelectCurrencyScreen::goNext() {
    if (!selected_) return;
    // setCurrency() can set off listeners that close this screen. The guard and the copies of the
    // state reference and the routes are therefore taken first, and no member is read after the
    // call.
    const QPointer<QWidget> self(this);
    AppState& state = state_;
    const OnboardingRoutes routes = routes_;
    state.setCurrency(*selected_);
    if (!stillShown(self)) return;
    Navigator::of(self)->replace(new WelcomeFeaturesScreen(state, routes));
}

// Returns null for a code that has no row.
onboarding::ChoiceTile* SelectCurrencyScreen::row(const QString& code) const {
    for (const Row& r : rows_) {
        if (r.code == code) return r.tile;
    }
    return nullptr;
}

QStringList SelectCurrencyScreen::rowCodes() const {
    QStringList codes;
    for (const Row& r : rows_) codes << r.code;
    return codes;
}

// Gives the name as shown at the moment, in the current language, or an empty string for an
// unknown code.
QString SelectCurrencyScreen::rowName(const QString& code) const {
    for (const Row& r : rows_) {
        if (r.code == code) return r.name->text();
    }
    return {};
}

QString SelectCurrencyScreen::title() const { return title_->text(); }
QString SelectCurrencyScreen::subtitle() const { return subtitle_->text(); }
QString SelectCurrencyScreen::note() const { return note_->text(); }
