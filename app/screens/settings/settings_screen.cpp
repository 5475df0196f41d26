#include "screens/settings/settings_screen.h"

#include "account/profile_picture.h"

#include "app_context.h"
#include "sync/device_services.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "platform/file_dialogs.h"
#include "screens/desktop/desktop_layout.h"
#include "screens/placeholder_screen.h"
#include "ui/kavlo_icons.h"
#include "screens/settings/settings_texts.h"
#include "screens/settings/settings_tiles.h"
#include "security/inventory_password.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/compact_options.h"
#include "widgets/picked_image_store.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_scroll.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace settings;
using kavlo::guarded;

namespace {


// A label that reports clicks (the account handle).
class TapLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onTap) onTap();
    }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kavlo::color(kavlo::Token::divider));
    }
};

}  // namespace

// ---- Section titles ---------------------------------------------------------------------------

namespace settings {

QString sectionTitle(Section section, const QString& lang) {
    switch (section) {
    case Section::general: return KavloLocalizations::t(lang, "settings_section_general");
    case Section::security:
        return KavloLocalizations::t(lang, "settings_section_security");
    case Section::store:
        return KavloLocalizations::t(lang, "settings_section_store");
    case Section::team:
        return KavloLocalizations::t(lang, "settings_section_team");
    case Section::about:
        return KavloLocalizations::t(lang, "settings_section_about");
    }
    return {};
}

QString sectionSubtitle(Section section, const QString& lang) {
    switch (section) {
    case Section::general:
        return KavloLocalizations::t(lang, "settings_section_general_sub");
    case Section::security:
        return KavloLocalizations::t(lang, "settings_section_security_sub");
    case Section::store:
        return KavloLocalizations::t(lang, "settings_section_store_sub");
    case Section::team:
        return KavloLocalizations::t(lang, "settings_section_team_sub");
    case Section::about:
        return KavloLocalizations::t(lang, "settings_section_about_sub");
    }
    return {};
}

namespace {
QString sectionIcon(Section section) {
    switch (section) {
    case Section::general: return QStringLiteral("tune");
    case Section::security: return QStringLiteral("shield");
    case Section::store: return QStringLiteral("storefront");
    case Section::team: return QStringLiteral("groups");
    case Section::about: return QStringLiteral("info");
    }
    return {};
}
}  // namespace

// ---- Section dialog ---------------------------------------------------------------------------

SectionDialog::SectionDialog(SettingsScreen& screen, Section section, QWidget* parent)
    : QWidget(parent), screen_(screen), section_(section) {
    setObjectName(QStringLiteral("settingsSection_") + sectionName(section));
    setMaximumWidth(380);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 12, 10, 10);
    title_ = label(QString(), 16, 800, kavlo::rgba(kavlo::Token::ink), this);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(title_, 1);
    auto* close = new KavloIconButton(kavlo::Icon::close, this);
    close->setObjectName(QStringLiteral("sectionClose"));
    close->setOnPressed([this] { closeKavloModal(this); });
    header->addWidget(close);
    outer->addLayout(header);
    outer->addWidget(new Divider(this));
    auto* scroll = kavlo::scrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette fill = scroll->palette();
    fill.setColor(QPalette::Window, kavlo::color(kavlo::Token::page));
    scroll->setPalette(fill);
    scroll->viewport()->setPalette(fill);
    // The dialog paints the page colour in its rounded shape; square fills here would stick out of
    // its bottom corners.
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget(scroll);
    holder->setPalette(fill);
    holder->setAutoFillBackground(false);
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(14, 12, 14, 4);
    column_->setSpacing(8);
    column_->addStretch();
    scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // setWidget turns it on
    outer->addWidget(scroll, 1);
    connect(&screen_.state(), &AppState::changed, this, [this] { rebuild(); });
    rebuild();
}

QString SectionDialog::titleText() const { return title_->text(); }

