#include "screens/linked_devices_screen.h"

#include "app_context.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "screens/settings/settings_dialogs.h"
#include "ui/kavlo_icons.h"
#include "screens/settings/settings_tiles.h"
#include "services/server_sync_service.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using settings::label;

namespace {


struct Row {
    const char* key;
    const char* ar;
    const char* en;
    const char* fr;
};

// clang-format off
const Row kTexts[] = {
    {"title", "الأجهزة المرتبطة", "Linked Devices", "Appareils liés"},
    {"refresh", "تحديث", "Refresh", "Actualiser"},
    {"empty", "لا توجد أجهزة مرتبطة بعد", "No linked devices yet", "Aucun appareil lié"},
    {"unnamed", "جهاز غير مسمى", "Unnamed device", "Appareil sans nom"},
    {"android", "أندرويد", "Android", "Android"},
    {"ios", "آيفون", "iPhone", "iPhone"},
    {"desktop", "سطح المكتب", "Desktop", "Bureau"},
    {"this_device", "هذا الجهاز", "This device", "Cet appareil"},
    {"last_seen", "آخر نشاط", "Last active", "Dernière activité"},
    {"never", "لم يُفعَّل بعد", "Not activated yet", "Jamais activé"},
    {"remove", "فصل الجهاز", "Unlink Device", "Dissocier"},
    {"remove_confirm", "هل تريد فصل هذا الجهاز؟ لن يتمكن من الوصول للبيانات المشتركة.",
     "Unlink this device? It will lose access to shared data.",
     "Dissocier cet appareil ? Il perdra l'accès aux données partagées."},
    {"remove_self_confirm",
     "هل تريد إزالة هذا الجهاز من القائمة؟ ستبقى بياناتك المحلية سليمة، لكن لن يُزامَن مع الأجهزة الأخرى حتى تُعيد تسجيل الدخول.",
     "Remove this device from the list? Your local data stays intact, but sync will stop until you sign in again.",
     "Retirer cet appareil de la liste ? Vos données locales restent intactes, mais la synchronisation s'arrêtera jusqu'à la prochaine connexion."},
    {"remove_cancel", "إلغاء", "Cancel", "Annuler"},
    {"remove_ok", "إزالة", "Remove", "Retirer"},
    {"removed", "تم فصل الجهاز", "Device unlinked", "Appareil dissocié"},
    {"remove_error", "فشل فصل الجهاز", "Failed to unlink device", "Échec de la dissociation"},
    {"share_title", "ربط جهاز جديد", "Link a New Device", "Lier un nouvel appareil"},
    {"share_desc", "سجّل دخول بنفس حساب Google على الجهاز الجديد وسيُضاف تلقائياً.",
     "Sign in with the same Google account on the new device — it will be added automatically.",
     "Connectez-vous avec le même compte Google sur le nouvel appareil — il sera ajouté automatiquement."},
    {"workspace_label", "معرّف الحساب", "Account ID", "ID du compte"},
    {"copy", "نسخ", "Copy", "Copier"},
    {"copied", "تم النسخ", "Copied", "Copié"},
};
// clang-format on

class Card : public QWidget {
public:
    Card(QColor fill, QColor border, int radius, QWidget* parent = nullptr)
        : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border_.alpha() ? QPen(border_, 1.2) : Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), radius_, radius_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap();
    }

private:
    QColor fill_;
    QColor border_;
    int radius_;
};

// An icon on a rounded square tinted with its colour.
class PlatformBadge : public QWidget {
public:
    PlatformBadge(QString icon, QColor color, QWidget* parent) : QWidget(parent), icon_(std::move(icon)), color_(color) {
        setFixedSize(50, 50);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        fill.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        kavlo::paintIcon(p, QRectF(rect()).adjusted(12, 12, -12, -12), kavlo::iconNamedOr(icon_), color_);
    }

private:
    QString icon_;
    QColor color_;
};

