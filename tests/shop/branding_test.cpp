// The shop's identity: the header drawn from the shared map (nothing when empty, texts trimmed,
// the logo only from a file inside the documents folder), the picked logo's copy, and the sheet's
// working state that only "save" writes back.

#include "../desktop/desktop_fixture.h"
#include "await.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "platform/app_folders.h"
#include "platform/doubles/platform_doubles.h"
#include "screens/desktop/desktop_blocks.h"
#include "shop/ui/shop_branding.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace desktop_test;
using kavlo::shop::ShopBrandingInputs;
using kavlo::shop::ShopBrandingSheet;
using kavlo::shop::ShopHeaderLook;

class BrandingTest : public DesktopTest {
protected:
    // The folder must exist before a test writes a logo into it, since QImage::save does not
    // create directories. mkpath also succeeds when the folder is already there.
    BrandingTest() {
        documents = context.platform.folders->documents();
        QDir().mkpath(documents);
    }
    // The content is PNG whatever the path's extension says, so a file named .JPG made here still
    // holds PNG data.
    QString writeImage(const QString& path) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    TextMap mapOf(const char* text) {
        TextMap map;
        map.entries = Json::parse(text);
        return map;
    }
    ScriptedFileDialogs& dialogs() { return fileDialogs(); }

    QString documents;
};

// A missing label gives a marker text, which keeps it distinct from a label that is present but
// empty. A null root is accepted and gives the same marker.
QString textOf(QWidget* root, const char* name) {
    auto* label = root ? root->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

}  // namespace

TEST_F(BrandingTest, TheHeaderDrawsTrimmedTextsAndOnlyATrustedLogo) {
    // The phone is a single space: once trimmed it counts as empty, so nothing is left to draw and
    // no widget is made at all.
    EXPECT_EQ(kavlo::shop::shopHeader(mapOf(R"({"name":"","phone":" ","address":"","logo":"","whatsapp":""})"), documents,
                                      ShopHeaderLook::editor),
              nullptr);

    // The header is created without a parent, so the test owns it through the unique_ptr.
    std::unique_ptr<QWidget> header(kavlo::shop::shopHeader(
        mapOf(R"({"name":"  Boutique Nour ","phone":"22 33","address":"","logo":"","whatsapp":"4455"})"), documents,
        ShopHeaderLook::list));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->objectName(), QStringLiteral("invoicesShopHeader"));
    EXPECT_EQ(textOf(header.get(), "headerName"), QStringLiteral("Boutique Nour"));
    EXPECT_EQ(textOf(header.get(), "headerWhatsapp"), QStringLiteral("WhatsApp: 4455"));
    // An empty entry gets no label at all, so it takes no room in the header.
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("headerAddress")), nullptr);

    // Only a logo: the image with no texts. A logo outside the documents folder is never read.
    const QString inside = writeImage(documents + QStringLiteral("/shop_logo_1.png"));
    const QString outside = writeImage(tempDir.path() + QStringLiteral("/elsewhere.png"));
    struct Case {
        QString logo;
        bool drawn;
    };
    // One file inside the folder, one outside it, and a path inside the folder where no file
    // exists.
    for (const Case& c : {Case{inside, true}, Case{outside, false}, Case{documents + QStringLiteral("/gone.png"), false}}) {
        SCOPED_TRACE(c.logo.toStdString());
        TextMap map;
        map.set(QStringLiteral("logo"), c.logo);
        std::unique_ptr<QWidget> logoOnly(kavlo::shop::shopHeader(map, documents, ShopHeaderLook::editor));
        // A logo entry that is not blank is enough to produce a header, even when its file is
        // refused or missing. Only the image label depends on the file.
        ASSERT_NE(logoOnly, nullptr);
        EXPECT_EQ(logoOnly->findChild<QLabel*>(QStringLiteral("shopLogo")) != nullptr, c.drawn);
    }

    // The preview follows the same folder rule: with nothing but the outside path it shows the
    // text for a missing logo.
    std::unique_ptr<QWidget> preview(kavlo::shop::invoiceHeaderPreview(QStringLiteral("fr"), documents, {}, outside, {}, {}, {}));
    EXPECT_EQ(textOf(preview.get(), "previewEmpty"), KavloLocalizations::t(QStringLiteral("fr"), "no_logo_yet"));
}