QWidget* SectionDialog::item(Item which) const {
    if (!content_) return nullptr;
    return content_->findChild<QWidget*>(itemName(which), Qt::FindDirectChildrenOnly);
}

QStringList SectionDialog::itemNames() const {
    QStringList out;
    if (!content_) return out;
    for (QObject* child : content_->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->objectName().isEmpty()) out << w->objectName();
    }
    return out;
}

void SectionDialog::rebuild() {
    const QString lang = screen_.language();
    setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    title_->setText(sectionTitle(section_, lang));
    // The old items may be the sender of the change: they go after the current event.
    if (content_) {
        column_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    for (QWidget* w : screen_.buildItems(section_)) {
        w->setParent(content_);
        col->addWidget(w);
    }
    column_->insertWidget(0, content_);
    updateGeometry();
    if (KavloModalHost* host = KavloModalHost::of(this)) setGeometry(host->contentGeometry());
}

QSize SectionDialog::sizeHint() const {
    // Wrapped texts need the width to tell their height: the column is 380 less its margins.
    int h = 110;
    if (content_ && content_->layout()) h += content_->layout()->totalHeightForWidth(380 - 28);
    if (const QWidget* w = window()) h = std::min(h, static_cast<int>(w->height() * 0.72));
    return {380, h};
}

void SectionDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kavlo::color(kavlo::Token::page));
    p.drawRoundedRect(QRectF(rect()), 22, 22);
}

}  // namespace settings

// ---- Screen -----------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(AppContext& context, LocalAuth& localAuth, std::optional<QString> section,
                               SettingsHooks hooks, QWidget* parent)
    : QWidget(parent), context_(context), localAuth_(localAuth), section_(std::move(section)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 12, 0);
    title_ = label(QString(), 18, 800, kavlo::rgba(kavlo::Token::ink), bar);
    title_->setObjectName(QStringLiteral("settingsTitle"));
    barRow->addWidget(title_, 1);
    auto* close = new KavloIconButton(kavlo::Icon::close, bar);
    close->setObjectName(QStringLiteral("settingsClose"));
    close->setOnPressed([this] { closeKavloModal(this); });
    barRow->addWidget(close);
    outer->addWidget(bar);

    auto* scroll = kavlo::scrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget(scroll);
    body_->setAutoFillBackground(false);
    list_ = new QVBoxLayout(body_);
    list_->setContentsMargins(16, 4, 16, 16);
    list_->setSpacing(8);
    scroll->setWidget(body_);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    connect(&state(), &AppState::changed, this, [this] { rebuild(); });
    rebuild();

    // The inventory flag and the deletion state arrive later.
    [](SettingsScreen* self) -> QCoro::Task<> {
        auto asked = self->context_.inventoryPassword->isEnabled();
        const bool on = co_await guarded(self, std::move(asked));
        self->invPwdEnabled_ = on;
        self->rebuildDialog();
    }(this);
    loadDeletionStatus();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kavlo::color(kavlo::Token::page));
}

QCoro::Task<> SettingsScreen::open(QWidget* from, AppContext& context, LocalAuth& localAuth,
                                   std::optional<QString> section, SettingsHooks hooks) {
    auto* screen = new SettingsScreen(context, localAuth, std::move(section), std::move(hooks));
    co_await showKavloSidePanelValue(from, screen);
}

AppState& SettingsScreen::state() const { return *context_.appState; }
QString SettingsScreen::language() const { return state().locale(); }
QString SettingsScreen::t(const char* key) const { return KavloLocalizations::t(language(), key); }

settings::Access SettingsScreen::access() const { return Access::of(state(), section_, invPwdEnabled_); }

void SettingsScreen::showMessage(const QString& text, bool failure, int durationMs) {
    KavloSnack snack;
    snack.text = text;
    snack.fill = QColor::fromRgba(failure ? kavlo::rgba(kavlo::Token::danger) : kavlo::rgba(kavlo::Token::success));
    snack.durationMs = durationMs;
    showAppSnack(this, snack);
    emit messageShown(text, failure);
}

