/*
 * Shows the account's handle for copying and a card for each linked device, which an owner can
 * unlink after a confirmation. The constructor builds a title bar and a two-page stack, then
 * starts load(), which shows the spinner page, fetches the devices and hands over to showList() to
 * make the cards anew. An unlink that succeeds goes through load() again, so the cards come from a
 * fresh answer and not from a local edit. Overlapping loads are told apart by the counter
 * request_, and only the newest one may replace devices_.
 */
#include "screens/linked_devices_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "ui/kavlo_icons.h"
#include "screens/settings/settings_tiles.h"
#include "sync/server_sync_service.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "ui/kavlo_scroll.h"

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
using namespace kavlo::layout;

namespace {


// A card of the screen: flat (no shadow), with its own corners, fill and border (none when invalid).
KavloCard* flatCard(const QColor& fill, const QColor& border, qreal radius, const QMargins& inset, QWidget* parent) {
    // The card wraps an empty widget; callers put their content into child() and attach the layout
    // there, not to the card itself.
    auto* card = new KavloCard(new QWidget, parent);
    card->setFlat(true);
    card->setRadius(radius);
    card->setColor(fill);
    card->setBorderColor(border.isValid() ? border : QColor(Qt::transparent));
    card->setInset(inset);
    return card;
}

}  // namespace

// Keys come without the area's prefix, which is passed separately: "title" here, not
// "devices_title".
QString LinkedDevicesScreen::text(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("devices_"), key);
}

// Under seven days the age is given in words, from then on as a date. A missing or unreadable time
// reads as "never". Three days back gives the days text with n = 3; a device last seen on 5 March
// 2024 and read a month later gives 5/3/2024.
QString LinkedDevicesScreen::formatDate(const QString& language, const std::optional<QString>& lastSeen,
                                        timetext::Instant now) {
    const auto seen = lastSeen ? timetext::parseIso(*lastSeen) : std::nullopt;
    if (!seen) return text(language, QStringLiteral("never"));
    const timetext::Elapsed elapsed = timetext::elapsedSince(*seen, now);
    const QString n = QString::number(elapsed.count);
    const QString words = KavloLocalizations::languageOr(language, QStringLiteral("en"));  // others read English
    switch (elapsed.unit) {
    case timetext::Elapsed::Unit::justNow: return KavloLocalizations::t(words, "devices_ago_now");
    case timetext::Elapsed::Unit::minutes: return KavloLocalizations::t(words, "devices_ago_minutes", {{"n", n}});
    case timetext::Elapsed::Unit::hours: return KavloLocalizations::t(words, "devices_ago_hours", {{"n", n}});
    case timetext::Elapsed::Unit::days:
        // Seven days or more leave the switch and fall through to the plain date below.
        if (elapsed.count < 7) return KavloLocalizations::t(words, "devices_ago_days", {{"n", n}});
        break;
    }
    // The date is taken after converting to local time, so a time near midnight shows the day it
    // was for the reader. Day and month are not padded with zeros.
    const QDate d = seen->toLocal().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString LinkedDevicesScreen::platformLabel(const QString& language, const QString& platform) {
    if (platform == QLatin1String("ios") || platform == QLatin1String("desktop") || platform == QLatin1String("android"))
        return text(language, platform);
    // Another platform is named as the server names it.
    return platform;
}

// A platform not named here gets the Android phone icon, although platformLabel() still shows its
// own name.
QString LinkedDevicesScreen::platformIcon(const QString& platform) {
    if (platform == QLatin1String("ios")) return QStringLiteral("phone_iphone");
    if (platform == QLatin1String("desktop")) return QStringLiteral("desktop_windows");
    return QStringLiteral("phone_android");
}

// Falls back as platformIcon() does: Android and unknown platforms share the accent colour.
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

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* title = label(t("title"), 18, 800, dark ? kavlo::rgba(kavlo::Token::onAccent) : kavlo::rgba(kavlo::Token::ink), bar);
    title->setObjectName(QStringLiteral("linkedDevicesTitle"));
    auto* refresh = new KavloButton(t("refresh"), bar);
    refresh->setObjectName(QStringLiteral("devicesRefresh"));
    refresh->setVariant(KavloButtonVariant::soft);
    refresh->setToolTip(t("refresh"));
    // The returned task is dropped and the coroutine runs on by itself. Pressing again while a
    // load is running is allowed: the newer request makes the older answer void.
    refresh->setOnPressed([this] { load(); });
    Row{grow(title), refresh}.spacing(6).margins(QMargins(20, 0, 14, 0)).attach(bar);

    body_ = new QStackedWidget(this);
    auto* loadingPage = new QWidget(body_);
    Column{Stretch{}, aligned(new KavloSpinner(30, 3.5, kavlo::color(kavlo::Token::accent), loadingPage), Qt::AlignHCenter), Stretch{}}
        .margins(9)
        .attach(loadingPage);
    // The order of the pages matters: load() selects the spinner by index 0 and showList() the
    // list by index 1.
    body_->addWidget(loadingPage);
    auto* scroll = kavlo::scrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport and the list stay unfilled so that the page colour set on the screen shows
    // through behind the cards.
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    list_->setAutoFillBackground(false);
    // showList() empties and refills this layout on each load; the widget and the scroll area
    // around it stay.
    cards_ = Column{}.spacing(10).margins(QMargins(20, 8, 20, 20)).attach(list_);
    scroll->setWidget(list_);
    body_->addWidget(scroll);
    Column{bar, grow(body_)}.spacing(0).attach(this);

    // Comes last because load() runs at once up to its first wait and already uses body_; its
    // answer needs cards_ and list_.
    load();
}

