#include "screens/about_screen.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "platform/url_launcher.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_section_header.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"
#include "utils/app_config.h"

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

constexpr QRgb kWhatsAppGreen = 0xFF25D366;
constexpr QRgb kPageFill = 0xFFF6F9F8;

using IconPainter = std::function<void(QPainter&, const QRectF&)>;

// A small painted icon.
class IconView : public QWidget {
public:
    IconView(int size, IconPainter paint, QWidget* parent = nullptr) : QWidget(parent), paint_(std::move(paint)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, QRectF(rect()));
    }

private:
    IconPainter paint_;
};

QPen strokePen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintWhatsApp(QPainter& p, const QRectF& box) {
    // A green speech bubble with a white handset.
    const qreal s = box.width();
    QPainterPath bubble;
    const QRectF round = box.adjusted(s * 0.06, s * 0.04, -s * 0.04, -s * 0.06);
    bubble.addEllipse(round);
    QPainterPath tail;
    tail.moveTo(box.left() + s * 0.08, box.bottom() - s * 0.02);
    tail.lineTo(box.left() + s * 0.16, box.bottom() - s * 0.3);
    tail.lineTo(box.left() + s * 0.34, box.bottom() - s * 0.12);
    tail.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kWhatsAppGreen));
    p.drawPath(bubble.united(tail));
    QPainterPath handset;
    const QPointF c = round.center();
    handset.moveTo(c.x() - s * 0.2, c.y() - s * 0.17);
    handset.quadTo(c.x() - s * 0.2, c.y() + s * 0.2, c.x() + s * 0.18, c.y() + s * 0.2);
    p.setPen(strokePen(Qt::white, s * 0.13));
    p.setBrush(Qt::NoBrush);
    p.drawPath(handset);
}