QWidget* SettingsScreen::sectionTile(Section section) const {
    return body_->findChild<QWidget*>(QStringLiteral("sectionTile_") + sectionName(section));
}

QString SettingsScreen::handleText() const { return handle_ ? handle_->text() : QString(); }
QString SettingsScreen::emailText() const { return email_ ? email_->text() : QString(); }

void SettingsScreen::rebuild() {
    const QString lang = language();
    setLayoutDirection(state().isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    title_->setText(stext(lang, QStringLiteral("title")));

    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    handle_ = nullptr;
    email_ = nullptr;

    // Header card: the content below is laid out on `header`, which the card holds.
    auto* header = new QWidget;
    auto* headerCard = new KavloCard(header, body_);
    headerCard->setObjectName(QStringLiteral("settingsHeader"));
    headerCard->setColor(kavlo::color(kavlo::Token::accentWash));
    headerCard->setBorderColor(Qt::transparent);
    headerCard->setFlat(true);
    headerCard->setRadius(20);
    headerCard->setInset(0);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    avatar_ = new AvatarView(header);
    avatar_->setObjectName(QStringLiteral("settingsAvatar"));
    avatar_->setPath(state().avatarPath());
    avatar_->onTap = [this] { showPhotoSheet(); };
    row->addWidget(avatar_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(t("your_id"), 12, 500, kavlo::rgba(kavlo::Token::muted), header));
    auto* handleRow = new QHBoxLayout;
    handleRow->setSpacing(6);
    auto* handle = new TapLabel(state().userHandle(), header);
    handle->setFont(kavlo::kitFont(20, 800));
    QPalette hp = handle->palette();
    hp.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::accentText));
    handle->setPalette(hp);
    handle->setCursor(Qt::PointingHandCursor);
    handle->setObjectName(QStringLiteral("settingsHandle"));
    // The handle reads left to right in every language.
    handle->setLayoutDirection(Qt::LeftToRight);
    handle->onTap = [this] { copyHandle(); };
    handle_ = handle;
    handleRow->addWidget(handle);
    handleRow->addWidget(new kavlo::IconView(kavlo::Icon::copy, 16, kavlo::color(kavlo::Token::accent), header));
    handleRow->addStretch();
    texts->addLayout(handleRow);
    texts->addWidget(label(t("tap_to_copy"), 11, 400, kavlo::rgba(kavlo::Token::faint), header));
    if (!state().userEmail().isEmpty()) {
        auto* mailRow = new QHBoxLayout;
        mailRow->setSpacing(6);
        mailRow->addWidget(new kavlo::IconView(kavlo::Icon::email, 16, kavlo::color(kavlo::Token::muted), header));
        email_ = label(QString(), 12.5, 500, kavlo::rgba(kavlo::Token::ink), header);
        email_->setObjectName(QStringLiteral("settingsEmail"));
        email_->setMinimumWidth(40);
        email_->setText(email_->fontMetrics().elidedText(state().userEmail(), Qt::ElideRight, 230));
        email_->setToolTip(state().userEmail());
        mailRow->addWidget(email_);
        mailRow->addStretch();
        texts->addLayout(mailRow);
    }
    texts->addSpacing(4);
    texts->addWidget(new Divider(header));
    row->addLayout(texts, 1);
    list_->addWidget(headerCard);
    list_->addSpacing(8);

    // Section tiles.
    for (Section section : visibleSections(access())) {
        SettingsTile::Spec spec;
        spec.icon = sectionIcon(section);
        spec.title = sectionTitle(section, lang);
        spec.subtitle = sectionSubtitle(section, lang);
        spec.onTap = [this, section] { openSection(section); };
        auto* tile = new SettingsTile(spec, body_);
        tile->setObjectName(QStringLiteral("sectionTile_") + sectionName(section));
        list_->addWidget(tile);
    }
    list_->addStretch();
}