TEST_F(BrandingTest, APickedLogoIsCopiedUnderTheTimeWithItsLowerCasedExtension) {
    const QString picked = writeImage(tempDir.path() + QStringLiteral("/Photo.JPG"));
    // The scripted answers are used up in order by the three calls below: a picked image, a
    // cancelled dialog, and a path with no file behind it.
    dialogs().answers = {picked, std::nullopt, tempDir.path() + QStringLiteral("/missing.png")};
    // The await wraps the task's own optional in a second one. Falling back to nullopt folds the
    // two, so a wait without a result fails the next assertion as well.
    const std::optional<QString> copy =
        kavlo_test::await(kavlo::shop::pickAndSaveLogo(dialogs(), *context.platform.folders, clock)).value_or(std::nullopt);
    ASSERT_TRUE(copy.has_value());
    // The file name carries the test clock's time, which moves only when a test advances it, so
    // the full path can be worked out here. Photo.JPG gives the extension jpg.
    EXPECT_EQ(*copy, documents + QStringLiteral("/shop_logo_") + QString::number(clock.now().msecs()) + QStringLiteral(".jpg"));
    EXPECT_TRUE(QFileInfo(*copy).isFile());
    // The picked file is still in place: it is copied, not moved.
    EXPECT_TRUE(QFileInfo(picked).isFile());
    // Cancelled, and a file that cannot be read: nothing.
    EXPECT_EQ(kavlo_test::await(kavlo::shop::pickAndSaveLogo(dialogs(), *context.platform.folders, clock)).value_or(QString()),
              std::nullopt);
    EXPECT_EQ(kavlo_test::await(kavlo::shop::pickAndSaveLogo(dialogs(), *context.platform.folders, clock)).value_or(QString()),
              std::nullopt);
}

// The logo is stored (and synced) reduced: at most 800 x 800 with its aspect kept, never enlarged,
// at quality 85; a format the toolkit cannot write is stored as JPEG.
TEST_F(BrandingTest, APickedLogoIsStoredAtMost800PixelsASide) {
    struct Case {
        const char* name;
        QSize picked;
        const char* format;
        QSize stored;
        const char* extension;
    };
    // The longer side decides the scale: 2400 x 1200 is divided by 3 to 800 x 400, and 600 x 3000
    // shrinks by 800 / 3000 to 160 x 800. The 120 x 90 icon already fits and keeps its size.
    const Case cases[] = {
        {"wide photo.jpg", {2400, 1200}, "JPG", {800, 400}, "jpg"},
        {"tall scan.png", {600, 3000}, "PNG", {160, 800}, "png"},
        {"small icon.png", {120, 90}, "PNG", {120, 90}, "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Noise, so the size of the encoded file follows its pixels.
        QImage image(c.picked, QImage::Format_RGB32);
        // The colours are computed from the position instead of drawn at random, so every run
        // encodes the same image.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (y * 53) % 256));
        const QString path = tempDir.path() + u'/' + QString::fromLatin1(c.name);
        ASSERT_TRUE(image.save(path, c.format, 100));
        // Stored names are built from the time and the extension. The second and third rows both
        // end in png, so without this step they would get the same path.
        clock.advanceMs(5);
        dialogs().answers = {path};
        const std::optional<QString> stored =
            kavlo_test::await(kavlo::shop::pickAndSaveLogo(dialogs(), *context.platform.folders, clock)).value_or(std::nullopt);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->endsWith(u'.' + QString::fromLatin1(c.extension))) << stored->toStdString();
        // The stored file is decoded again, so the size compared is that of the pixels really
        // written.
        const QImage back(*stored);
        EXPECT_EQ(back.size(), c.stored);
        // File sizes are compared only for reduced images; one kept at its own dimensions need not
        // become smaller when it is encoded again.
        if (c.picked != c.stored) EXPECT_LT(QFileInfo(*stored).size(), QFileInfo(path).size());
    }
}

