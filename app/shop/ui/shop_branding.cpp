/*
 * Draws the shop's identity as cards and runs the sheet that edits it. The two card builders work
 * from plain values, while ShopBrandingSheet copies the shared map into four text fields and logo_
 * and treats those as its working state. A change to that state ends in redraw(), which rebuilds
 * the logo block and the preview from it; save() writes it back to the map, and cancel() merely
 * closes. showShopSettings puts the sheet on a modal layer, awaits its end and reports through a
 * shared flag whether save() ran. Logo paths go through drawableLogo before a picture is loaded
 * from them.
 */
#include "shop/ui/shop_branding.h"

#include "l10n/kavlo_localizations.h"
#include "platform/app_folders.h"
#include "platform/file_dialogs.h"
#include "screens/desktop/desktop_blocks.h"
#include "books/map_repository.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/picked_image_store.h"
#include "ui/kavlo_guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace kavlo;
using namespace kavlo::layout;

namespace kavlo::shop {

namespace {

QColor tok(Token t) { return kavlo::color(t); }

// The picture is scaled until it covers the square, so the longer side overshoots and the fixed
// label cuts it: 1600 x 800 at side 44 becomes 88 x 44, of which 44 px show. A file that cannot be
// decoded gives a null pixmap and leaves the square blank.
QLabel* logoImage(const QString& path, int side) {
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("shopLogo"));
    image->setFixedSize(side, side);
    image->setPixmap(QPixmap(path).scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return image;
}

// The bold flag switches size, weight and colour together, so a card has one strong line and muted
// ones below it. The name becomes the widget's object name.
QLabel* line(const QString& text, const char* name, bool bold = false) {
    // At the page's start edge whatever the text: a phone number alone in an Arabic page would
    // otherwise be laid out from the far side.
    auto* l = kavlo::label(text, kitFont(bold ? 14 : 12.5, bold ? 800 : 500), bold ? tok(Token::ink) : tok(Token::muted), nullptr,
                           {.align = kavlo::kStartAligned});
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Trimming here makes a value of blanks count as empty in shopHeader's checks, so it neither takes
// up a line nor keeps the card alive.
QString shown(const TextMap& info, const char* key) { return info.valueOr(QString::fromLatin1(key)).trimmed(); }

// An existing logo file inside the documents folder, else "".
QString drawableLogo(const QString& documentsDir, const QString& path) {
    return books::trustedPathIn(documentsDir, path.trimmed());
}

}  // namespace

// Callers must be ready for null. Emptiness is judged on the stored logo text, before the file is
// looked up, so a map holding nothing but a logo path still yields a card. invoiceHeaderPreview
// judges by the drawable file instead.
QWidget* shopHeader(const TextMap& info, const QString& documentsDir, ShopHeaderLook look, QWidget* parent) {
    const QString logo = shown(info, "logo");
    const QString name = shown(info, "name");
    const QString phone = shown(info, "phone");
    const QString address = shown(info, "address");
    const QString whatsapp = shown(info, "whatsapp");
    if (logo.isEmpty() && name.isEmpty() && phone.isEmpty() && address.isEmpty() && whatsapp.isEmpty()) return nullptr;
    auto* content = new QWidget;
    const QString drawable = drawableLogo(documentsDir, logo);
    // A null entry stands for a part that is left out, here and in the column of texts below;
    // without a drawable logo the texts have the row to themselves.
    QLabel* image = drawable.isEmpty() ? nullptr : logoImage(drawable, 44);
    Column texts{name.isEmpty() ? nullptr : line(name, "headerName", true),
                 address.isEmpty() ? nullptr : line(address, "headerAddress"),
                 phone.isEmpty() ? nullptr : line(phone, "headerPhone"),
                 whatsapp.isEmpty() ? nullptr : line(QStringLiteral("WhatsApp: ") + whatsapp, "headerWhatsapp")};
    Row{image, grow(texts.spacing(2))}.spacing(gap::md).attach(content);
    auto* card = new KavloCard(content, parent);
    // The look decides the object name and the two colours; content, inset and flatness are the
    // same for both.
    card->setObjectName(look == ShopHeaderLook::editor ? QStringLiteral("saleShopHeader") : QStringLiteral("invoicesShopHeader"));
    card->setFlat(true);
    card->setInset(QMargins(12, 10, 12, 10));
    if (look == ShopHeaderLook::list) {
        card->setColor(tok(Token::accentTint));
        card->setBorderColor(tok(Token::accentBorder));
    } else {
        card->setColor(tok(Token::card));
        card->setBorderColor(tok(Token::hairline));
    }
    return card;
}

// Unlike shopHeader this returns a card in every case, so redraw() can add it to its layout
// without a null check. The card is made without a parent and gets one from that layout.
QWidget* invoiceHeaderPreview(const QString& language, const QString& documentsDir, const QString& address,
                              const QString& logoPath, const QString& name, const QString& phone, const QString& whatsapp) {
    const QString drawable = drawableLogo(documentsDir, logoPath);
    auto* content = new QWidget;
    // A logo counts here when its file can be drawn. With four blank texts and a path whose file
    // is gone, the card shows the "no_logo_yet" line rather than an empty row.
    if (drawable.isEmpty() && name.trimmed().isEmpty() && phone.trimmed().isEmpty() && address.trimmed().isEmpty() &&
        whatsapp.trimmed().isEmpty()) {
        Row{line(KavloLocalizations::t(language, "no_logo_yet"), "previewEmpty")}.attach(content);
    } else {
        Column texts{name.trimmed().isEmpty() ? nullptr : line(name.trimmed(), "previewName", true),
                     address.trimmed().isEmpty() ? nullptr : line(address.trimmed(), "previewAddress"),
                     phone.trimmed().isEmpty() ? nullptr : line(phone.trimmed(), "previewPhone"),
                     whatsapp.trimmed().isEmpty() ? nullptr : line(whatsapp.trimmed(), "previewWhatsapp")};
        Row{drawable.isEmpty() ? static_cast<QWidget*>(nullptr) : logoImage(drawable, 56), grow(texts.spacing(2))}.spacing(gap::md).attach(content);
    }
    auto* card = new KavloCard(content);
    card->setObjectName(QStringLiteral("invoiceHeaderPreview"));
    card->setFlat(true);
    card->setInset(QMargins(12, 10, 12, 10));
    return card;
}

// Not a coroutine itself: it hands on the task of pickAndKeepImage, so the stored path, or the
// empty result, reaches the awaiting caller unchanged.
QCoro::Task<std::optional<QString>> pickAndSaveLogo(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock) {
    // The logo is stored and synced as an image blob and drawn at most 56 px: a photo as taken would
    // weigh on every device, so it is kept at most 800 x 800 at quality 85.
    return pickAndKeepImage(dialogs, folders, clock, kLogoMaxSide, kLogoQuality, QStringLiteral("shop_logo"));
}

// ---- The sheet --------------------------------------------------------------------------------------------

ShopBrandingSheet::ShopBrandingSheet(ShopBrandingInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("shopBrandingSheet"));
    const QString lang = in_.language;
    const TextMap empty;
    // Without a map the sheet opens with empty values. The reference may point at the local map
    // above, so it must not be kept in a callback that outlives the constructor.
    const TextMap& info = in_.info ? *in_.info : empty;
    // Kept as stored, blanks included; drawableLogo trims it at each drawing, and save() writes it
    // back as it stands here.
    logo_ = info.valueOr(QStringLiteral("logo"));
    // The starting text goes in through the QLineEdit constructor, before the signal is connected,
    // so filling one field does not call redraw() while the others are still unset. Later on
    // textChanged also fires for a setText from code, so the preview follows that too.
    auto field = [&](const char* key, const char* hint, const char* name) {
        auto* f = new QLineEdit(info.valueOr(QString::fromLatin1(key)));
        f->setObjectName(QString::fromLatin1(name));
        f->setPlaceholderText(KavloLocalizations::t(lang, hint));
        connect(f, &QLineEdit::textChanged, this, [this] { redraw(); });
        return f;
    };
    name_ = field("name", "shop_name", "brandingName");
    phone_ = field("phone", "shop_phone", "brandingPhone");
    address_ = field("address", "shop_address", "brandingAddress");
    whatsapp_ = field("whatsapp", "shop_whatsapp", "brandingWhatsapp");
    // A hint for on-screen keyboards, not a check: letters that are pasted or typed on a hardware
    // keyboard are still accepted and saved.
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    whatsapp_->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    auto* back = new KavloButton(KavloLocalizations::t(lang, "back"), [this] { cancel(); });
    back->setObjectName(QStringLiteral("shop-identity-back"));
    back->setVariant(KavloButtonVariant::soft);
    auto* title = kavlo::label(KavloLocalizations::t(lang, "shop_branding"), kitFont(17, 800), tok(Token::ink));
    auto* hint = kavlo::label(KavloLocalizations::t(lang, "shop_branding_hint"), kitFont(12.5, 500), tok(Token::muted));
    hint->setWordWrap(true);