QString LinkedDevicesScreen::t(const char* key) const { return text(state_.locale(), QString::fromLatin1(key)); }

// Decides both whether deviceCard() makes an unlink button and whether confirmRemove() goes ahead,
// so the two can't disagree on the rule.
bool LinkedDevicesScreen::canUnlink() const { return state_.role() == UserRole::owner; }

void LinkedDevicesScreen::showMessage(const QString& message, bool failure, int durationMs) {
    KavloSnack snack;
    snack.text = message;
    snack.fill = QColor::fromRgba(failure ? kavlo::rgba(kavlo::Token::danger) : kavlo::rgba(kavlo::Token::success));
    snack.durationMs = durationMs;
    showAppSnack(this, snack);
    emit messageShown(message, failure);
}

// Each call takes the next number and compares it after the wait. If refresh is pressed while
// request 1 is out, request_ becomes 2; the answer to 1 then finds 1 != 2 and is dropped, and the
// spinner stays until 2 answers.
QCoro::Task<> LinkedDevicesScreen::load() {
    const int request = ++request_;
    loading_ = true;
    body_->setCurrentIndex(0);
    auto fetched = context_.sync.fetchLinkedDevices();
    const Json answer = co_await kavlo::guarded(this, std::move(fetched));
    if (request != request_) co_return;
    std::vector<Json> devices;
    // An answer without a "devices" array leaves the vector empty, which showList() shows as the
    // empty state. Entries that are not objects are left out, as deviceCard() reads named fields
    // from each one.
    if (const Json* list = json::field(answer, "devices"); list && list->is_array())
        for (const Json& d : *list)
            if (d.is_object()) devices.push_back(d);
    devices_ = std::move(devices);
    loading_ = false;
    showList();
}

// The layout also holds the share card, spacers and perhaps the empty state, so device cards are
// picked by the object name deviceCard() gives them. Spacers have no widget, hence the null check.
// The result follows the order on screen.
QList<QWidget*> LinkedDevicesScreen::deviceCards() const {
    QList<QWidget*> out;
    for (int i = 0; i < cards_->count(); ++i) {
        QWidget* w = cards_->itemAt(i)->widget();
        if (w && w->objectName() == QLatin1String("deviceCard")) out << w;
    }
    return out;
}