class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(36, 36);
        connect(&timer_, &QTimer::timeout, this, [this] {
            phase_ = phase_ + 0.04 >= 1 ? 0 : phase_ + 0.04;
            update();
        });
        timer_.start(40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        kavlo::paintSpinner(p, QRectF(rect()).adjusted(3, 3, -3, -3), 3.5, kavlo::color(kavlo::Token::accent), phase_);
    }

private:
    QTimer timer_;
    qreal phase_ = 0;
};

}  // namespace

QString LinkedDevicesScreen::text(const QString& language, const QString& key) {
    static const QHash<QString, const Row*> index = [] {
        QHash<QString, const Row*> h;
        for (const Row& r : kTexts) h.insert(QString::fromLatin1(r.key), &r);
        return h;
    }();
    const Row* row = index.value(key, nullptr);
    if (!row) return key;
    if (language == QLatin1String("en")) return QString::fromUtf8(row->en);
    if (language == QLatin1String("fr")) return QString::fromUtf8(row->fr);
    return QString::fromUtf8(row->ar);
}

QString LinkedDevicesScreen::formatDate(const QString& language, const std::optional<QString>& lastSeen,
                                        timetext::Instant now) {
    const auto seen = lastSeen ? timetext::parseIso(*lastSeen) : std::nullopt;
    if (!seen) return text(language, QStringLiteral("never"));
    const qint64 elapsedSeconds = (now.microsSinceEpoch - seen->microsSinceEpoch) / 1000000;
    const qint64 minutes = elapsedSeconds / 60;
    const qint64 hours = elapsedSeconds / 3600;
    const qint64 days = elapsedSeconds / 86400;
    const bool ar = language == QLatin1String("ar");
    const bool fr = language == QLatin1String("fr");
    const QString ns = QString::number(minutes), hs = QString::number(hours), ds = QString::number(days);
    if (minutes < 1) return ar ? QStringLiteral("الآن") : fr ? QStringLiteral("Maintenant") : QStringLiteral("Now");
    if (hours < 1)
        return ar ? QStringLiteral("منذ ") + ns + QStringLiteral(" د") : fr ? QStringLiteral("Il y a ") + ns + QStringLiteral(" min")
                                                                          : ns + QStringLiteral("m ago");
    if (days < 1)
        return ar ? QStringLiteral("منذ ") + hs + QStringLiteral(" س") : fr ? QStringLiteral("Il y a ") + hs + QStringLiteral(" h")
                                                                          : hs + QStringLiteral("h ago");
    if (days < 7)
        return ar ? QStringLiteral("منذ ") + ds + QStringLiteral(" ي") : fr ? QStringLiteral("Il y a ") + ds + QStringLiteral(" j")
                                                                          : ds + QStringLiteral("d ago");
    const QDate d = seen->toLocal().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString LinkedDevicesScreen::platformLabel(const QString& language, const QString& platform) {
    if (platform == QLatin1String("ios") || platform == QLatin1String("desktop") || platform == QLatin1String("android"))
        return text(language, platform);
    // Another platform is named as the server names it.
    return platform;
}

QString LinkedDevicesScreen::platformIcon(const QString& platform) {
    if (platform == QLatin1String("ios")) return QStringLiteral("phone_iphone");
    if (platform == QLatin1String("desktop")) return QStringLiteral("desktop_windows");
    return QStringLiteral("phone_android");
}

QRgb LinkedDevicesScreen::platformColor(const QString& platform) {
    if (platform == QLatin1String("ios")) return kavlo::rgba(kavlo::Token::platformIos);
    if (platform == QLatin1String("desktop")) return kavlo::rgba(kavlo::Token::platformDesktop);
    return kavlo::rgba(kavlo::Token::accent);
}

LinkedDevicesScreen::LinkedDevicesScreen(AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), state_(*context.appState) {
    setObjectName(QStringLiteral("linkedDevicesScreen"));
    setLayoutDirection(state_.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    const bool dark = state_.darkMode();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(dark ? kavlo::rgba(kavlo::Token::surfacePage) : kavlo::rgba(kavlo::Token::surfacePage)));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 14, 0);
    auto* title = label(t("title"), 18, 800, dark ? kavlo::rgba(kavlo::Token::onAccent) : kavlo::rgba(kavlo::Token::ink), bar);
    title->setObjectName(QStringLiteral("linkedDevicesTitle"));
    barRow->addWidget(title, 1);
    auto* refresh = new KavloButton(t("refresh"), bar);
    refresh->setObjectName(QStringLiteral("devicesRefresh"));
    refresh->setVariant(KavloButtonVariant::soft);
    refresh->setToolTip(t("refresh"));
    refresh->setOnPressed([this] { load(); });
    barRow->addWidget(refresh);
    outer->addWidget(bar);

    body_ = new QStackedWidget(this);
    auto* loadingPage = new QWidget(body_);
    auto* lp = new QVBoxLayout(loadingPage);
    lp->addStretch();
    lp->addWidget(new Spinner(loadingPage), 0, Qt::AlignHCenter);
    lp->addStretch();
    body_->addWidget(loadingPage);

    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    list_->setAutoFillBackground(false);
    cards_ = new QVBoxLayout(list_);
    cards_->setContentsMargins(20, 8, 20, 20);
    cards_->setSpacing(10);
    scroll->setWidget(list_);
    body_->addWidget(scroll);
    outer->addWidget(body_, 1);

    load();
}

