#include "screens/about_screen.h"
#include "ui/kavlo_text.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "platform/url_launcher.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_section_header.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"
#include "utils/app_config.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_scroll.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <optional>

using namespace kavlo::layout;

namespace {


// Keeps a number, address or name left to right inside right-to-left text.
QString leftToRight(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

// An icon, a title and a subtitle; tappable when given an action.
class InfoRow : public KavloListRow {
public:
    InfoRow(kavlo::Icon icon, const QColor& iconColor, int iconSize, const QString& title, const QString& subtitle,
            const QFont& subtitleFont, bool chevron, bool rtl, QWidget* parent = nullptr)
        : KavloListRow(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(14);
        auto* disc = new KavloBadge(icon, iconColor, KavloBadge::Look{40, (40 - iconSize) / 2, 12, 0}, this);
        disc->setObjectName(QStringLiteral("iconDisc"));
        disc->setFill(kavlo::color(kavlo::Token::accentTint));
        row->addWidget(disc);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = kavlo::label(title, kavlo::kitFont(14.5, 700), kavlo::color(kavlo::Token::ink), this);
        title_->setObjectName(QStringLiteral("rowTitle"));
        texts->addWidget(title_);
        subtitle_ = kavlo::label(leftToRight(subtitle), subtitleFont, kavlo::color(kavlo::Token::muted), this);
        subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
        subtitle_->setTextInteractionFlags(Qt::NoTextInteraction);
        // Left-to-right text, but under the title at the start edge.
        subtitle_->setAlignment((rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft) | Qt::AlignVCenter);
        texts->addWidget(subtitle_);
        row->addLayout(texts, 1);
        if (chevron) {
            row->addWidget(new kavlo::IconView(rtl ? kavlo::Icon::chevronLeft : kavlo::Icon::chevronRight, 18,
                                               kavlo::color(kavlo::Token::faint), this));
        }
    }

    QString subtitleText() const { return subtitle_->text(); }

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
};

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::divider));
    line->setPalette(pal);
    return line;
}

// The logo in a white rounded frame with a soft shadow, with room around it for the shadow.
QWidget* logoFrame() {
    auto* logo = new KavloLogo(84);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    auto* frame = new KavloCard(logo);
    frame->setObjectName(QStringLiteral("aboutLogoFrame"));
    frame->setFixedSize(108, 108);
    frame->setInset(12);
    frame->setRadius(28);
    frame->setElevation(KavloCard::Elevation::raised);
    frame->setBorderColor(Qt::transparent);
    auto* box = new QWidget;
    Row{frame}.margins(QMargins(12, 8, 12, 16)).attach(box);
    return box;
}

QString contact(const AppConfig& config, const char* key, const char* fallback = "") {
    const QString value = config.value(QString::fromLatin1(key)).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

}  // namespace

SupportContacts SupportContacts::fromConfig(const AppConfig& config) {
    return SupportContacts{
        contact(config, "support/developer", "Kavlo Software"),
        contact(config, "support/phone"),
        contact(config, "support/whatsapp_url"),
        contact(config, "support/email"),
        contact(config, "support/site_host"),
        contact(config, "support/site_url"),
    };
}

QString AboutScreen::text(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("about_"), key);
}

AboutScreen::AboutScreen(AppState& state, UrlLauncher& launcher, Clipboard& clipboard, SupportContacts contacts,
                         QWidget* parent)
    : QWidget(parent),
      state_(state),
      launcher_(launcher),
      clipboard_(clipboard),
      contacts_(std::move(contacts)),
      language_(state.locale()) {
    setObjectName(QStringLiteral("aboutScreen"));
    setLayoutDirection(state_.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::page));
    setPalette(pal);

    auto* name = kavlo::label(t("app_name"), kavlo::kitFont(24, 900), kavlo::color(kavlo::Token::ink));
    name->setObjectName(QStringLiteral("aboutAppName"));
    name->setAlignment(Qt::AlignHCenter);
    auto* support = new KavloSectionHeader(t("support"));
    support->titleLabel()->setObjectName(QStringLiteral("supportHeading"));
    auto* column = new QWidget;
    column->setMaximumWidth(560);
    Column{aligned(logoFrame(), Qt::AlignHCenter), Space{8}, name, Space{20}, infoCard(), Space{22}, support, Space{8},
           linksCard(), Stretch{}}
        .spacing(0)
        .margins(QMargins(20, 24, 20, 28))
        .attach(column);
    Column{topBar(), divider(this), grow(scrolledPage(column))}.spacing(0).attach(this);
}

QWidget* AboutScreen::topBar() {
    auto* bar = new QWidget;
    bar->setFixedHeight(60);
    auto* title = kavlo::label(t("title"), kavlo::kitFont(18, 800), kavlo::color(kavlo::Token::ink));
    title->setObjectName(QStringLiteral("aboutTitle"));
    Row{title, Stretch{}}.margins(20, 0).attach(bar);
    return bar;
}

