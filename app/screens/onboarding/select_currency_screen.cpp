#include "screens/onboarding/select_currency_screen.h"

#include "layouts/navigator.h"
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

namespace {

SelectCurrencyScreen::Currency currency(const char* code, const char* symbol, const char* flag, const char* ar,
                                        const char* en, const char* fr) {
    return {QString::fromUtf8(code),
            QString::fromUtf8(symbol),
            QString::fromUtf8(flag),
            {{QStringLiteral("ar"), QString::fromUtf8(ar)},
             {QStringLiteral("en"), QString::fromUtf8(en)},
             {QStringLiteral("fr"), QString::fromUtf8(fr)}}};
}

}  // namespace

QString SelectCurrencyScreen::Currency::nameIn(const QString& language) const {
    const auto it = name.constFind(language);
    if (it != name.constEnd()) return *it;
    return name.value(QStringLiteral("en"));
}

const QVector<SelectCurrencyScreen::Currency>& SelectCurrencyScreen::currencies() {
    static const QVector<Currency> list = {
        currency("USD", "$", "🇺🇸", "دولار أمريكي", "US Dollar", "Dollar américain"),
        currency("SAR", "ر.س", "🇸🇦", "ريال سعودي", "Saudi Riyal", "Riyal saoudien"),
        currency("AED", "د.إ", "🇦🇪", "درهم إماراتي", "UAE Dirham", "Dirham émirati"),
        currency("MRU", "أ.م", "🇲🇷", "أوقية موريتانية", "Mauritanian Ouguiya", "Ouguiya mauritanienne"),
        currency("EGP", "ج.م", "🇪🇬", "جنيه مصري", "Egyptian Pound", "Livre égyptienne"),
        currency("DZD", "د.ج", "🇩🇿", "دينار جزائري", "Algerian Dinar", "Dinar algérien"),
        currency("MAD", "د.م", "🇲🇦", "درهم مغربي", "Moroccan Dirham", "Dirham marocain"),
        currency("TND", "د.ت", "🇹🇳", "دينار تونسي", "Tunisian Dinar", "Dinar tunisien"),
        currency("EUR", "€", "🇪🇺", "يورو", "Euro", "Euro"),
        currency("GBP", "£", "🇬🇧", "جنيه إسترليني", "British Pound", "Livre sterling"),
        currency("QAR", "ر.ق", "🇶🇦", "ريال قطري", "Qatari Riyal", "Riyal qatari"),
        currency("KWD", "د.ك", "🇰🇼", "دينار كويتي", "Kuwaiti Dinar", "Dinar koweïtien"),
    };
    return list;
}

QString SelectCurrencyScreen::label(const QString& language, const QString& key) {
    using Set = QHash<QString, QString>;
    static const Set fr = {
        {QStringLiteral("title"), QStringLiteral("Choisissez votre devise")},
        {QStringLiteral("subtitle"), QStringLiteral("Select your currency")},
        {QStringLiteral("next"), QStringLiteral("Suivant")},
        {QStringLiteral("note"),
         QStringLiteral("Choisissez la devise de votre commerce : tous vos montants s'afficheront avec elle")},
    };
    static const Set en = {
        {QStringLiteral("title"), QStringLiteral("Select your currency")},
        {QStringLiteral("subtitle"), QStringLiteral("اختر عملتك")},
        {QStringLiteral("next"), QStringLiteral("Next")},
        {QStringLiteral("note"), QStringLiteral("Choose your business currency: all your amounts will be shown in it")},
    };
    static const Set ar = {
        {QStringLiteral("title"), QStringLiteral("اختر عملتك")},
        {QStringLiteral("subtitle"), QStringLiteral("Select your currency")},
        {QStringLiteral("next"), QStringLiteral("التالي")},
        {QStringLiteral("note"), QStringLiteral("اختر عملة تجارتك: ستظهر بها كل مبالغك")},
    };
    const Set& set = language == QLatin1String("fr") ? fr : language == QLatin1String("en") ? en : ar;
    return set.value(key);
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
    title_ = makeLabel(QString(), 22, 800, kavlo::color(kavlo::Token::ink), card);
    title_->setObjectName(QStringLiteral("currencyTitle"));
    inner->addWidget(title_);
    inner->addSpacing(2);
    subtitle_ = makeLabel(QString(), 14, 500, kavlo::color(kavlo::Token::muted), card);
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
        auto* name = makeLabel(QString(), 15, 700, kavlo::color(kavlo::Token::ink), tile);
        texts->addWidget(name);
        texts->addWidget(makeLabel(c.symbol, 12.5, 500, kavlo::color(kavlo::Token::muted), tile));
        row->addLayout(texts, 1);
        auto* check = new CheckMark(24, tile);
        row->addWidget(check);
        const QString code = c.code;
        tile->setOnTap([this, code] { select(code); });
        rows_.push_back({code, tile, name, check});
        rows->addWidget(tile);
    }
    rows->addStretch();
    inner->addWidget(plainScrollArea(list, card), 1);
    inner->addSpacing(16);
    next_ = new KavloButton(QString(), card);
    next_->setObjectName(QStringLiteral("nextButton"));
    next_->setFixedHeight(50);
    inner->addWidget(next_);

    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(card, 100);
    centre->addStretch();
    col->addLayout(centre, 1);

    connect(&state_, &AppState::changed, this, [this] {
        retranslate();
    });
    retranslate();
    refresh();
}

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
        const bool on = selected_ == r.code;
        r.tile->setSelected(on);
        setLabelColor(r.name, QColor::fromRgba(on ? kavlo::rgba(kavlo::Token::accent) : kavlo::rgba(kavlo::Token::ink)));
        r.check->setState(on, kavlo::color(kavlo::Token::accent), Qt::transparent, false);
    }
    if (selected_) {
        next_->setOnPressed([this] { goNext(); });
    } else {
        next_->setOnPressed(nullptr);
    }
}

void SelectCurrencyScreen::select(const QString& code) {
    if (selected_ == code) return;
    selected_ = code;
    refresh();
}

void SelectCurrencyScreen::goNext() {
    if (!selected_) return;
    const QPointer<QWidget> self(this);
    AppState& state = state_;
    const OnboardingRoutes routes = routes_;
    state.setCurrency(*selected_);
    if (!stillShown(self)) return;
    Navigator::of(self)->replace(new WelcomeFeaturesScreen(state, routes));
}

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

QString SelectCurrencyScreen::rowName(const QString& code) const {
    for (const Row& r : rows_) {
        if (r.code == code) return r.name->text();
    }
    return {};
}

QString SelectCurrencyScreen::title() const { return title_->text(); }
QString SelectCurrencyScreen::subtitle() const { return subtitle_->text(); }
QString SelectCurrencyScreen::note() const { return note_->text(); }