QString LinkedDevicesScreen::t(const char* key) const { return text(state_.locale(), QString::fromLatin1(key)); }

bool LinkedDevicesScreen::canUnlink() const { return state_.role() == UserRole::owner; }

void LinkedDevicesScreen::showMessage(const QString& message, bool failure, int durationMs) {
    KavloSnack snack;
    snack.text = message;
    snack.fill = QColor::fromRgba(failure ? kavlo::rgba(kavlo::Token::danger) : kavlo::rgba(kavlo::Token::success));
    snack.durationMs = durationMs;
    showAppSnack(this, snack);
    emit messageShown(message, failure);
}

QCoro::Task<> LinkedDevicesScreen::load() {
    const int request = ++request_;
    loading_ = true;
    body_->setCurrentIndex(0);
    auto fetched = context_.sync.fetchLinkedDevices();
    const Json answer = co_await kavlo::guarded(this, std::move(fetched));
    if (request != request_) co_return;
    std::vector<Json> devices;
    if (const Json* list = json::field(answer, "devices"); list && list->is_array())
        for (const Json& d : *list)
            if (d.is_object()) devices.push_back(d);
    devices_ = std::move(devices);
    loading_ = false;
    showList();
}

QList<QWidget*> LinkedDevicesScreen::deviceCards() const {
    QList<QWidget*> out;
    for (int i = 0; i < cards_->count(); ++i) {
        QWidget* w = cards_->itemAt(i)->widget();
        if (w && w->objectName() == QLatin1String("deviceCard")) out << w;
    }
    return out;
}