// The column centred in a page that scrolls vertically.
QWidget* AboutScreen::scrolledPage(QWidget* column) {
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    Row{Stretch{}, grow(column, 100), Stretch{}}.spacing(6).attach(page);
    auto* scroll = kavlo::scrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QString AboutScreen::t(const char* key) const { return text(language_, QString::fromLatin1(key)); }

QWidget* AboutScreen::infoCard() {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    const bool rtl = state_.isRTL();
    auto* version = new InfoRow(kavlo::Icon::check, kavlo::color(kavlo::Token::accent), 22, t("version"),
                                QString::fromLatin1(versionText), mono, false, rtl);
    version->setObjectName(QStringLiteral("versionRow"));
    auto* developer = new InfoRow(kavlo::Icon::code, kavlo::color(kavlo::Token::accent), 22, t("developer"),
                                  contacts_.developer, kavlo::kitFont(13, 500), false, rtl);
    developer->setObjectName(QStringLiteral("developerRow"));
    auto* box = new QWidget;
    Column{version, divider(box), developer}.spacing(0).margins(0, 4).attach(box);
    auto* card = new KavloCard(box);
    card->setInset(QMargins(4, 4, 4, 4));
    return card;
}

QWidget* AboutScreen::linksCard() {
    struct Link {
        const char* which;
        kavlo::Icon icon;
        QColor color;
        QString subtitle;
    };
    const Link links[] = {
        {"whatsapp", kavlo::Icon::whatsapp, kavlo::color(kavlo::Token::whatsapp), contacts_.phone},
        {"email", kavlo::Icon::email, kavlo::color(kavlo::Token::accent), contacts_.email},
        {"website", kavlo::Icon::language, kavlo::color(kavlo::Token::accent), contacts_.siteHost},
    };
    const bool shown[] = {contacts_.hasWhatsapp(), contacts_.hasEmail(), contacts_.hasSite()};
    auto* box = new QWidget;
    std::vector<Item> rows;
    for (std::size_t i = 0; i < std::size(links); ++i) {
        if (!shown[i]) continue;
        const Link& link = links[i];
        if (!rows.empty()) rows.push_back(divider(box));
        auto* row = new InfoRow(link.icon, link.color, 24, t(link.which), link.subtitle, kavlo::kitFont(13, 500), true, state_.isRTL());
        const QString which = QString::fromLatin1(link.which);
        row->setObjectName(which + QStringLiteral("Row"));
        row->setOnTap([this, which] { openUrl(linkAddress(which)); });
        rows.push_back(row);
    }
    if (rows.empty()) {
        // No contact is set for this copy: say so rather than show an empty card.
        auto* none = kavlo::label(t("no_contacts"), kavlo::kSecondary, box,
                                  {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
        none->setObjectName(QStringLiteral("noSupportContacts"));
        rows.push_back(none);
        Column(std::move(rows)).spacing(0).margins(16, 14).attach(box);
    } else {
        Column(std::move(rows)).spacing(0).margins(0, 4).attach(box);
    }
    auto* card = new KavloCard(box);
    card->setInset(QMargins(4, 4, 4, 4));
    return card;
}

QWidget* AboutScreen::linkRow(const QString& which) const {
    return findChild<QWidget*>(which + QStringLiteral("Row"));
}

QString AboutScreen::linkAddress(const QString& which) const {
    if (which == QLatin1String("whatsapp")) return contacts_.whatsappUrl;
    if (which == QLatin1String("email")) return QStringLiteral("mailto:") + contacts_.email;
    if (which == QLatin1String("website")) return contacts_.siteUrl;
    return {};
}

QCoro::Task<bool> AboutScreen::openUrl(QString address) {
    const QPointer<AboutScreen> self(this);
    UrlLauncher& launcher = launcher_;
    Clipboard& clipboard = clipboard_;
    const QString language = language_;
    const QUrl url(address, QUrl::StrictMode);

    std::optional<QString> lastError;
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
        bool opened = false;
        try {
            opened = co_await launcher.launch(url);
        } catch (const std::exception& e) {
            lastError = QString::fromUtf8(e.what());
        } catch (...) {
            lastError = QString();
        }
        if (opened) co_return true;
    }
    if (!self) co_return false;

    QString message = KavloLocalizations::t(language, "open_failed");
    if (lastError && !lastError->isEmpty()) message += QStringLiteral(": ") + *lastError;
    KavloSnack snack;
    snack.text = message;
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    snack.actionLabel = KavloLocalizations::t(language, "copy");
    snack.onAction = [&clipboard, address] { clipboard.setText(address); };
    showAppSnack(self, snack);
    co_return false;
}