void SettingsScreen::rebuildDialog() {
    if (dialog_) dialog_->rebuild();
}

QCoro::Task<> SettingsScreen::openSection(Section section) {
    QWidget* over = KavloModalHost::targetFor(this, false);
    if (!over) co_return;
    auto* host = new KavloModalHost(this, KavloModalHost::Kind::alert);
    auto* dialog = new SectionDialog(*this, section);
    dialog_ = dialog;
    host->setContent(dialog);
    co_await runKavloModal(host);
}

QList<QWidget*> SettingsScreen::buildItems(Section section) {
    switch (section) {
    case Section::general: return generalItems();
    case Section::security: return securityItems();
    case Section::store: return storeItems();
    case Section::team: return adminItems();
    case Section::about: return aboutItems();
    }
    return {};
}

void SettingsScreen::copyHandle() {
    context_.platform.clipboard->setText(state().userHandle());
    showMessage(t("id_copied"), false, 2000);
}

// ---- General ----------------------------------------------------------------------------------

QList<QWidget*> SettingsScreen::generalItems() {
    const QString lang = language();
    QList<QWidget*> out;
    {
        SettingsTile::Spec spec;
        spec.icon = QStringLiteral("language");
        spec.title = stext(lang, QStringLiteral("language"));
        // The language by its own name ("Français"), as the language choice lists it.
        const QString shown = KavloLocalizations::languageOr(lang, QStringLiteral("ar"));
        spec.subtitle = KavloLocalizations::t(lang, QStringLiteral("language_name_") + shown);
        spec.onTapAnchored = [this](QWidget* tile) { pickLanguage(tile); };
        auto* tile = new SettingsTile(spec);
        tile->setObjectName(itemName(Item::language));
        out << tile;
    }
    {
        SettingsTile::Spec spec;
        spec.icon = QStringLiteral("currency_exchange");
        spec.title = stext(lang, QStringLiteral("currency"));
        spec.subtitle = state().currency();
        spec.onTapAnchored = [this](QWidget* tile) { pickCurrency(tile); };
        auto* tile = new SettingsTile(spec);
        tile->setObjectName(itemName(Item::currency));
        out << tile;
    }
    {
        auto* row = new SwitchRow(QStringLiteral("dark_mode"), stext(lang, QStringLiteral("darkMode")), QString(),
                                  state().darkMode(), [this](bool on) { state().setDarkMode(on); });
        row->setObjectName(itemName(Item::darkMode));
        out << row;
    }
    return out;
}

QCoro::Task<> SettingsScreen::pickLanguage(QWidget* anchor) {
    QVector<CompactOption<QString>> options = {
        {QStringLiteral("ar"), KavloLocalizations::t(language(), "language_name_ar"), {}, {}, QStringLiteral("🇸🇦"), {}},
        {QStringLiteral("en"), KavloLocalizations::t(language(), "language_name_en"), {}, {}, QStringLiteral("🇬🇧"), {}},
        {QStringLiteral("fr"), KavloLocalizations::t(language(), "language_name_fr"), {}, {}, QStringLiteral("🇫🇷"), {}},
    };
    // Arguments are named: GCC 12 destroys temporaries handed to a coroutine inside co_await twice.
    QWidget* at = anchor ? anchor : this;
    const std::optional<QString> current = language();
    const CompactOptionsArgs args;
    auto asked = showCompactOptions<QString>(at, options, current, args);
    const auto chosen = co_await guarded(this, std::move(asked));
    if (!chosen || *chosen == language()) co_return;
    state().setLanguage(*chosen);
}

