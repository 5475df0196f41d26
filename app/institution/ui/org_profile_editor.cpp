#include "institution/ui/org_profile_editor.h"

#include "books/books.h"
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
#include <QPixmap>

namespace kavlo::institution {

namespace {

// The text fields in the order shown, with their label keys and icons.
struct FieldSpec {
    const char* key;
    const char* label;
    kavlo::Icon icon;
};
const FieldSpec kFields[] = {
    {"name", "org_f_name", kavlo::Icon::businessCenter},
    {"city", "org_f_city", kavlo::Icon::storefront},
    {"branch", "org_f_branch", kavlo::Icon::storefront},
    {"nif", "org_f_nif", kavlo::Icon::badge},
    {"rc", "org_f_rc", kavlo::Icon::badge},
    {"email", "org_f_email", kavlo::Icon::editNote},
    {"phone", "org_f_phone", kavlo::Icon::editNote},
    {"whatsapp", "org_f_whatsapp", kavlo::Icon::editNote},
    {"iban", "org_f_iban", kavlo::Icon::businessCenter},
    {"legalRep", "org_f_legal_rep", kavlo::Icon::verifiedUser},
    {"paymentTerms", "org_f_payment_terms", kavlo::Icon::editNote},
    {"serialPrefix", "org_f_serial_prefix", kavlo::Icon::editNote},
};

kavlo::Icon imageIcon(const QString& member) {
    if (member == QLatin1String("stamp")) return kavlo::Icon::verifiedUser;
    if (member == QLatin1String("signature")) return kavlo::Icon::editNote;
    return kavlo::Icon::businessCenter;
}

}  // namespace

OrgProfileEditor::OrgProfileEditor(OrgProfileEditorInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("orgProfileEditor"));
    const QString& lang = inputs_.language;
    try {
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
                            Space{gap::md}};
    for (const FieldSpec& spec : kFields) {
        const QString key = QString::fromLatin1(spec.key);
        auto* field = new KavloField(kavloInputDecoration(KavloLocalizations::t(lang, spec.label), kavlo::icon(spec.icon)));
        field->setObjectName(QStringLiteral("orgField_") + key);
        field->setText(form_.texts[key]);
        fields_[key] = field;
        items.emplace_back(field);
    }
    // The tax: a switch, and the default rate while it is on.
    tax_ = new KavloSegmented({{{}, KavloLocalizations::t(lang, "org_tax_off"), false},
                               {{}, KavloLocalizations::t(lang, "org_tax_on"), true}},
                              form_.taxEnabled, [this](const QVariant& on) {
                                  tax_->setSelected(on);
                                  rateRow_->setVisible(on.toBool());
                              });
    tax_->setObjectName(QStringLiteral("orgTaxSwitch"));
    auto* rate = new KavloField(kavloInputDecoration(KavloLocalizations::t(lang, "org_tax_rate")));
    rate->setObjectName(QStringLiteral("orgField_defaultTaxRate"));
    rate->setText(form_.texts[QStringLiteral("defaultTaxRate")]);
    fields_[QStringLiteral("defaultTaxRate")] = rate;
    rateRow_ = rate;
    rateRow_->setVisible(form_.taxEnabled);
    items.emplace_back(Row{kavlo::label(KavloLocalizations::t(lang, "org_tax"), kitFont(14, 700), kavlo::color(Token::ink)),
                           Stretch{}, tax_});
    items.emplace_back(rate);
    auto* note = new KavloField(
        kavloInputDecoration(KavloLocalizations::t(lang, "org_legal_note"), kavlo::icon(kavlo::Icon::editNote)));
    note->setObjectName(QStringLiteral("orgField_legalNote"));
    note->setText(form_.texts[QStringLiteral("legalNote")]);
    fields_[QStringLiteral("legalNote")] = note;
    items.emplace_back(note);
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

QWidget* OrgProfileEditor::imageTile(const QString& member, const char* titleKey) {
    const QString& lang = inputs_.language;
    auto* picture = new QLabel;
    picture->setFixedSize(64, 64);
    picture->setAlignment(Qt::AlignCenter);
    picture->setObjectName(QStringLiteral("orgPicture_") + member);
    pictures_[member] = picture;
    auto* button = new KavloButton(QString(), [this, member] {
        if (!imagePath(member).isEmpty() && QFileInfo(imagePath(member)).isFile()) {
            setImagePath(member, QString());  // stored only by a save; the file stays
            return;
        }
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
    showImage(member);
    return tile;
}

QString OrgProfileEditor::imagePath(const QString& member) const {
    if (member == QLatin1String("stamp")) return form_.stamp;
    if (member == QLatin1String("signature")) return form_.signature;
    return form_.logo;
}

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
        picture->setPixmap(image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        button->setLabel(KavloLocalizations::t(inputs_.language, "org_remove_image"));
        button->setTone(KavloTone::danger);
    } else {
        picture->setPixmap(kavlo::icon(imageIcon(member), kavlo::color(Token::faint)).pixmap(40, 40));
        button->setLabel(KavloLocalizations::t(inputs_.language, "org_upload"));
        button->setTone(KavloTone::primary);
    }
}

QCoro::Task<> OrgProfileEditor::pick(QString member) {
    if (!inputs_.fileDialogs || !inputs_.folders || !inputs_.clock) co_return;
    const std::optional<QString> path = co_await kavlo::guarded(
        this, pickAndKeepImage(*inputs_.fileDialogs, *inputs_.folders, *inputs_.clock, 1000, 90, QStringLiteral("org_") + member));
    if (path) setImagePath(member, *path);
}

KavloField* OrgProfileEditor::field(const QString& key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second;
}

void OrgProfileEditor::readFields() {
    for (const auto& [key, field] : fields_) form_.texts[key] = field->text();
    form_.taxEnabled = tax_->selected().toBool();
}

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
        form_.nextSerial = loadOrgInfo(*inputs_.books).valueOr(QStringLiteral("nextSerial"), form_.nextSerial);
    } catch (const std::exception&) {
        // shown as it was; the next opening reads it
    }
    nextSerial_->setText(KavloLocalizations::t(inputs_.language, "org_next_serial") + QStringLiteral(": ") + form_.nextSerial);
    snack.text = KavloLocalizations::t(inputs_.language, "saved");
    showAppSnack(this, snack);
    if (inputs_.saved) inputs_.saved();
    return true;
}

}  // namespace kavlo::institution