void LinkedDevicesScreen::showList() {
    while (QLayoutItem* item = cards_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool dark = state_.darkMode();
    const QColor cardFill = QColor::fromRgba(dark ? kavlo::rgba(kavlo::Token::surfaceCard) : kavlo::rgba(kavlo::Token::onAccent));
    const QRgb ink = dark ? kavlo::rgba(kavlo::Token::onAccent) : kavlo::rgba(kavlo::Token::ink);

    // The share card.
    auto* share = new Card(cardFill, kavlo::color(kavlo::Token::hairline), 18, list_);
    share->setObjectName(QStringLiteral("shareCard"));
    auto* sc = new QVBoxLayout(share);
    sc->setContentsMargins(18, 16, 18, 16);
    sc->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(new kavlo::IconView(kavlo::Icon::link, 22, kavlo::color(kavlo::Token::accent), share));
    head->addWidget(label(t("share_title"), 15, 800, ink, share), 1);
    sc->addLayout(head);
    auto* desc = label(t("share_desc"), 12, 400, kavlo::rgba(kavlo::Token::muted), share);
    desc->setWordWrap(true);
    sc->addWidget(desc);
    auto* box = new Card(kavlo::color(kavlo::Token::surfaceSelected), QColor(), 14, share);
    box->setObjectName(QStringLiteral("accountIdBox"));
    box->setCursor(Qt::PointingHandCursor);
    box->onTap = [this] { copyAccountId(); };
    auto* br = new QHBoxLayout(box);
    br->setContentsMargins(14, 10, 10, 10);
    auto* ids = new QVBoxLayout;
    ids->setSpacing(2);
    ids->addWidget(label(t("workspace_label"), 11.5, 600, kavlo::rgba(kavlo::Token::muted), box));
    auto* id = label(state_.userHandle(), 19, 800, kavlo::rgba(kavlo::Token::ink), box);
    id->setObjectName(QStringLiteral("accountId"));
    QFont f = id->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    id->setFont(f);
    id->setLayoutDirection(Qt::LeftToRight);
    ids->addWidget(id);
    br->addLayout(ids, 1);
    auto* chip = new Card(kavlo::color(kavlo::Token::accent), QColor(), 12, box);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cr = new QHBoxLayout(chip);
    cr->setContentsMargins(10, 6, 12, 6);
    cr->setSpacing(6);
    cr->addWidget(new kavlo::IconView(kavlo::Icon::copy, 16, kavlo::color(kavlo::Token::onAccent), chip));
    cr->addWidget(label(t("copy"), 12.5, 700, kavlo::rgba(kavlo::Token::onAccent), chip));
    br->addWidget(chip, 0, Qt::AlignVCenter);
    sc->addWidget(box);
    share_ = share;
    cards_->addWidget(share);
    cards_->addSpacing(6);

    empty_ = nullptr;
    if (devices_.empty()) {
        auto* empty = new QWidget(list_);
        empty->setObjectName(QStringLiteral("devicesEmpty"));
        auto* ec = new QVBoxLayout(empty);
        ec->setContentsMargins(0, 40, 0, 0);
        ec->addWidget(new kavlo::IconView(kavlo::Icon::devices, 64, kavlo::color(kavlo::Token::faint), empty), 0,
                      Qt::AlignHCenter);
        auto* l = label(t("empty"), 14, 500, kavlo::rgba(kavlo::Token::muted), empty);
        l->setAlignment(Qt::AlignCenter);
        ec->addWidget(l);
        empty_ = empty;
        cards_->addWidget(empty);
    } else {
        for (const Json& d : devices_) cards_->addWidget(deviceCard(d));
    }
    cards_->addStretch();
    body_->setCurrentIndex(1);
}

QWidget* LinkedDevicesScreen::deviceCard(const Json& device) {
    const QString lang = state_.locale();
    const QString deviceId = json::text(device, "device_id");
    QString platform = json::text(device, "platform");
    if (platform.isEmpty()) platform = QStringLiteral("android");
    const QString storedName = json::text(device, "device_name");
    const QString name = storedName.isEmpty() ? t("unnamed") : storedName;
    const bool thisDevice = !deviceId.isEmpty() && deviceId == state_.deviceId();
    const bool dark = state_.darkMode();
    const std::optional<QString> lastSeen =
        json::hasText(device, "last_seen") ? std::optional<QString>(json::text(device, "last_seen")) : std::nullopt;

    QColor fill = QColor::fromRgba(dark ? kavlo::rgba(kavlo::Token::surfaceCard) : kavlo::rgba(kavlo::Token::onAccent));
    QColor border = kavlo::color(kavlo::Token::hairline);
    if (thisDevice) {
        fill = kavlo::color(kavlo::Token::surfaceSelected);
        border = kavlo::color(kavlo::Token::accent);
    }
    auto* card = new Card(fill, border, 16, list_);
    card->setObjectName(QStringLiteral("deviceCard"));
    card->setProperty("deviceId", deviceId);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);
    const QColor color = QColor::fromRgba(platformColor(platform));
    row->addWidget(new PlatformBadge(platformIcon(platform), color, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* nameLabel = label(QString(), 14.5, 800, dark ? kavlo::rgba(kavlo::Token::onAccent) : kavlo::rgba(kavlo::Token::ink), card);
    nameLabel->setObjectName(QStringLiteral("deviceName"));
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 260));
    nameLabel->setToolTip(name);
    nameRow->addWidget(nameLabel);
    if (thisDevice) {
        auto* badge = new Card(kavlo::color(kavlo::Token::accent), QColor(), 8, card);
        badge->setObjectName(QStringLiteral("thisDeviceBadge"));
        auto* bl = new QHBoxLayout(badge);
        bl->setContentsMargins(8, 2, 8, 2);
        bl->addWidget(label(t("this_device"), 11, 700, kavlo::rgba(kavlo::Token::onAccent), badge));
        nameRow->addWidget(badge);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    auto* platformRow = new QHBoxLayout;
    platformRow->setSpacing(6);
    platformRow->addWidget(new kavlo::IconView(kavlo::iconNamedOr(platformIcon(platform)), 14, color, card));
    auto* platformText = label(platformLabel(lang, platform), 12, 500, kavlo::rgba(kavlo::Token::muted), card);
    platformText->setObjectName(QStringLiteral("devicePlatform"));
    platformRow->addWidget(platformText);
    platformRow->addStretch();
    texts->addLayout(platformRow);
    auto* seenRow = new QHBoxLayout;
    seenRow->setSpacing(6);
    seenRow->addWidget(new kavlo::IconView(kavlo::Icon::clock, 14, kavlo::color(kavlo::Token::faint), card));
    auto* seen = label(t("last_seen") + QStringLiteral(": ") + formatDate(lang, lastSeen, context_.clock->now()), 12, 400,
                       kavlo::rgba(kavlo::Token::muted), card);
    seen->setObjectName(QStringLiteral("deviceLastSeen"));
    seenRow->addWidget(seen);
    seenRow->addStretch();
    texts->addLayout(seenRow);
    row->addLayout(texts, 1);
    if (canUnlink()) {
        auto* remove = new KavloIconButton(QIcon(), card);
        remove->setObjectName(QStringLiteral("deviceUnlink"));
        remove->setTooltip(t("remove"));
        remove->setOnPressed([this, deviceId, thisDevice] { confirmRemove(deviceId, thisDevice); });
        auto* glyph = new kavlo::IconView(kavlo::Icon::linkOff, 20, kavlo::color(kavlo::Token::danger), remove);
        glyph->move(6, 6);
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }
    return card;
}

QCoro::Task<> LinkedDevicesScreen::confirmRemove(QString deviceId, bool thisDevice) {
    if (!canUnlink()) co_return;
    const QString title = t("remove"), question = t(thisDevice ? "remove_self_confirm" : "remove_confirm");
    const QString yesLabel = t("remove_ok"), noLabel = t("remove_cancel");
    auto asked = settings::askYesNo(this, title, question, yesLabel, noLabel, true);
    const auto yes = co_await kavlo::guarded(this, std::move(asked));
    if (!yes || !*yes) co_return;
    auto unlinked = context_.sync.unlinkDevice(deviceId);
    const bool ok = co_await kavlo::guarded(this, std::move(unlinked));
    showMessage(t(ok ? "removed" : "remove_error"), !ok, 4000);
    if (ok) co_await load();
}

void LinkedDevicesScreen::copyAccountId() {
    context_.platform.clipboard->setText(state_.userHandle());
    showMessage(t("copied"), false, 2000);
}