    // The two areas are fixed slots in the page whose single child redraw() exchanges. The text
    // fields lie outside them, so they keep focus and cursor while the preview changes under the
    // typing.
    auto* logoArea = new QWidget;
    logoHolder_ = new QVBoxLayout(logoArea);
    logoHolder_->setContentsMargins(0, 0, 0, 0);
    auto* previewArea = new QWidget;
    previewHolder_ = new QVBoxLayout(previewArea);
    previewHolder_->setContentsMargins(0, 0, 0, 0);

    auto section = [&](const QString& text) { return kavlo::label(text, kitFont(13, 800), tok(Token::accentText)); };
    // Both stay null without an openPaymentNumbers callback and then go into the body's column as
    // left-out entries.
    QWidget* payNumbers = nullptr;
    QLabel* payNumbersSub = nullptr;
    if (in_.openPaymentNumbers) {
        auto* button = new KavloButton(KavloLocalizations::t(lang, "pay_numbers_title"), [this] {
            if (in_.openPaymentNumbers) in_.openPaymentNumbers(this);
        });
        button->setObjectName(QStringLiteral("brandingPaymentNumbers"));
        button->setIcon(kavlo::Icon::wallet);
        button->setVariant(KavloButtonVariant::soft);
        payNumbers = button;
        payNumbersSub = kavlo::label(KavloLocalizations::t(lang, "pay_numbers_sub"), kitFont(12, 500), tok(Token::muted));
        // Wrapped: an unwrapped line would widen the page past the sheet and clip every field.
        payNumbersSub->setWordWrap(true);
    }
    auto* cancelButton = new KavloButton(KavloLocalizations::t(lang, "cancel"), [this] { cancel(); });
    cancelButton->setObjectName(QStringLiteral("brandingCancel"));
    cancelButton->setVariant(KavloButtonVariant::soft);
    auto* saveButton = new KavloButton(KavloLocalizations::t(lang, "save"), [this] { save(); });
    saveButton->setObjectName(QStringLiteral("brandingSave"));
    saveButton->setIcon(kavlo::Icon::check);