void paintEnvelope(QPainter& p, const QRectF& box) {
    const qreal s = box.width();
    const QRectF r = box.adjusted(s * 0.1, s * 0.22, -s * 0.1, -s * 0.22);
    p.setPen(strokePen(QColor::fromRgba(kavlo::kAccent), s * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, s * 0.06, s * 0.06);
    QPainterPath flap;
    flap.moveTo(r.topLeft() + QPointF(s * 0.04, s * 0.04));
    flap.lineTo(QPointF(r.center().x(), r.top() + r.height() * 0.58));
    flap.lineTo(r.topRight() + QPointF(-s * 0.04, s * 0.04));
    p.drawPath(flap);
}

void paintGlobe(QPainter& p, const QRectF& box) {
    const qreal s = box.width();
    const QRectF r = box.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12);
    p.setPen(strokePen(QColor::fromRgba(kavlo::kAccent), s * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    p.drawEllipse(QRectF(r.center().x() - r.width() * 0.22, r.top(), r.width() * 0.44, r.height()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void paintCode(QPainter& p, const QRectF& box) {
    const qreal s = box.width();
    p.setPen(strokePen(QColor::fromRgba(kavlo::kAccent), s * 0.08));
    p.setBrush(Qt::NoBrush);
    const qreal y = box.center().y();
    p.drawPolyline(QPolygonF({QPointF(box.left() + s * 0.3, y - s * 0.2), QPointF(box.left() + s * 0.1, y),
                              QPointF(box.left() + s * 0.3, y + s * 0.2)}));
    p.drawPolyline(QPolygonF({QPointF(box.right() - s * 0.3, y - s * 0.2), QPointF(box.right() - s * 0.1, y),
                              QPointF(box.right() - s * 0.3, y + s * 0.2)}));
    p.drawLine(QPointF(box.center().x() + s * 0.08, y - s * 0.26), QPointF(box.center().x() - s * 0.08, y + s * 0.26));
}

IconPainter glyphPainter(kavlo::Glyph glyph, QRgb color) {
    return [glyph, color](QPainter& p, const QRectF& box) { kavlo::paintGlyph(p, box, glyph, QColor::fromRgba(color)); };
}

QLabel* styledLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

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
        disc->setStyleSheet(QStringLiteral("#iconDisc { background: #E6F2F0; border-radius: 12px; }"));
        auto* discRow = new QHBoxLayout(disc);
        discRow->setContentsMargins(0, 0, 0, 0);
        discRow->addWidget(icon, 0, Qt::AlignCenter);
        row->addWidget(disc);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = styledLabel(title, kavlo::kitFont(14.5, 700), kavlo::kInk, this);
        title_->setObjectName(QStringLiteral("rowTitle"));
        texts->addWidget(title_);
        subtitle_ = styledLabel(leftToRight(subtitle), subtitleFont, kavlo::kMuted, this);
        subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
        subtitle_->setTextInteractionFlags(Qt::NoTextInteraction);
        // Left-to-right text, but under the title at the start edge.
        subtitle_->setAlignment((rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft) | Qt::AlignVCenter);
        texts->addWidget(subtitle_);
        row->addLayout(texts, 1);
        if (chevron) {
            row->addWidget(new IconView(18, glyphPainter(rtl ? kavlo::Glyph::chevronLeft : kavlo::Glyph::chevronRight,
                                                         kavlo::kFaint),
                                        this));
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
        p.setBrush(QColor::fromRgba(kavlo::kHoverFill));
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
    pal.setColor(QPalette::Window, QColor::fromRgba(kavlo::kDivider));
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
        p.setBrush(Qt::white);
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
    pal.setColor(QPalette::Window, QColor::fromRgba(kPageFill));
    setPalette(pal);

    auto* name = styledLabel(t("app_name"), kavlo::kitFont(24, 900), kavlo::kInk, nullptr);
    name->setObjectName(QStringLiteral("aboutAppName"));
    name->setAlignment(Qt::AlignHCenter);
    auto* support = new KavloSectionHeader(t("support"));
    support->titleLabel()->setObjectName(QStringLiteral("supportHeading"));
    auto* column = new QWidget;
    column->setMaximumWidth(560);
    Column{aligned(new LogoFrame, Qt::AlignHCenter), Space{8}, name, Space{20}, infoCard(), Space{22}, support, Space{8},
           linksCard(), Stretch{}}
        .spacing(0)
        .margins(QMargins(20, 24, 20, 28))
        .attach(column);
    Column{topBar(), divider(this), grow(scrolledPage(column))}.spacing(0).attach(this);
}

QWidget* AboutScreen::topBar() {
    auto* bar = new QWidget;
    bar->setFixedHeight(60);
    auto* title = styledLabel(t("title"), kavlo::kitFont(18, 800), kavlo::kInk, nullptr);
    title->setObjectName(QStringLiteral("aboutTitle"));
    Row{title, Stretch{}}.margins(20, 0).attach(bar);
    return bar;
}

// The column centred in a page that scrolls vertically.
QWidget* AboutScreen::scrolledPage(QWidget* column) {
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    Row{Stretch{}, grow(column, 100), Stretch{}}.spacing(6).attach(page);
    auto* scroll = new QScrollArea;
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
    auto* version = new InfoRow(new IconView(22, glyphPainter(kavlo::Glyph::check, kavlo::kAccent)), t("version"),
                                QString::fromLatin1(versionText), mono, false, rtl);
    version->setObjectName(QStringLiteral("versionRow"));
    auto* developer = new InfoRow(new IconView(22, paintCode), t("developer"), contacts_.developer, kavlo::kitFont(13, 500), false, rtl);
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
        IconPainter icon;
        QString subtitle;
    };
    const Link links[] = {
        {"whatsapp", paintWhatsApp, contacts_.phone},
        {"email", paintEnvelope, contacts_.email},
        {"website", paintGlobe, contacts_.siteHost},
    };
    auto* box = new QWidget;
    std::vector<Item> rows;
    for (const Link& link : links) {
        if (!rows.empty()) rows.push_back(divider(box));
        auto* row = new InfoRow(new IconView(24, link.icon), t(link.which), link.subtitle, kavlo::kitFont(13, 500), true, state_.isRTL());
        const QString which = QString::fromLatin1(link.which);
        row->setObjectName(which + QStringLiteral("Row"));
        row->setOnTap([this, which] { openUrl(linkAddress(which)); });
        rows.push_back(row);
    }
    Column(std::move(rows)).spacing(0).margins(0, 4).attach(box);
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
