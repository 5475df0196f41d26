/*
 * Shows an institution's profile as one scrolling form and writes it back to the books when a save
 * button is pressed. The constructor loads the stored profile into form_ and builds the widgets
 * from it, so form_ is the working copy. Image changes go into form_ at once through setImagePath,
 * while typed texts and the tax switch stay in their widgets until save() calls readFields. save()
 * then stores form_, refreshes the serial line and tells the saved callback. Nothing reaches the
 * stored profile before that, so closing the editor drops unsaved edits.
 */
#include "institution/ui/org_profile_editor.h"

#include "books/books.h"
#include "documents/ui/payment_numbers_editor.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "widgets/picked_image_store.h"

#include <QFileInfo>
#include <QLabel>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QValidator>

namespace kavlo::institution {

namespace {

// The text fields in the order shown, with their label keys and icons.
struct FieldSpec {
    // Both the key into form_.texts and the tail of the field's object name: "city" is found as
    // orgField_city.
    const char* key;
    const char* label;
    kavlo::Icon icon;
};
// This order is the order on screen; fields_ can't supply it, since a std::map sorts by key. A row
// added here is built, filled and registered by the constructor's loop and read back by readFields
// with no further code in this class.
const FieldSpec kFields[] = {
    {"name", "org_f_name", kavlo::Icon::businessCenter},
    {"city", "org_f_city", kavlo::Icon::apartment},
    {"branch", "org_f_branch", kavlo::Icon::storefront},
    {"nif", "org_f_nif", kavlo::Icon::badge},
    {"rc", "org_f_rc", kavlo::Icon::badge},
    {"email", "org_f_email", kavlo::Icon::email},
    {"phone", "org_f_phone", kavlo::Icon::phone},
    {"whatsapp", "org_f_whatsapp", kavlo::Icon::whatsapp},
    {"iban", "org_f_iban", kavlo::Icon::accountBalance},
    {"legalRep", "org_f_legal_rep", kavlo::Icon::verifiedUser},
    {"paymentTerms", "org_f_payment_terms", kavlo::Icon::editNote},
    {"serialPrefix", "org_f_serial_prefix", kavlo::Icon::editNote},
};

// Any member other than the stamp and the signature gets the logo's icon, the same fallback that
// imagePath and setImagePath use.
kavlo::Icon imageIcon(const QString& member) {
    if (member == QLatin1String("stamp")) return kavlo::Icon::verifiedUser;
    if (member == QLatin1String("signature")) return kavlo::Icon::editNote;
    return kavlo::Icon::businessCenter;
}

// A rate as typed: digits and one decimal mark ("." or ","), no sign.
class RateValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Checks the whole text at each edit. "19", "7,5" and "7.5" pass; "1,234.5" has two marks and
    // "-5" a sign, so both are Invalid and the line edit refuses the keystroke. An empty field
    // passes too, which lets the user clear the rate. The text is kept as typed; nothing here
    // turns it into a number.
    State validate(QString& input, int&) const override {
        int marks = 0;
        for (const QChar c : input) {
            if (c == u'.' || c == u',') ++marks;
            else if (!c.isDigit()) return Invalid;
        }
        return marks <= 1 ? Acceptable : Invalid;
    }
};

// The line under the image tiles.
class Divider final : public QWidget {
public:
    Divider() { setFixedHeight(1); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kavlo::color(kavlo::Token::divider));
    }
};

// Tells a click on the watched widget (the image tiles' squares).
class ClickFilter final : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> clicked) : QObject(parent), clicked_(std::move(clicked)) {}
    // Acts on the release of any mouse button and returns true, so the label itself doesn't see
    // that event. Everything else goes on to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            clicked_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> clicked_;
};

}  // namespace

