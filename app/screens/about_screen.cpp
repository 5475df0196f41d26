#include "screens/about_screen.h"
#include "ui/kavlo_text.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "platform/url_launcher.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"
#include "utils/app_config.h"
#include "ui/kavlo_icons.h"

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

namespace {


// Keeps a number, address or name left to right inside right-to-left text.
QString leftToRight(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

// An icon, a title and a subtitle; tappable when given an action.
class InfoRow : public QWidget {
public:
    InfoRow(QWidget* icon, const QString& title, const QString& subtitle, const QFont& subtitleFont, bool chevron,
            bool rtl, QWidget* parent = nullptr)
        : QWidget(parent) {
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(14);
        auto* disc = new QWidget(this);
        disc->setFixedSize(40, 40);
        disc->setObjectName(QStringLiteral("iconDisc"));
        disc->setStyleSheet(QStringLiteral("#iconDisc { background: %1; border-radius: 12px; }").arg(kavlo::css(kavlo::Token::accentTint)));
        auto* discRow = new QHBoxLayout(disc);
        discRow->setContentsMargins(0, 0, 0, 0);
        discRow->addWidget(icon, 0, Qt::AlignCenter);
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

    void setOnTap(std::function<void()> onTap) {
        onTap_ = std::move(onTap);
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QString subtitleText() const { return subtitle_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!onTap_ || !underMouse()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::hoverFill));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    std::function<void()> onTap_;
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

// The logo in a white rounded frame with a soft shadow.
class LogoFrame : public QWidget {
public:
    explicit LogoFrame(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(132, 132);
        auto* logo = new KavloLogo(84, this);
        logo->setObjectName(QStringLiteral("aboutLogo"));
        logo->setGeometry((width() - 84) / 2, (width() - 84) / 2 - 4, 84, 84);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(12, 8, -12, -16);
        kavlo::paintShadow(p, frame, 28, kavlo::raisedShadow());
        p.setPen(Qt::NoPen);
        p.setBrush(kavlo::color(kavlo::Token::card));
        p.drawRoundedRect(frame, 28, 28);
    }
};

QString contact(const AppConfig& config, const char* key, const char* fallback) {
    const QString value = config.value(QString::fromLatin1(key)).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

}  // namespace

SupportContacts SupportContacts::fromConfig(const AppConfig& config) {
    return SupportContacts{
        contact(config, "support/developer", "Kavlo Software"),
        contact(config, "support/phone", "+222 36 00 00 00"),
        contact(config, "support/whatsapp_url", "https://wa.me/22236000000"),
        contact(config, "support/email", "support@kavlo.app"),
        contact(config, "support/site_host", "kavlo.app"),
        contact(config, "support/site_url", "https://kavlo.app"),
    };
}

QString AboutScreen::text(const QString& language, const QString& key) {
    using Table = QHash<QString, QString>;
    static const Table ar = {
        {QStringLiteral("title"), QStringLiteral("حول البرنامج")},
        {QStringLiteral("app_name"), QStringLiteral("Kavlo — Kavlo")},
        {QStringLiteral("version"), QStringLiteral("إصدار البرنامج")},
        {QStringLiteral("developer"), QStringLiteral("برمجة وتطوير")},
        {QStringLiteral("support"), QStringLiteral("الدعم والتواصل")},
        {QStringLiteral("whatsapp"), QStringLiteral("الدعم عبر واتساب")},
        {QStringLiteral("email"), QStringLiteral("الدعم عبر الإيميل")},
        {QStringLiteral("website"), QStringLiteral("الموقع الرسمي")},
    };
    static const Table en = {
        {QStringLiteral("title"), QStringLiteral("About the app")},
        {QStringLiteral("app_name"), QStringLiteral("Kavlo")},
        {QStringLiteral("version"), QStringLiteral("App version")},
        {QStringLiteral("developer"), QStringLiteral("Programming & development")},
        {QStringLiteral("support"), QStringLiteral("Support & contact")},
        {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp support")},
        {QStringLiteral("email"), QStringLiteral("Email support")},
        {QStringLiteral("website"), QStringLiteral("Official website")},
    };
    static const Table fr = {
        {QStringLiteral("title"), QStringLiteral("À propos")},
        {QStringLiteral("app_name"), QStringLiteral("Kavlo")},
        {QStringLiteral("version"), QStringLiteral("Version de l'application")},
        {QStringLiteral("developer"), QStringLiteral("Programmation & développement")},
        {QStringLiteral("support"), QStringLiteral("Support & contact")},
        {QStringLiteral("whatsapp"), QStringLiteral("Support WhatsApp")},
        {QStringLiteral("email"), QStringLiteral("Support e-mail")},
        {QStringLiteral("website"), QStringLiteral("Site officiel")},
    };
    const Table& table = language == QLatin1String("en") ? en : language == QLatin1String("fr") ? fr : ar;
    const auto it = table.constFind(key);
    return it != table.constEnd() ? *it : ar.value(key);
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
    const bool rtl = state_.isRTL();
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::page));
    setPalette(pal);
    const auto t = [this](const char* key) { return text(language_, QString::fromLatin1(key)); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(60);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 20, 0);
    auto* title = kavlo::label(t("title"), kavlo::kitFont(18, 800), kavlo::color(kavlo::Token::ink), bar);
    title->setObjectName(QStringLiteral("aboutTitle"));
    barRow->addWidget(title);
    barRow->addStretch();
    outer->addWidget(bar);
    outer->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* column = new QWidget(page);
    column->setMaximumWidth(560);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 24, 20, 28);
    col->setSpacing(0);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch();
    centre->addWidget(column, 100);
    centre->addStretch();

    col->addWidget(new LogoFrame(column), 0, Qt::AlignHCenter);
    col->addSpacing(8);
    auto* name = kavlo::label(t("app_name"), kavlo::kitFont(24, 900), kavlo::color(kavlo::Token::ink), column);
    name->setObjectName(QStringLiteral("aboutAppName"));
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    col->addSpacing(20);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    const QFont plain = kavlo::kitFont(13, 500);

    auto* infoBox = new QWidget;
    auto* info = new QVBoxLayout(infoBox);
    info->setContentsMargins(0, 4, 0, 4);
    info->setSpacing(0);
    auto* version = new InfoRow(new kavlo::IconView(kavlo::Icon::check, 22, kavlo::color(kavlo::Token::accent)), t("version"),
                                QString::fromLatin1(versionText), mono, false, rtl);
    version->setObjectName(QStringLiteral("versionRow"));
    info->addWidget(version);
    info->addWidget(divider(infoBox));
    auto* developer =
        new InfoRow(new kavlo::IconView(kavlo::Icon::code, 22, kavlo::color(kavlo::Token::accent)), t("developer"), contacts_.developer, plain, false, rtl);
    developer->setObjectName(QStringLiteral("developerRow"));
    info->addWidget(developer);
    auto* infoCard = new KavloCard(infoBox, column);
    infoCard->setInset(QMargins(4, 4, 4, 4));
    col->addWidget(infoCard);

    col->addSpacing(22);
    auto* heading = kavlo::label(t("support"), kavlo::kitFont(12.5, 700), kavlo::color(kavlo::Token::muted), column);
    heading->setObjectName(QStringLiteral("supportHeading"));
    heading->setContentsMargins(6, 0, 6, 0);
    col->addWidget(heading);
    col->addSpacing(8);

    auto* linksBox = new QWidget;
    auto* links = new QVBoxLayout(linksBox);
    links->setContentsMargins(0, 4, 0, 4);
    links->setSpacing(0);
    struct Link {
        const char* which;
        kavlo::Icon icon;
        QColor color;
        QString subtitle;
    };
    const Link rows[] = {
        {"whatsapp", kavlo::Icon::whatsapp, kavlo::color(kavlo::Token::whatsapp), contacts_.phone},
        {"email", kavlo::Icon::email, kavlo::color(kavlo::Token::accent), contacts_.email},
        {"website", kavlo::Icon::language, kavlo::color(kavlo::Token::accent), contacts_.siteHost},
    };
    bool first = true;
    for (const Link& link : rows) {
        if (!first) links->addWidget(divider(linksBox));
        first = false;
        auto* row = new InfoRow(new kavlo::IconView(link.icon, 24, link.color), t(link.which), link.subtitle, plain, true, rtl);
        row->setObjectName(QString::fromLatin1(link.which) + QStringLiteral("Row"));
        const QString which = QString::fromLatin1(link.which);
        row->setOnTap([this, which] { openUrl(linkAddress(which)); });
        links->addWidget(row);
    }
    auto* linksCard = new KavloCard(linksBox, column);
    linksCard->setInset(QMargins(4, 4, 4, 4));
    col->addWidget(linksCard);
    col->addStretch();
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