    // The top bar and the two buttons stay in place; what is between them scrolls when the window
    // is lower than the sheet (the logo circle is never squeezed under its caption).
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("brandingBody"));
    Column{hint,
           logoArea,
           section(KavloLocalizations::t(lang, "shop_name")),
           name_,
           section(KavloLocalizations::t(lang, "shop_phone") + QStringLiteral(" / ") + KavloLocalizations::t(lang, "shop_address")),
           phone_,
           address_,
           whatsapp_,
           payNumbers,
           payNumbersSub,
           section(KavloLocalizations::t(lang, "invoice_preview")),
           previewArea}
        .spacing(gap::sm)
        .attach(body);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("brandingScroll"));
    // The body takes the viewport's width, but not less than its own minimum. With the horizontal
    // bar switched off, whatever is wider than that is cut off, so a long text added to the body
    // needs word wrap.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    // The body already has its layout at this point, as QScrollArea requires; from here on the
    // scroll area owns it.
    scroll_->setWidget(body);
    Column{Row{back, grow(title)}, grow(scroll_), Row{grow(cancelButton), grow(saveButton)}.spacing(gap::sm)}
        .spacing(gap::sm)
        .margins(gap::lg)
        .attach(this);
    redraw();
}

// Built anew from logo_ at each redraw(). Whether the file can be drawn decides three things
// together: picture or shop icon, the caption, and whether there is a remove button. A path whose
// file is gone therefore looks like no logo.
QWidget* ShopBrandingSheet::logoBlock() {
    const QString lang = in_.language;
    const QString drawable = drawableLogo(in_.documentsDir, logo_);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("brandingLogo"));
    QWidget* circle = nullptr;
    if (drawable.isEmpty()) {
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("brandingShopIcon"));
        icon->setPixmap(kavlo::icon(kavlo::Icon::storefront, tok(Token::accent)).pixmap(56, 56));
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(110, 110);
        circle = icon;
    } else {
        circle = logoImage(drawable, 110);
    }
    auto* tap = new KavloCard(circle);
    tap->setObjectName(QStringLiteral("brandingLogoTap"));
    // Half of 110, which turns the square card into a circle.
    tap->setRadius(55);
    tap->setFlat(true);
    // A circle of 110 whatever room the column gives it.
    tap->setInset(0);
    tap->setFixedSize(110, 110);
    // The camera mark at the circle's lower end corner tells that a tap changes the picture.
    auto* camera = new KavloBadge(kavlo::Icon::photoCamera, tok(Token::accent), KavloBadge::Look{30, 7, 15, 0.18}, tap);
    camera->setObjectName(QStringLiteral("brandingCameraBadge"));
    // Lets a press on the mark fall through to the card beneath it; otherwise this corner of the
    // circle would not react to a tap.
    camera->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge is placed by hand, and child coordinates are not mirrored for right-to-left pages.
    // With a badge of 30 and a margin of 2 in a circle of 110, the offset is 110 - 30 - 2 = 78: at
    // (78, 78) normally and at (2, 78) in Arabic, where the end side is the left.
    camera->move(lang == QLatin1String("ar") ? 2 : 110 - 30 - 2, 110 - 30 - 2);
    // Without a picker the card gets no tap handler. The returned task is dropped here, which
    // QCoro permits: the coroutine starts at once and runs on without its handle.
    if (in_.pickLogo) tap->setOnTap([this] { pickNew(); });
    auto* caption = kavlo::label(KavloLocalizations::t(lang, drawable.isEmpty() ? "no_logo_yet" : "tap_to_change"), kitFont(12, 500),
                                 tok(Token::muted), nullptr, {.align = Qt::AlignCenter});
    caption->setObjectName(QStringLiteral("brandingLogoCaption"));
    KavloButton* remove = nullptr;
    if (!drawable.isEmpty()) {
        remove = new KavloButton(KavloLocalizations::t(lang, "remove_logo"), [this] { removeLogo(); });
        remove->setObjectName(QStringLiteral("brandingRemoveLogo"));
        remove->setTone(KavloTone::danger);
        remove->setVariant(KavloButtonVariant::soft);
    }
    Column{aligned(tap, Qt::AlignHCenter), caption, aligned(remove, Qt::AlignHCenter)}
        .spacing(gap::sm)
        .attach(box);
    return box;
}