OrgProfileEditor::OrgProfileEditor(OrgProfileEditorInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("orgProfileEditor"));
    const QString& lang = inputs_.language;
    try {
        // form_ must be filled before any widget is made: the image tiles, the text fields, the
        // tax switch and the serial line all take their first value from it.
        form_ = OrgProfileForm::of(loadOrgInfo(*inputs_.books));
    } catch (const std::exception&) {
        form_ = OrgProfileForm{};  // an unreadable profile opens empty; the store keeps its text aside
    }

    using namespace kavlo::layout;
    auto* content = new QWidget;
    auto* title = kavlo::label(KavloLocalizations::t(lang, "org_header_title"), kitFont(18, 800), kavlo::color(Token::ink));
    auto* topSave = new KavloButton(KavloLocalizations::t(lang, "save"), [this] { save(); });
    topSave->setObjectName(QStringLiteral("orgSaveTop"));
    std::vector<Item> items{Row{title, Stretch{}, topSave},
                            Space{gap::md},
                            imageTile(QStringLiteral("logo"), "org_logo"),
                            imageTile(QStringLiteral("stamp"), "org_stamp"),
                            imageTile(QStringLiteral("signature"), "org_signature"),
                            new Divider};
    for (const FieldSpec& spec : kFields) {
        const QString key = QString::fromLatin1(spec.key);
        auto* field = new KavloField(kavloInputDecoration(KavloLocalizations::t(lang, spec.label), kavlo::icon(spec.icon)));
        field->setObjectName(QStringLiteral("orgField_") + key);
        field->setText(form_.texts[key]);
        fields_[key] = field;
        items.emplace_back(field);
    }
    // The tax tile: a switch, the default rate while it is on, and the payment numbers printed on
    // the institution's documents.
    tax_ = new KavloSegmented({{{}, KavloLocalizations::t(lang, "org_tax_off"), false},
                               {{}, KavloLocalizations::t(lang, "org_tax_on"), true}},
                              form_.taxEnabled, [this](const QVariant& on) {
                                  // Marks the choice on the switch, which is where readFields
                                  // looks for it, then shows or hides the rate. rateRow_ is
                                  // assigned further down; that is enough because this runs only
                                  // on a later choice.
                                  tax_->setSelected(on);
                                  rateRow_->setVisible(on.toBool());
                              });
    tax_->setObjectName(QStringLiteral("orgTaxSwitch"));
    auto* rate = new KavloField(kavloInputDecoration(KavloLocalizations::t(lang, "org_tax_rate")));
    rate->setObjectName(QStringLiteral("orgField_defaultTaxRate"));
    rate->setText(form_.texts[QStringLiteral("defaultTaxRate")]);
    // QLineEdit doesn't own its validator, so the rate field is made its parent and they are
    // deleted together.
    rate->lineEdit()->setValidator(new RateValidator(rate));
    // Registered with the plain texts, so readFields stores the rate even while the field is
    // hidden. Switching the tax off and on again keeps what was typed.
    fields_[QStringLiteral("defaultTaxRate")] = rate;
    rateRow_ = rate;
    rateRow_->setVisible(form_.taxEnabled);
    auto* payNumbers = new KavloButton(KavloLocalizations::t(lang, "pay_numbers_title"), [this] { openPaymentNumbers(); });
    payNumbers->setObjectName(QStringLiteral("orgPaymentNumbers"));
    payNumbers->setIcon(kavlo::Icon::wallet);
    payNumbers->setVariant(KavloButtonVariant::outline);
    payNumbers->setFixedHeight(48);
    payNumbers->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* taxIcon = new QLabel;
    taxIcon->setPixmap(kavlo::icon(kavlo::Icon::priceChange, kavlo::color(Token::accent)).pixmap(22, 22));
    auto* taxInner = new QWidget;
    Column{Row{taxIcon, kavlo::label(KavloLocalizations::t(lang, "org_tax"), kitFont(14, 700), kavlo::color(Token::ink)),
               Stretch{}, tax_}
               .spacing(gap::sm),
           rate, payNumbers}
        .spacing(gap::md)
        .attach(taxInner);
    auto* taxTile = new KavloCard(taxInner);
    taxTile->setObjectName(QStringLiteral("orgTaxTile"));
    taxTile->setInset(gap::md);
    items.emplace_back(taxTile);
    // The legal note printed at the foot of the invoices: three lines.
    legalNote_ = new QPlainTextEdit;
    legalNote_->setObjectName(QStringLiteral("orgField_legalNote"));
    legalNote_->setPlaceholderText(KavloLocalizations::t(lang, "org_legal_note"));
    legalNote_->setTabChangesFocus(true);
    legalNote_->setPlainText(form_.texts[QStringLiteral("legalNote")]);
    // Room for three text lines plus the frame and the document margin on both sides, and 4 pixels
    // to spare. With a line spacing of 17, a frame of 1 and a margin of 4 that is 51 + 2 + 8 + 4 =
    // 65.
    legalNote_->setFixedHeight(legalNote_->fontMetrics().lineSpacing() * 3 + 2 * legalNote_->frameWidth() +
                               int(legalNote_->document()->documentMargin() * 2) + 4);
    items.emplace_back(Column{kavlo::label(KavloLocalizations::t(lang, "org_legal_note"), kitFont(12.5, 600), kavlo::color(Token::muted)),
                              legalNote_}
                           .spacing(gap::xs));
    nextSerial_ = kavlo::label(KavloLocalizations::t(lang, "org_next_serial") + QStringLiteral(": ") + form_.nextSerial,
                               kitFont(13, 600), kavlo::color(Token::muted));
    nextSerial_->setObjectName(QStringLiteral("orgNextSerial"));
    items.emplace_back(nextSerial_);
    auto* bottomSave = new KavloButton(KavloLocalizations::t(lang, "save"), [this] { save(); });
    bottomSave->setObjectName(QStringLiteral("orgSaveBottom"));
    items.emplace_back(bottomSave);
    items.emplace_back(Stretch{});
    Column(std::move(items)).spacing(gap::md).margins(gap::xl).attach(content);
    content->setMaximumWidth(760);

    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    Column{scroll}.attach(this);
}