// Builds the whole content anew from devices_ and the current state, then turns the stack to it.
void LinkedDevicesScreen::showList() {
    // Taking an item out of the layout leaves its widget a visible child of list_, so it is hidden
    // now and deleted once control is back in the event loop. The item itself belongs to the
    // caller after takeAt(), and spacers have only that to delete.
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
    auto* share = flatCard(cardFill, kavlo::color(kavlo::Token::hairline), 18, QMargins(18, 16, 18, 16), list_);
    share->setObjectName(QStringLiteral("shareCard"));
    QWidget* shareBox = share->child();
    auto* desc = label(t("share_desc"), 12, 400, kavlo::rgba(kavlo::Token::muted), shareBox);
    desc->setWordWrap(true);
    // The invalid border colour asks flatCard() for no border.
    auto* box = flatCard(kavlo::color(kavlo::Token::surfaceSelected), QColor(), 14, QMargins(14, 10, 10, 10), shareBox);
    box->setObjectName(QStringLiteral("accountIdBox"));
    box->setOnTap([this] { copyAccountId(); });
    QWidget* idBox = box->child();
    auto* id = label(state_.userHandle(), 19, 800, kavlo::rgba(kavlo::Token::ink), idBox);
    id->setObjectName(QStringLiteral("accountId"));
    QFont f = id->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    id->setFont(f);
    // The handle reads left to right even when the screen is laid out for Arabic.
    id->setLayoutDirection(Qt::LeftToRight);
    auto* chip = flatCard(kavlo::color(kavlo::Token::accent), QColor(), 12, QMargins(10, 6, 12, 6), idBox);
    // The chip only looks like a button: clicks pass through it to the box, whose tap does the
    // copying.
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    Row{new kavlo::IconView(kavlo::Icon::copy, 16, kavlo::color(kavlo::Token::onAccent), chip->child()),
        label(t("copy"), 12.5, 700, kavlo::rgba(kavlo::Token::onAccent), chip->child())}
        .spacing(6)
        .attach(chip->child());
    Row{grow(Column{label(t("workspace_label"), 11.5, 600, kavlo::rgba(kavlo::Token::muted), idBox), id}.spacing(2)),
        aligned(chip, Qt::AlignVCenter)}
        .spacing(6)
        .attach(idBox);
    Column{Row{new kavlo::IconView(kavlo::Icon::link, 22, kavlo::color(kavlo::Token::accent), shareBox),
               grow(label(t("share_title"), 15, 800, ink, shareBox))}
               .spacing(6),
           desc, box}
        .spacing(8)
        .attach(shareBox);
    share_ = share;
    cards_->addWidget(share);
    cards_->addSpacing(6);

    // The previous empty state was given up for deletion above, so the pointer is cleared first
    // and set again only when there are no devices.
    empty_ = nullptr;
    if (devices_.empty()) {
        auto* empty = new KavloEmptyState(kavlo::icon(kavlo::Icon::devices), t("empty"), list_);
        empty->setObjectName(QStringLiteral("devicesEmpty"));
        empty_ = empty;
        cards_->addWidget(empty);
    } else {
        for (const Json& d : devices_) cards_->addWidget(deviceCard(d));
    }
    // Takes up the height left over, which keeps a short list at the top. It is removed with the
    // other items on the next rebuild, so stretches don't pile up.
    cards_->addStretch();
    body_->setCurrentIndex(1);
}