QCoro::Task<> SettingsScreen::pickCurrency(QWidget* anchor) {
    const QString lang = language();
    QVector<CompactOption<QString>> options;
    for (const Currency& c : currencies()) options.push_back({c.code, c.name(lang), c.code, {}, c.flag, {}});
    CompactOptionsArgs args;
    args.title = stext(lang, QStringLiteral("currency"));
    args.searchable = true;
    args.useDialog = true;
    args.searchLabel = t("search");
    args.emptyLabel = t("no_results");
    QWidget* at = anchor ? anchor : this;
    const std::optional<QString> current = state().currency();
    auto asked = showCompactOptions<QString>(at, options, current, args);
    const auto chosen = co_await guarded(this, std::move(asked));
    if (!chosen || *chosen == state().currency()) co_return;
    state().setCurrency(*chosen);
}

// ---- Profile photo ----------------------------------------------------------------------------

QCoro::Task<> SettingsScreen::showPhotoSheet() {
    QVector<CompactOption<QString>> options;
    options.push_back({QStringLiteral("gallery"), t("pick_from_gallery"), {}, {}, {}, {}});
    if (hooks_.takePhoto) options.push_back({QStringLiteral("camera"), t("take_photo"), {}, {}, {}, {}});
    if (!state().avatarPath().isEmpty())
        options.push_back({QStringLiteral("remove"), t("remove_photo"), {}, {}, {}, kavlo::color(kavlo::Token::danger)});
    QWidget* anchor = (avatar_ && avatar_->isVisible()) ? static_cast<QWidget*>(avatar_) : this;
    const std::optional<QString> none;
    const CompactOptionsArgs args;
    auto asked = showCompactOptions<QString>(anchor, options, none, args);
    const auto chosen = co_await guarded(this, std::move(asked));
    if (!chosen) co_return;
    if (*chosen == QLatin1String("remove")) {
        profile_picture::setAvatarPath(*context_.books, state(), QString());  // reaches the other devices too
        co_return;
    }
    co_await pickPhoto(*chosen);
}

QCoro::Task<> SettingsScreen::pickPhoto(QString source) {
    AppContext& ctx = context_;
    const QString previous = state().avatarPath();
    std::optional<QString> picked;
    try {
        if (source == QLatin1String("camera")) {
            if (hooks_.takePhoto) {
                auto taken = hooks_.takePhoto();
                picked = co_await guarded(this, std::move(taken));
            }
        } else {
            FileDialogOptions options;
            options.title = t("pick_from_gallery");
            options.filters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
            auto opened = ctx.platform.fileDialogs->openFile(options);
            picked = co_await guarded(this, std::move(opened));
        }
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "picking a profile photo failed:" << e.what();
        co_return;  // a broken picker leaves the photo as it is (a gone screen passes through)
    }
    if (!picked || picked->isEmpty()) co_return;

    // At most 800 px wide at JPEG quality 85, as the picture is also synced as a blob.
    QImageReader reader(*picked);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) co_return;
    if (image.width() > 800) image = image.scaledToWidth(800, Qt::SmoothTransformation);
    const QString temp = ctx.platform.folders->temp();
    QDir().mkpath(temp);
    const QString scaled = temp + QStringLiteral("/profile_pick_") + QString::number(ctx.clock->now().msecs()) +
                           QStringLiteral(".jpg");
    if (!image.save(scaled, "JPG", 85)) co_return;
    const QString stored = persistPickedImage(*ctx.platform.folders, *ctx.clock, scaled, QStringLiteral("profile_avatar"),
                                              previous.isEmpty() ? std::nullopt : std::optional<QString>(previous));
    if (stored != scaled) QFile::remove(scaled);
    profile_picture::setAvatarPath(*context_.books, state(), stored);
}

// ---- Pages ------------------------------------------------------------------------------------

// A page that is still to come says so under its title, on the page's own opaque ground.
QWidget* SettingsScreen::placeholderFor(const QString& title) {
    auto* page = new PlaceholderScreen(title, KavloLocalizations::t(language(), "coming_soon"));
    page->setAutoFillBackground(true);
    return page;
}

QCoro::Task<> SettingsScreen::openPopupAsync(QWidget* page) {
    co_await DesktopLayout::showModulePopup(this, page);
}

void SettingsScreen::openPopup(QWidget* page) { openPopupAsync(page); }