// Builds one image card and enters its label and button in the maps under the member's name, which
// is how showImage finds them later. A click on the square goes to the picker; the button either
// clears the image or picks one.
QWidget* OrgProfileEditor::imageTile(const QString& member, const char* titleKey) {
    const QString& lang = inputs_.language;
    auto* picture = new QLabel;
    picture->setFixedSize(64, 64);
    picture->setCursor(Qt::PointingHandCursor);
    // The filter is a child of the label it watches, so it lives as long as the label. The member
    // name is captured by copy because the reference passed in ends with this call.
    picture->installEventFilter(new ClickFilter(picture, [this, member] { pick(member); }));
    picture->setAlignment(Qt::AlignCenter);
    picture->setObjectName(QStringLiteral("orgPicture_") + member);
    pictures_[member] = picture;
    auto* button = new KavloButton(QString(), [this, member] {
        if (!imagePath(member).isEmpty() && QFileInfo(imagePath(member)).isFile()) {
            setImagePath(member, QString());  // stored only by a save; the file stays
            return;
        }
        // Reached with no path set, or with one whose file is gone.
        pick(member);
    });
    button->setObjectName(QStringLiteral("orgImageButton_") + member);
    button->setVariant(KavloButtonVariant::soft);
    imageButtons_[member] = button;
    auto* name = kavlo::label(KavloLocalizations::t(lang, titleKey), kitFont(14, 700), kavlo::color(Token::ink));
    using namespace kavlo::layout;
    auto* inner = new QWidget;
    Row{picture, name, Stretch{}, button}.spacing(gap::md).attach(inner);
    auto* tile = new KavloCard(inner);
    tile->setObjectName(QStringLiteral("orgImage_") + member);
    tile->setInset(gap::md);
    // Only after both maps hold this member: showImage looks them up with operator[] and uses the
    // pointers at once.
    showImage(member);
    return tile;
}

QString OrgProfileEditor::imagePath(const QString& member) const {
    if (member == QLatin1String("stamp")) return form_.stamp;
    if (member == QLatin1String("signature")) return form_.signature;
    return form_.logo;
}

// Changes the working copy and redraws the tile; the books are not touched. The member must be one
// that imageTile has registered, since showImage needs its label and button.
void OrgProfileEditor::setImagePath(const QString& member, const QString& path) {
    if (member == QLatin1String("stamp")) form_.stamp = path;
    else if (member == QLatin1String("signature")) form_.signature = path;
    else form_.logo = path;
    showImage(member);
}