// The reference points into devices_, which a later load() replaces; whatever the card needs after
// this call must be copied.
QWidget* LinkedDevicesScreen::deviceCard(const Json& device) {
    const QString lang = state_.locale();
    const QString deviceId = json::text(device, "device_id");
    QString platform = json::text(device, "platform");
    // Set before label, icon and colour are chosen, so a device without a platform is shown as
    // Android in all three.
    if (platform.isEmpty()) platform = QStringLiteral("android");
    const QString storedName = json::text(device, "device_name");
    const QString name = storedName.isEmpty() ? t("unnamed") : storedName;
    // An empty id never counts as this device, even if the state's own id is empty too.
    const bool thisDevice = !deviceId.isEmpty() && deviceId == state_.deviceId();
    const bool dark = state_.darkMode();
    // A missing or empty time becomes nullopt, which formatDate() shows as "never".
    const std::optional<QString> lastSeen =
        json::hasText(device, "last_seen") ? std::optional<QString>(json::text(device, "last_seen")) : std::nullopt;

    QColor fill = QColor::fromRgba(dark ? kavlo::rgba(kavlo::Token::surfaceCard) : kavlo::rgba(kavlo::Token::onAccent));
    QColor border = kavlo::color(kavlo::Token::hairline);
    if (thisDevice) {
        fill = kavlo::color(kavlo::Token::surfaceSelected);
        border = kavlo::color(kavlo::Token::accent);
    }
    auto* card = flatCard(fill, border, 16, QMargins(14, 12, 10, 12), list_);
    card->setObjectName(QStringLiteral("deviceCard"));
    card->setProperty("deviceId", deviceId);
    QWidget* box = card->child();
    const QColor color = QColor::fromRgba(platformColor(platform));
    // Made without text because shortening the name needs the metrics of the label's own font. A
    // name wider than 260 px ends in an ellipsis, and the tooltip holds it in full.
    auto* nameLabel = label(QString(), 14.5, 800, dark ? kavlo::rgba(kavlo::Token::onAccent) : kavlo::rgba(kavlo::Token::ink), box);
    nameLabel->setObjectName(QStringLiteral("deviceName"));
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 260));
    nameLabel->setToolTip(name);
    // Stays null on other devices, as remove does for anyone but an owner; both are handed to the
    // rows below even then.
    KavloCard* badge = nullptr;
    if (thisDevice) {
        badge = flatCard(kavlo::color(kavlo::Token::accent), QColor(), 8, QMargins(8, 2, 8, 2), box);
        badge->setObjectName(QStringLiteral("thisDeviceBadge"));
        Row{label(t("this_device"), 11, 700, kavlo::rgba(kavlo::Token::onAccent), badge->child())}.attach(badge->child());
    }
    auto* platformText = label(platformLabel(lang, platform), 12, 500, kavlo::rgba(kavlo::Token::muted), box);
    platformText->setObjectName(QStringLiteral("devicePlatform"));
    auto* seen = label(t("last_seen") + QStringLiteral(": ") + formatDate(lang, lastSeen, context_.clock->now()), 12, 400,
                       kavlo::rgba(kavlo::Token::muted), box);
    seen->setObjectName(QStringLiteral("deviceLastSeen"));
    KavloIconButton* remove = nullptr;
    if (canUnlink()) {
        remove = new KavloIconButton(QIcon(), box);
        remove->setObjectName(QStringLiteral("deviceUnlink"));
        remove->setTooltip(t("remove"));
        // The id and the flag are captured by value, so a press doesn't depend on the JSON the
        // card was made from.
        remove->setOnPressed([this, deviceId, thisDevice] { confirmRemove(deviceId, thisDevice); });
        // The button gets an empty icon and the glyph is a child widget of its own, set 6 px in
        // from the left and top edges.
        auto* glyph = new kavlo::IconView(kavlo::Icon::linkOff, 20, kavlo::color(kavlo::Token::danger), remove);
        glyph->move(6, 6);
    }
    // The platform is captured by value because the badge paints long after this function has
    // returned.
    const auto platformIconPainter = [platform](QPainter& p, const QRectF& r, const QColor& c) {
        kavlo::paintIcon(p, r, kavlo::iconNamedOr(platformIcon(platform)), c);
    };
    Row{new KavloBadge(platformIconPainter, color, KavloBadge::Look{50, 12, 14, 0.12}, box),
        grow(Column{Row{nameLabel, badge, Stretch{}}.spacing(8),
                    Row{new kavlo::IconView(kavlo::iconNamedOr(platformIcon(platform)), 14, color, box), platformText, Stretch{}}.spacing(6),
                    Row{new kavlo::IconView(kavlo::Icon::clock, 14, kavlo::color(kavlo::Token::faint), box), seen,
                        Stretch{}}
                        .spacing(6)}
                 .spacing(3)),
        aligned(remove, Qt::AlignVCenter)}
        .spacing(12)
        .attach(box);
    return card;
}

// The id is taken by value since the coroutine outlives the press: a refresh may delete the card
// while the question is still open. Unlinking this device takes the same path as any other and
// differs only in the question asked.
QCoro::Task<> LinkedDevicesScreen::confirmRemove(QString deviceId, bool thisDevice) {
    if (!canUnlink()) co_return;
    const QString title = t("remove"), question = t(thisDevice ? "remove_self_confirm" : "remove_confirm");
    const QString yesLabel = t("remove_ok"), noLabel = t("remove_cancel");
    KavloConfirm unlink{title, question, yesLabel, noLabel};
    unlink.danger = true;
    auto asked = showKavloConfirm(this, std::move(unlink));
    const auto yes = co_await kavlo::guarded(this, std::move(asked));
    // A dialog that ends without an answer and a plain no both stop here, before the service is
    // called.
    if (!yes || !*yes) co_return;
    auto unlinked = context_.sync.unlinkDevice(deviceId);
    const bool ok = co_await kavlo::guarded(this, std::move(unlinked));
    // Success and failure share one call: the result picks the text, and its negation the red
    // fill. After a failure the list stays as it was, with no reload.
    showMessage(t(ok ? "removed" : "remove_error"), !ok, 4000);
    if (ok) co_await load();
}

// Copies the same handle that the share card shows, read from the state at the time of the tap.
void LinkedDevicesScreen::copyAccountId() {
    context_.platform.clipboard->setText(state_.userHandle());
    showMessage(t("copied"), false, 2000);
}