// Three sheets work in turn on one shared map: the first is cancelled, the second saved, the third
// only picks a logo. The map is read after each, so a change written too early would show.
TEST_F(BrandingTest, OnlySaveWritesTheSheetBackAndTheStoredLogoOutlivesACancel) {
    const QString logo = writeImage(documents + QStringLiteral("/shop_logo_1.png"));
    // The key "extra" has no field in the sheet. It is there to show that a save updates the map
    // and does not replace it.
    TextMap info = mapOf(R"({"name":"Nour","phone":"","address":"","logo":"","whatsapp":"","extra":"kept"})");
    info.set(QStringLiteral("logo"), logo);
    int saves = 0;
    // Builds fresh inputs for each sheet around the same map and counter. The map is passed by
    // address, so it has to outlive the sheets; it is declared before them for that reason.
    auto inputs = [&] {
        ShopBrandingInputs in;
        in.language = QStringLiteral("en");
        in.documentsDir = documents;
        in.info = &info;
        in.onShopChanged = [&] { ++saves; };
        in.close = [] {};
        return in;
    };

    // Remove the logo and cancel: nothing changes.
    {
        // The sheet lives in its own block, so the checks that follow also cover anything its
        // destructor might write.
        ShopBrandingSheet sheet(inputs());
        ASSERT_NE(sheet.findChild<QWidget*>(QStringLiteral("brandingRemoveLogo")), nullptr);
        sheet.removeLogo();
        // Lets pending events run before the button is looked up, as widgets may be removed with a
        // delay.
        settle();
        EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("brandingRemoveLogo")), nullptr);
        sheet.nameField()->setText(QStringLiteral("  New name "));
        // The preview shows the name trimmed and already follows the typing, though nothing has
        // been saved.
        EXPECT_EQ(textOf(sheet.preview(), "previewName"), QStringLiteral("New name"));
        sheet.cancel();
    }
    EXPECT_EQ(info.valueOr(QStringLiteral("logo")), logo);
    EXPECT_EQ(info.valueOr(QStringLiteral("name")), QStringLiteral("Nour"));
    EXPECT_EQ(saves, 0);

    // Remove it and save: an empty logo, the name as typed, other keys kept, the module's save called.
    {
        ShopBrandingSheet sheet(inputs());
        sheet.removeLogo();
        sheet.nameField()->setText(QStringLiteral("  New name "));
        sheet.whatsappField()->setText(QStringLiteral("4455"));
        sheet.save();
    }
    EXPECT_EQ(info.valueOr(QStringLiteral("logo")), QString());
    // The name is stored with its spaces; trimming happens where the name is drawn, not where it
    // is saved.
    EXPECT_EQ(info.valueOr(QStringLiteral("name")), QStringLiteral("  New name "));
    EXPECT_EQ(info.valueOr(QStringLiteral("whatsapp")), QStringLiteral("4455"));
    EXPECT_EQ(info.valueOr(QStringLiteral("extra")), QStringLiteral("kept"));
    EXPECT_EQ(saves, 1);

    // A picked image becomes the working logo at once (its file is written before any save).
    const QString picked = writeImage(documents + QStringLiteral("/shop_logo_2.png"));
    ShopBrandingInputs withPicker = inputs();
    // A coroutine that hands back the path at once takes the place of the file dialog, so pickNew
    // runs to its end without any window.
    withPicker.pickLogo = [picked]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
    ShopBrandingSheet sheet(withPicker);
    kavlo_test::awaitDone(sheet.pickNew());
    EXPECT_EQ(sheet.workingLogo(), picked);
    // The map still has the empty logo from the save before: a pick changes the sheet's working
    // state alone.
    EXPECT_EQ(info.valueOr(QStringLiteral("logo")), QString());
}