void OrgProfileEditor::showImage(const QString& member) {
    QLabel* picture = pictures_[member];
    KavloButton* button = imageButtons_[member];
    const QString path = imagePath(member);
    // A path whose file is not there (or is no image) shows the tile's icon and offers an upload.
    const QPixmap image = !path.isEmpty() && QFileInfo(path).isFile() ? QPixmap(path) : QPixmap();
    if (!image.isNull()) {
        // Fits the image inside the square without cropping: 200 by 100 becomes 64 by 32, centred
        // by the label's alignment.
        picture->setPixmap(image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        button->setLabel(KavloLocalizations::t(inputs_.language, "org_remove_image"));
        button->setTone(KavloTone::danger);
    } else {
        picture->setPixmap(kavlo::icon(imageIcon(member), kavlo::color(Token::faint)).pixmap(40, 40));
        button->setLabel(KavloLocalizations::t(inputs_.language, "org_upload"));
        button->setTone(KavloTone::primary);
    }
}

// The member is taken by value because the coroutine goes on after the caller has returned, and a
// reference parameter would not be kept alive across the co_await. Without a file dialog, the
// folders or a clock it ends at once and says nothing.
QCoro::Task<> OrgProfileEditor::pick(QString member) {
    if (!inputs_.fileDialogs || !inputs_.folders || !inputs_.clock) co_return;
    const PickedImage picked = co_await kavlo::guarded(
        this, pickImageToKeep(*inputs_.fileDialogs, *inputs_.folders, *inputs_.clock, 1000, 90, QStringLiteral("org_") + member));
    // With neither a path nor an error the tile stays as it is and no message appears.
    if (picked.path) {
        setImagePath(member, *picked.path);
    } else if (picked.error) {
        // The image shown stays as it was; only what was chosen is refused.
        KavloSnack snack;
        snack.text = KavloLocalizations::t(inputs_.language, picked.error == PickedImageError::notImage ? "doc_stamp_not_image" : "save_failed_retry");
        snack.fill = QColor::fromRgba(kSnackFailureFill);
        showAppSnack(this, snack);
    }
}

// Null for an unknown key. The legal note is not in this map, as it is a QPlainTextEdit; it has
// its own accessor.
KavloField* OrgProfileEditor::field(const QString& key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second;
}

QCoro::Task<> OrgProfileEditor::openPaymentNumbers() {
    co_await kavlo::guarded(this, documents::showPaymentNumbersEditor(this, *inputs_.books, inputs_.language, true));
}

// Copies the widgets into form_. The image paths are missing here because setImagePath has already
// put them there, and the next serial because the user can't edit it.
void OrgProfileEditor::readFields() {
    for (const auto& [key, field] : fields_) form_.texts[key] = field->text();
    form_.texts[QStringLiteral("legalNote")] = legalNote_->toPlainText();
    form_.taxEnabled = tax_->selected().toBool();
}

// On failure form_ and the widgets keep what was typed, so the user can press save again; the
// saved callback is not called and the serial line is left alone.
bool OrgProfileEditor::save() {
    readFields();
    const books::WriteResult written = saveOrgProfile(*inputs_.books, form_);
    KavloSnack snack;
    if (!written) {
        snack.text = KavloLocalizations::t(inputs_.language, "save_failed_retry");
        snack.fill = QColor::fromRgba(kSnackFailureFill);
        showAppSnack(this, snack);
        return false;
    }
    // The counter as stored now (a serial taken meanwhile).
    try {
        // If the stored profile has no serial, the one already shown is kept.
        form_.nextSerial = loadOrgInfo(*inputs_.books).valueOr(QStringLiteral("nextSerial"), form_.nextSerial);
    } catch (const std::exception&) {
        // shown as it was; the next opening reads it
    }
    nextSerial_->setText(KavloLocalizations::t(inputs_.language, "org_next_serial") + QStringLiteral(": ") + form_.nextSerial);
    snack.text = KavloLocalizations::t(inputs_.language, "saved");
    showAppSnack(this, snack);
    // Called last, when the profile is stored and form_ already holds the fresh serial, so a
    // callback that reads either one sees the new state.
    if (inputs_.saved) inputs_.saved();
    return true;
}

}  // namespace kavlo::institution