// This often runs inside a click on a widget it replaces, such as the remove button in the logo
// block. The old box is therefore released with deleteLater(), since deleting it at once would
// pull the button away under its own handler. It is hidden first so that old and new do not show
// together until the event loop gets to it.
void ShopBrandingSheet::redraw() {
    auto replace = [](QVBoxLayout* holder, QWidget*& current, QWidget* next) {
        if (current) {
            holder->removeWidget(current);
            current->hide();
            current->deleteLater();
        }
        // current refers to the member itself, so logoBox_ and preview_ move on to the new widget
        // here.
        current = next;
        holder->addWidget(next);
    };
    replace(logoHolder_, logoBox_, logoBlock());
    // A pointer obtained from preview() goes stale with the next keystroke; ask for it again after
    // an edit.
    replace(previewHolder_, preview_,
            invoiceHeaderPreview(in_.language, in_.documentsDir, address_->text(), logo_, name_->text(), phone_->text(),
                                 whatsapp_->text()));
}

// An empty result leaves the logo as it was. A path changes the working copy alone, so cancel()
// still drops the choice. The members are used again after the wait, which is why the wait goes
// through kavlo::guarded with this sheet.
QCoro::Task<> ShopBrandingSheet::pickNew() {
    if (!in_.pickLogo) co_return;
    auto picking = in_.pickLogo();
    const std::optional<QString> path = co_await kavlo::guarded(this, std::move(picking));
    if (!path) co_return;
    logo_ = *path;
    redraw();
}