// The sheet is modal, so it is measured from a callback that runs while the await is pending. The
// callback stores what it sees, cancels the sheet, and the checks come after it has closed.
TEST_F(BrandingTest, TheSheetOpensOnTheSheetFrameWithItsOwnSurfaceAndARoundLogo) {
    auto window = kavlo_test::shownKitWindow(QStringLiteral("fr"), {1000, 700});
    // A dark screen behind: the sheet's own surface must cover it.
    window->setAutoFillBackground(true);
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, Qt::black);
    window->setPalette(dark);
    TextMap info = mapOf(R"({"name":"","phone":"","address":"","logo":"","whatsapp":""})");
    ShopBrandingInputs in;
    in.language = QStringLiteral("fr");
    in.documentsDir = documents;
    in.info = &info;
    // A tall window and one lower than the sheet: the middle scrolls, nothing is squeezed.
    for (const int height : {700, 460}) {
        window->resize(1000, height);
        // The starting values fail the checks below: an invalid logo size, a lightness of -1, a
        // caption above the logo. If the callback never runs or finds no sheet, the test cannot
        // pass by accident.
        struct Seen {
            bool onFrame = false;
            QSize logo;
            int surface = -1;
            int logoBottom = 0, captionTop = -1;
            bool cameraAtLowerEnd = false;
        } seen;
        kavlo_test::whenPageEntered(window.get(), [&seen](KavloModalHost* host) {
            auto* sheet = host->findChild<ShopBrandingSheet*>();
            auto* frame = host->findChild<AdaptiveSheetFrame*>();
            if (!sheet) return;
            seen.onFrame = frame && frame->isAncestorOf(sheet);
            auto* logo = sheet->findChild<KavloCard*>(QStringLiteral("brandingLogoTap"));
            auto* caption = sheet->findChild<QLabel*>(QStringLiteral("brandingLogoCaption"));
            if (logo && caption) {
                seen.logo = logo->size();
                // Both edges are mapped into the sheet's coordinates, since positions relative to
                // different parents could not be compared.
                seen.logoBottom = logo->mapTo(sheet, QPoint(0, logo->height())).y();
                seen.captionTop = caption->mapTo(sheet, QPoint(0, 0)).y();
                // French reads left to right: the camera mark sits at the lower right of the circle.
                auto* camera = logo->findChild<QWidget*>(QStringLiteral("brandingCameraBadge"));
                // 55 is half of the 110 pixel circle, so a centre beyond it on both axes lies in
                // the lower right quarter. The mark must also fit wholly within the logo's
                // rectangle.
                seen.cameraAtLowerEnd = camera && camera->isVisible() && camera->geometry().center().x() > 55 &&
                                        camera->geometry().center().y() > 55 && logo->rect().contains(camera->geometry());
            }
            // An empty spot of the sheet: just inside its end margin, a little under its top.
            const QImage image = host->window()->grab().toImage();
            const QPoint spot = sheet->mapTo(host->window(), QPoint(sheet->width() - 6, 70));
            seen.surface = image.pixelColor(spot).lightness();
            // Cancelling is what ends the await below; it must come last, after the measurements
            // are taken.
            QTest::mouseClick(sheet->findChild<KavloButton*>(QStringLiteral("brandingCancel")), Qt::LeftButton);
        });
        const std::optional<bool> saved = kavlo_test::await(kavlo::shop::showShopSettings(window.get(), in));
        EXPECT_EQ(saved, std::optional<bool>(false)) << height;  // cancelled
        EXPECT_TRUE(seen.onFrame) << height;
        EXPECT_EQ(seen.logo, QSize(110, 110)) << height;
        EXPECT_LE(seen.logoBottom, seen.captionTop) << height << ": the caption covers the logo";
        EXPECT_TRUE(seen.cameraAtLowerEnd) << height;
        // Lightness runs from 0 for black to 255 for white, so a value above 200 cannot come from
        // the black window.
        EXPECT_GT(seen.surface, 200) << height << ": the editor shows through the sheet";
    }
    kavlo_test::resetKitSettings();
}
