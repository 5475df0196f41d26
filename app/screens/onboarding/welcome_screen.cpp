/*
 * Builds the two-part welcome screen, a greeting at the start side and a 480 px card with feature
 * rows, a footer and a button beside it, and keeps its texts in the current language. The
 * constructor lays out empty labels once. retranslate() then fills them, first at the end of
 * construction and again on AppState::changed, so widgets are reused and not rebuilt. The button
 * runs goNext(), which asks the routes for the sign-in screen and hands it to the Navigator.
 */
#include "screens/onboarding/welcome_screen.h"

#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace onboarding;

// Takes the key without its area: retranslate() asks for "title" and the prefix
// "onboarding_welcome_" is supplied here.
QString WelcomeFeaturesScreen::text(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("onboarding_welcome_"), key);
}

QVector<WelcomeFeaturesScreen::Feature> WelcomeFeaturesScreen::features(const QString& language) {
    // Captures the language by reference, which is fine because the lambda is used only within
    // this call.
    const auto feature = [&language](kavlo::Icon icon, const char* key, const char* subKey) {
        return Feature{icon, KavloLocalizations::t(language, key), KavloLocalizations::t(language, subKey)};
    };
    // Entry i lands in row i of the pane. The constructor builds four rows and retranslate() stops
    // at the shorter list, so a fifth entry here would also need a fifth row there.
    return {
        feature(kavlo::Icon::sync, "onboarding_welcome_sync", "onboarding_welcome_sync_sub"),
        feature(kavlo::Icon::dashboard, "onboarding_welcome_dashboard", "onboarding_welcome_dashboard_sub"),
        feature(kavlo::Icon::wifiOff, "onboarding_welcome_offline", "onboarding_welcome_offline_sub"),
        feature(kavlo::Icon::lock, "onboarding_welcome_padlock", "onboarding_welcome_padlock_sub"),
    };
}

// The labels, the footer, the button and the rows must exist before the closing retranslate(),
// which uses their pointers without a null check.
WelcomeFeaturesScreen::WelcomeFeaturesScreen(AppState& state, OnboardingRoutes routes, QWidget* parent)
    : Backdrop(parent), state_(state), routes_(std::move(routes)) {
    setObjectName(QStringLiteral("welcomeFeaturesScreen"));
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    // The welcome panel.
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
    col->addSpacing(30);
    titleLabel_ = kavlo::label(QString(), 28, 800, kavlo::color(kavlo::Token::onAccent), panel, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    titleLabel_->setObjectName(QStringLiteral("welcomeTitle"));
    titleLabel_->setWordWrap(true);
    col->addWidget(titleLabel_);
    col->addSpacing(10);
    subtitleLabel_ = kavlo::label(QString(), 16, 500, kavlo::color(kavlo::Token::onAccent, 0.78), panel, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
    subtitleLabel_->setObjectName(QStringLiteral("welcomeSubtitle"));
    subtitleLabel_->setWordWrap(true);
    col->addWidget(subtitleLabel_);
    // Keeps the panel at the start edge: it grows first, up to its 560 px limit, and the empty
    // stretch takes what is left. In a 1280 px wide window the side gets 800, the margins leave
    // 656, and 96 stay free after the panel.
    auto* startAligned = new QHBoxLayout;
    startAligned->addWidget(panel, 1);
    startAligned->addStretch(0);
    outer->addLayout(startAligned);
    outer->addStretch();
    split->addWidget(side, 1);

    // The card pane.
    auto* pane = new Panel(kavlo::color(kavlo::Token::card), Qt::transparent, 0, this);
    pane->setObjectName(QStringLiteral("featurePane"));
    pane->setFixedWidth(480);
    auto* paneCol = new QVBoxLayout(pane);
    paneCol->setContentsMargins(40, 36, 40, 36);
    paneCol->setSpacing(0);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(22);
    for (int i = 0; i < 4; ++i) {
        auto* item = new QWidget(list);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        // The sync icon only fills the constructor's argument; retranslate() gives each row its
        // own icon together with its texts.
        auto* icon = new kavlo::IconView(kavlo::Icon::sync, 22, kavlo::color(kavlo::Token::onAccent), item);
        icon->setColor(kavlo::color(kavlo::Token::accent));
        icon->setTile(kavlo::color(kavlo::Token::accentTint), 48, 14);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* title = kavlo::label(QString(), 15.5, 800, kavlo::color(kavlo::Token::ink), item, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
        auto* description = kavlo::label(QString(), 13.5, 500, kavlo::color(kavlo::Token::muted), item, {.align = kavlo::kStartAligned, .colorRule = true, .passesClicks = true});
        description->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        rows_.push_back({icon, title, description});
        rows->addWidget(item);
    }
    paneCol->addStretch();
    paneCol->addWidget(plainScrollArea(list, pane, true));
    paneCol->addSpacing(24);
    footer_ = new Note(QString(), pane);
    paneCol->addWidget(footer_);
    paneCol->addSpacing(18);
    cta_ = new KavloButton(QString(), pane);
    cta_->setObjectName(QStringLiteral("ctaButton"));
    cta_->setFixedHeight(50);
    cta_->setOnPressed([this] { goNext(); });
    paneCol->addWidget(cta_);
    paneCol->addStretch();
    split->addWidget(pane);

    // With this screen as the receiver, Qt drops the connection when the screen is destroyed.
    connect(&state_, &AppState::changed, this, &WelcomeFeaturesScreen::retranslate);
    retranslate();
}

void WelcomeFeaturesScreen::retranslate() {
    const QString lang = state_.locale();
    title_ = text(lang, QStringLiteral("title"));
    // The label shows the title as drawable() returns it, while the accessible name and
    // titleText() keep the plain string.
    titleLabel_->setText(drawable(title_));
    titleLabel_->setAccessibleName(title_);
    subtitleLabel_->setText(text(lang, QStringLiteral("subtitle")));
    footer_->setText(text(lang, QStringLiteral("footer")));
    cta_->setLabel(text(lang, QStringLiteral("cta")));
    const QVector<Feature> list = features(lang);
    for (int i = 0; i < rows_.size() && i < list.size(); ++i) {
        rows_[i].icon->setIcon(list[i].icon);
        rows_[i].title->setText(list[i].title);
        rows_[i].description->setText(list[i].description);
    }
}

void WelcomeFeaturesScreen::goNext() {
    // Checked before the route is called, so that no sign-in screen is created when there is no
    // navigator to take it.
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    // Both an unset route and a route that returns null end in the placeholder below.
    QWidget* next = routes_.signIn ? routes_.signIn() : nullptr;
    if (!next) {
        // Sign-in is not wired in: a screen that says where the flow goes.
        const QString lang = state_.locale();
        next = placeholder(KavloLocalizations::t(lang, "login_google"), KavloLocalizations::t(lang, "app_name"));
    }
    nav->replace(next);
}

QString WelcomeFeaturesScreen::footer() const { return footer_->text(); }

// Reads the labels and not features(), so it gives what the rows hold now.
QVector<QPair<QString, QString>> WelcomeFeaturesScreen::featureTexts() const {
    QVector<QPair<QString, QString>> out;
    for (const Row& r : rows_) out.push_back({r.title->text(), r.description->text()});
    return out;
}