// Clears the working path; the picture file is not touched, and the map keeps the old path until
// save().
void ShopBrandingSheet::removeLogo() {
    logo_.clear();
    redraw();
}

// A scroll area's own hint is capped, whatever its content needs, so its share is replaced by the
// body's. With a layout hint of 500 that counts 300 for the scroll area and a body of 700, the
// result is 500 + 700 - 300 = 900. The null check covers a call made before the constructor has
// reached scroll_.
QSize ShopBrandingSheet::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (scroll_ && scroll_->widget()) hint.rheight() += scroll_->widget()->sizeHint().height() - scroll_->sizeHint().height();
    return hint;
}

// The map is filled before onShopChanged runs, so the callback finds the new values in it. Texts
// are stored untrimmed, and a cleared field is stored as an empty text. Closing comes last; do not
// use members after it, as the sheet may be on its way out.
void ShopBrandingSheet::save() {
    if (in_.info) {
        in_.info->set(QStringLiteral("name"), name_->text());
        in_.info->set(QStringLiteral("phone"), phone_->text());
        in_.info->set(QStringLiteral("address"), address_->text());
        in_.info->set(QStringLiteral("whatsapp"), whatsapp_->text());
        in_.info->set(QStringLiteral("logo"), logo_);
    }
    if (in_.onShopChanged) in_.onShopChanged();
    cancel();  // closes the sheet the same way
}

// There is nothing to roll back, because edits live in the fields and in logo_ until save(). A
// close callback, when given, takes the place of closing the modal layer.
void ShopBrandingSheet::cancel() {
    if (in_.close)
        in_.close();
    else
        closeKavloModal(this);
}

QCoro::Task<bool> showShopSettings(QWidget* context, ShopBrandingInputs inputs) {
    // Shared between this coroutine and the callback, which is copied along with the inputs into
    // the sheet; a plain local captured by value would not carry the result back.
    auto saved = std::make_shared<bool>(false);
    auto onSaved = inputs.onShopChanged;
    // The caller's callback is taken out first and wrapped. The flag is set before it runs, so the
    // sheet counts as saved whatever that callback does.
    inputs.onShopChanged = [onSaved, saved] {
        *saved = true;
        if (onSaved) onSaved();
    };
    // On the sheet frame (its card, its close mark, its place by the window's width), not as a bare
    // page: the fields would otherwise sit straight on the dimmed editor.
    std::function<QWidget*(QWidget*)> build = [inputs](QWidget*) -> QWidget* { return new ShopBrandingSheet(inputs); };
    co_await kavlo::guarded(context, showAdaptiveSheetValue(context, build));
    // Tells that save() ran, not that a value differs from before.
    co_return *saved;
}

}  // namespace kavlo::shop
