// The stamping tool as the institution's module opens it: the owner's alone, a PDF's pages with
// their bar, the register question for an image that is not registered, the date of the day,
// drags with the mouse, the reasons a document is refused, the export handed to the share sheet,
// and the work kept when the module's root builds the screen again.

#include "institution/core/institution_modules.h"
#include "institution/ui/inst_stamp_screen.h"
#include "institution_tab.h"
#include "l10n/kavlo_localizations.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/pdf_rasterizer.h"
#include "platform/share_sheet.h"
#include "storage/local_store.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "await.h"
#include "inst_stamp_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
using namespace inst_stamp_samples;
namespace keys = kavlo::books::keys;

// Keeps just the id of a request and opens nothing, so a test can read afterwards which module the
// tool asked for, and in what order.
class RecordingHost final : public QObject, public kavlo::modules::ModuleHost {
public:
    void openModule(const kavlo::modules::ModuleRequest& request) override { opened << request.id; }
    QStringList opened;
};

// C++ destroys a derived class's members before its base, so screens left to the base would
// outlive `rasterizer` and `recorder`. The destructor therefore deletes them itself. It takes
// direct children only, because deleting a widget frees its descendants, and a recursive list
// would then hold pointers to freed widgets.
class InstStampScreenTest : public kavlo_test::InstitutionTabTest {
protected:
    // French is set before a screen is built, which is what lets the tests compare shown texts
    // with fr() and with the literal "Tampon de document".
    InstStampScreenTest() : InstitutionTabTest(QSize(1000, 800)), rasterizer(QStringLiteral(KAVLO_PRINTING_LIBRARY_PATH)) {
        context.appState->setLanguage(QStringLiteral("fr"));
        // Lent by address: the program's services point at a member of this fixture, so the
        // pointer is good only while the fixture lives.
        services.program->rasterizer = &rasterizer;
    }
    // The screens go before the rasterizer and the module host they were given.
    ~InstStampScreenTest() override { qDeleteAll(host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    // A picture in this device's documents folder, as the profile editor keeps one.
    QString picture(const QString& name, QColor colour) {
        const QString path = QDir(context.platform.folders->documents()).filePath(name);
        // Saving an image creates no missing folder, so the folder has to exist first; mkpath also
        // succeeds when it is already there.
        QDir().mkpath(context.platform.folders->documents());
        filled(120, 60, colour).save(path, "PNG");
        return path;
    }
    // An empty path stands for an image that is not registered. The paths go into the JSON as they
    // are, so they must hold no quote or backslash. Call this before open(), which makes the
    // module read the profile again.
    void registerImages(const QString& stamp, const QString& signature) {
        put(keys::orgInfo, QStringLiteral(R"({"name":"Clinique Atlas","stamp":"%1","signature":"%2"})").arg(stamp, signature).toStdString());
    }

    // The state is looked up as a child of the recorder, so deleting a screen does not remove it.
    // Without the delete here, a second open() in one test could still show the profile of the
    // first. On the first call findChild gives null, and deleting null does nothing.
    InstitutionScreen* open() {
        // A new frame: the module's state (its profile) read afresh.
        delete recorder.findChild<InstitutionState*>();
        // The base is named explicitly because this open() hides it. The recorder goes in as the
        // module host, so requests to open another module end up in its list.
        return InstitutionTabTest::open("inst_doc_stamp", &recorder);
    }
    // The tool may be the root's body itself or sit somewhere inside it, so both are tried. Null
    // means there is no root, no body, or a body without the tool, which is what a refused user
    // gets.
    static InstStampScreen* toolIn(InstitutionScreen* root) {
        QWidget* body = root ? root->body() : nullptr;
        if (auto* tool = qobject_cast<InstStampScreen*>(body)) return tool;
        return body ? body->findChild<InstStampScreen*>() : nullptr;
    }
    // Waits until the profile is loaded, since the warning and the register question depend on
    // which images it names. The root comes back through the parameter so that the caller can
    // delete it. The checks are EXPECT because ASSERT needs a function returning void; callers
    // assert the result before using it.
    InstStampScreen* openLoaded(InstitutionScreen*& root) {
        root = open();
        InstStampScreen* tool = toolIn(root);
        EXPECT_NE(tool, nullptr);
        if (tool) EXPECT_TRUE(kavlo_test::waitUntil([&] { return tool->session()->orgLoaded(); }));
        return tool;
    }
    // The file is flushed and closed when `f` leaves scope, before a picker can read it. Opening
    // for writing empties an existing file, so a second call with the default name replaces the
    // first document; pass another name to keep both.
    QString pdfFile(const QByteArray& bytes, const QString& name = QStringLiteral("paper.pdf")) {
        const QString path = QDir(tempDir.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Gives an empty text when no bar is up, so a wait can poll it before the message appears.
    QString snackText() {
        KavloSnackBar* bar = currentAppSnack(&host);
        return bar ? bar->snack().text : QString();
    }
    // Searches all descendants by type and object name, and gives null when either does not match.
    // Asking for QWidget is enough to read visibility or enabling; press() and text() need the
    // widget's own type.
    template <typename T>
    T* named(QWidget* in, const char* name) {
        return in->findChild<T*>(QString::fromLatin1(name));
    }
    QString fr(const char* key) { return KavloLocalizations::t(QStringLiteral("fr"), QString::fromLatin1(key)); }

    LibraryPdfRasterizer rasterizer;
    RecordingHost recorder;
};

// Checks the access rule as a plain function first, then the screen that a real session gets, so
// that a rule the screen ignored would still show up.
TEST_F(InstStampScreenTest, OnlyTheOwnerMayOpenIt) {
    struct Case {
        UserRole role;
        bool granted;
        bool allowed;
    };
    // A granted supervisor is refused just as one without the grant is: here the role decides, not
    // the grant.
    const Case cases[] = {
        {UserRole::owner, false, true},
        {UserRole::supervisor, true, false},
        {UserRole::supervisor, false, false},
        {UserRole::employee, true, false},
    };
    for (const Case& c : cases) {
        // The last two fields are true in every case, so a different outcome can come only from
        // the role or the grant.
        const kavlo::modules::ModuleViewer viewer{c.role, c.granted, true, true};
        EXPECT_EQ(institutionScreenAllowed(context.modules, QStringLiteral("inst_doc_stamp"), viewer), c.allowed) << int(c.role);
    }
    // The fixture's own session does get the tool, which gives the missing tool after the change
    // of session its meaning.
    InstitutionScreen* root = open();
    ASSERT_NE(toolIn(root), nullptr);
    delete root;
    context.appState->setSupervisorSession(QStringLiteral("Nadia"), QStringLiteral("s1"), true);
    root = open();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(toolIn(root), nullptr);
    QWidget* body = root->body();
    // As in toolIn, the notice may be the body itself or lie inside it.
    EXPECT_TRUE(body->objectName() == QLatin1String("restrictedSection") || body->findChild<QWidget*>(QStringLiteral("restrictedSection")));
}

TEST_F(InstStampScreenTest, TheWarningShowsOnlyWhenNeitherImageIsRegistered) {
    struct Case {
        bool stamp;
        bool signature;
        bool warned;
    };
    // All four combinations: a single registered image, whichever it is, is enough to silence the
    // warning.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        registerImages(c.stamp ? picture(QStringLiteral("org_stamp_1.png"), Qt::red) : QString(),
                       c.signature ? picture(QStringLiteral("org_signature_1.png"), Qt::blue) : QString());
        InstitutionScreen* root = nullptr;
        InstStampScreen* tool = openLoaded(root);
        ASSERT_NE(tool, nullptr);
        // isVisible() is also false when a parent is hidden; the first case, which expects true,
        // shows that the window really is on screen.
        EXPECT_EQ(named<QLabel>(tool, "stampNeedRegister")->isVisible(), c.warned) << c.stamp << c.signature;
        // Removes this case's screen before the next profile is written and opened.
        delete root;
    }
}

TEST_F(InstStampScreenTest, APdfShowsItsPagesOneAtATime) {
    registerImages(picture(QStringLiteral("org_stamp_1.png"), Qt::red), QString());
    InstitutionScreen* root = nullptr;
    InstStampScreen* tool = openLoaded(root);
    ASSERT_NE(tool, nullptr);
    // Answers are queued before the button is pressed, because the scripted dialog replies from
    // this list instead of asking a person.
    fileDialogs().answers = {pdfFile(filledPdf({Qt::yellow, Qt::green, Qt::cyan}))};
    named<KavloButton>(tool, "stampPickPdf")->press();
    // The press returns before the document is read and drawn, so its arrival has to be waited
    // for.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return tool->session()->hasDocument(); }));
    // value(0) yields an empty entry if no dialog was opened, so the check fails instead of
    // reading outside the list.
    EXPECT_EQ(fileDialogs().asked.value(0).filters, QStringList{QStringLiteral("PDF (*.pdf)")});
    auto* bar = named<QWidget>(tool, "stampPageBar");
    auto* number = named<QLabel>(tool, "stampPageNumber");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(number->text(), "1 / 3");
    EXPECT_FALSE(named<QWidget>(tool, "stampPreviousPage")->isEnabled());
    // A stamp on the first page, then the next page: the selection goes, the stamp stays on page 1.
    tool->useTool(StampMarkKind::stamp);
    // The selection is an index into marks(), and a mark just placed becomes the selected one.
    ASSERT_EQ(tool->session()->selected(), 0);
    named<KavloIconButton>(tool, "stampNextPage")->press();
    EXPECT_EQ(number->text(), "2 / 3");
    EXPECT_EQ(tool->session()->selected(), std::nullopt);
    // Marks count pages from 0 while the label counts from 1: page 0 here is the one shown as "1 /
    // 3".
    EXPECT_EQ(tool->session()->marks().at(0).page, 0);
    EXPECT_TRUE(named<QWidget>(tool, "stampPreviousPage")->isEnabled());
    named<KavloIconButton>(tool, "stampNextPage")->press();
    EXPECT_EQ(number->text(), "3 / 3");
    EXPECT_FALSE(named<QWidget>(tool, "stampNextPage")->isEnabled());
    // No second document while one is loaded.
    fileDialogs().answers = {pdfFile(filledPdf({Qt::white}), QStringLiteral("other.pdf"))};
    // Calls the session directly instead of pressing a button, so the refusal is shown to be the
    // session's own. The queued answer would supply a one-page document if the picker did go
    // ahead.
    tool->session()->pickPdf(QString());
    // There is no condition to wait for when nothing should happen, so pending work is given time
    // to run before the page count is read.
    kavlo_test::settle();
    EXPECT_EQ(tool->session()->document().pages.size(), 3u);
}

TEST_F(InstStampScreenTest, ThePageShownIsScaledToItsBoxForEachPageAndSize) {
    InstitutionScreen* root = nullptr;
    InstStampScreen* tool = openLoaded(root);
    ASSERT_NE(tool, nullptr);
    fileDialogs().answers = {pdfFile(filledPdf({Qt::yellow, Qt::green}))};
    named<KavloButton>(tool, "stampPickPdf")->press();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return tool->session()->hasDocument(); }));
    InstStampPageView* view = tool->pageView();
    // The box is in logical pixels and the picture in device pixels: a box of 300 x 400 at a ratio
    // of 2 needs 600 x 800. The middle pixel tells which page was scaled, since a flat colour
    // stays unchanged there. The empty check comes first, because an empty box would equal the
    // size of a null image, which has no pixel to read.
    const auto scaledFor = [view](QColor colour) {
        const QSize box = (view->pageBox().size() * view->devicePixelRatioF()).toSize();
        const QImage& scaled = view->scaledPage();
        return !box.isEmpty() && scaled.size() == box && scaled.pixelColor(box.width() / 2, box.height() / 2) == colour;
    };
    // The page's pixels are far more than its box's: the picture painted is the box's size.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return scaledFor(Qt::yellow); }));
    EXPECT_LT(view->scaledPage().width(), tool->session()->document().pages[0].width());
    named<KavloIconButton>(tool, "stampNextPage")->press();
    // Both pages may well have the same box, so size alone could not tell the new picture from the
    // old one; the colour does.
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return scaledFor(Qt::green); }));
    // A smaller box: the page is scaled again to it.
    const QSize before = view->scaledPage().size();
    view->resize(view->size() - QSize(200, 200));
    // Comparing with the size before rules out a pass on the old picture, which would still match
    // if the box had not changed.
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return scaledFor(Qt::green) && view->scaledPage().size() != before; }));
}

TEST_F(InstStampScreenTest, AnImageNotRegisteredAsksToRegisterItAndTheDateNeverDoes) {
    registerImages(picture(QStringLiteral("org_stamp_1.png"), Qt::red), QString());
    InstitutionScreen* root = nullptr;
    InstStampScreen* tool = openLoaded(root);
    ASSERT_NE(tool, nullptr);
    // Hands the bytes straight to the session, past the file selector, and runs until the opening
    // has ended.
    kavlo_test::awaitDone(tool->session()->openPhoto(png(filled(800, 600, Qt::white))));
    ASSERT_TRUE(tool->session()->hasDocument());
    // A photo is a single page, so there is nothing to turn and the bar stays hidden.
    EXPECT_FALSE(named<QWidget>(tool, "stampPageBar")->isVisible());
    tool->useTool(StampMarkKind::signature);
    KavloModalHost* page = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        // A host that is closing may still be among the children, so it is skipped; the dialog is
        // recognised by the name of its content.
        for (KavloModalHost* h : host.findChildren<KavloModalHost*>())
            if (!h->closing() && h->findChild<QWidget*>(QStringLiteral("stampNeedRegisterDialog"))) page = h;
        return page != nullptr;
    }));
    // The question takes the place of the mark: nothing is placed while the image is missing.
    EXPECT_TRUE(tool->session()->marks().empty());
    page->findChild<KavloButton*>(QStringLiteral("confirmOk"))->press();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !recorder.opened.isEmpty(); }));
    EXPECT_EQ(recorder.opened, QStringList{QStringLiteral("invoice_settings")});
    // The stamp is registered; the date is today's (2024-03-05 on the test's clock).
    tool->useTool(StampMarkKind::stamp);
    tool->useTool(StampMarkKind::date);
    // The refused signature added nothing, so the stamp is at index 0 and the date at 1.
    ASSERT_EQ(tool->session()->marks().size(), 2u);
    EXPECT_FALSE(tool->session()->marks()[0].image.isNull());
    EXPECT_EQ(tool->session()->marks()[1].text, "2024-03-05");
    EXPECT_EQ(tool->session()->selected(), 1);
    // A day later the date already placed stays the day it was added.
    clock.advanceMs(24LL * 3600 * 1000);
    // The clock moved by 86,400,000 ms, exactly one day. Each use of the date tool adds another
    // mark, so the new day is read at index 2.
    tool->useTool(StampMarkKind::date);
    EXPECT_EQ(tool->session()->marks()[1].text, "2024-03-05");
    EXPECT_EQ(tool->session()->marks()[2].text, "2024-03-06");
}

TEST_F(InstStampScreenTest, TheMouseMovesTheMarkAndItsBadgeRemovesIt) {
    registerImages(picture(QStringLiteral("org_stamp_1.png"), Qt::red), QString());
    InstitutionScreen* root = nullptr;
    InstStampScreen* tool = openLoaded(root);
    ASSERT_NE(tool, nullptr);
    kavlo_test::awaitDone(tool->session()->openPhoto(png(filled(1000, 1000, Qt::white))));
    tool->useTool(StampMarkKind::stamp);
    InstStampPageView* view = tool->pageView();
    // Positions mean nothing until the view has been laid out, so the test waits for a page box of
    // real width before it works out where to click.
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return view->isVisible() && view->pageBox().width() > 100; }));
    const QRectF box = view->pageBox();
    // markToView maps from the mark's own coordinates, whose origin is its centre, to the view's
    // pixels; mapping (0, 0) therefore gives the centre on screen.
    const QPointF centre = view->markToView(tool->session()->marks()[0]).map(QPointF(0, 0));
    EXPECT_NEAR(centre.x(), box.x() + box.width() * 0.5, 0.5);
    // A new stamp lands halfway across and 78% of the way down the page, far from the corner
    // clicked next.
    EXPECT_NEAR(centre.y(), box.y() + box.height() * 0.78, 0.5);
    // A tap outside every mark clears the selection; a press on the mark selects it and drags it.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(int(box.x()) + 5, int(box.y()) + 5));
    EXPECT_EQ(tool->session()->selected(), std::nullopt);
    QTest::mousePress(view, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(tool->session()->selected(), 0);
    // Moves 40 pixels right and 30 up, y growing downwards.
    QTest::mouseMove(view, centre.toPoint() + QPoint(40, -30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, centre.toPoint() + QPoint(40, -30));
    // This is a reference, so it may be used only while the mark stands; the badge's place is
    // worked out before the click that removes it.
    const StampMark& moved = tool->session()->marks()[0];
    // Centres are kept as fractions of the page. In a box 400 pixels wide, 40 pixels are 0.1, so x
    // goes from 0.5 to 0.6. The tolerance is 1.5 pixels turned into a fraction the same way.
    EXPECT_NEAR(moved.center.x(), 0.5 + 40 / box.width(), 1.5 / box.width());
    EXPECT_NEAR(moved.center.y(), 0.78 - 30 / box.height(), 1.5 / box.height());
    // The badge: the only way to remove it.
    const QPointF badge = view->markToView(moved).map(view->badge(moved).center());
    // The badge's rectangle is in the mark's coordinates and goes through the same transform, so
    // the click follows the mark to where it was dragged.
    QTest::mouseClick(view, Qt::LeftButton, {}, badge.toPoint());
    EXPECT_TRUE(tool->session()->marks().empty());
    EXPECT_EQ(tool->session()->selected(), std::nullopt);
}

TEST_F(InstStampScreenTest, ABadDocumentIsRefusedWithItsReasonInTheUsersLanguage) {
    InstitutionScreen* root = nullptr;
    InstStampScreen* tool = openLoaded(root);
    ASSERT_NE(tool, nullptr);
    const QString page = QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    struct Case {
        const char* what;
        QByteArray bytes;
        bool pdf;
        const char* key;
    };
    // The first PDF breaks off inside its first object, the second is complete but counts 0 pages,
    // and the last has a GIF's opening bytes with no image after them.
    const Case cases[] = {
        {"a damaged PDF", QByteArray("%PDF-1.4\n1 0 obj\n<< /Type"), true, "doc_stamp_pdf_damaged"},
        {"a PDF of no page", handmadePdf({QStringLiteral("<< /Type /Catalog /Pages 2 0 R >>"), QStringLiteral("<< /Type /Pages /Kids [] /Count 0 >>")}), true,
         "doc_stamp_pdf_empty"},
        {"a photo that is not a picture", QByteArray("GIF89a but not really"), false, "doc_stamp_not_image"},
    };
    for (const Case& c : cases) {
        // Clears the message of the case before, so the text waited for belongs to this document.
        if (KavloSnackBar* bar = currentAppSnack(&host)) bar->dismiss();
        if (c.pdf) {
            fileDialogs().answers = {pdfFile(c.bytes)};
            named<KavloButton>(tool, "stampPickPdf")->press();
        } else {
            // The name is that of an ordinary photo, so the refusal has to come from the bytes.
            const QString path = QDir(tempDir.path()).filePath(QStringLiteral("photo.jpg"));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(c.bytes);
            // `f` is still in scope when the button is pressed, so it must be closed by hand or
            // the bytes could still sit in its buffer.
            f.close();
            fileDialogs().answers = {path};
            named<KavloButton>(tool, "stampPickPhoto")->press();
        }
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return snackText() == fr(c.key); })) << c.what << ": " << snackText().toStdString();
        // value_or keeps the check from reading an empty optional when the bar has no fill of its
        // own.
        EXPECT_EQ(currentAppSnack(&host)->snack().fill.value_or(QColor()).rgba(), kavlo::kSnackFailureFill) << c.what;
        EXPECT_FALSE(tool->session()->hasDocument()) << c.what;
        // A refusal has to leave the session idle, as the next case picks another document with
        // the same tool.
        EXPECT_FALSE(tool->session()->busy()) << c.what;
    }
    // A cancelled selector says nothing and changes nothing.
    if (KavloSnackBar* bar = currentAppSnack(&host)) bar->dismiss();
    kavlo_test::settle();
    // An empty optional is the scripted answer for a selector closed without a choice.
    fileDialogs().answers = {std::nullopt};
    named<KavloButton>(tool, "stampPickPdf")->press();
    kavlo_test::settle();
    EXPECT_FALSE(tool->session()->busy());
    EXPECT_FALSE(tool->session()->hasDocument());
}

TEST_F(InstStampScreenTest, TheExportIsSharedAndTheWorkSurvivesARebuild) {
    registerImages(picture(QStringLiteral("org_stamp_1.png"), Qt::red), QString());
    InstitutionScreen* root = nullptr;
    InstStampScreen* tool = openLoaded(root);
    ASSERT_NE(tool, nullptr);
    kavlo_test::awaitDone(tool->session()->openPhoto(png(filled(1000, 800, Qt::white))));
    // Nothing placed yet: a hint, no file.
    tool->share();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return snackText() == fr("doc_stamp_add_first"); }));
    // Checked once the hint is up, so the request has been answered by then and an early export
    // would be seen.
    EXPECT_TRUE(shareSheet().files.isEmpty());
    tool->useTool(StampMarkKind::stamp);
    tool->share();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return !shareSheet().files.isEmpty(); }));
    const auto [path, subject] = shareSheet().files.front();
    EXPECT_EQ(subject, "Tampon de document");
    EXPECT_EQ(QFileInfo(path).dir().absolutePath(), QDir(context.platform.folders->temp()).absolutePath());
    // The name carries the test clock's milliseconds. The test does not advance that clock, so the
    // name can be worked out after the export.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("doc_%1.png").arg(clock.now().msecs()));
    const QImage shared(path);
    // The export keeps the photo's own 1000 x 800 pixels, whatever size it had on screen.
    ASSERT_EQ(shared.size(), QSize(1000, 800));
    // The centre of a new stamp in the photo's pixels: 0.5 x 1000 = 500 and 0.78 x 800 = 624.
    EXPECT_TRUE(reddish(shared.pixelColor(500, 624)));
    EXPECT_FALSE(tool->session()->busy());

    // The root builds its screen again (a retry after a failed read, a new language): the new
    // screen shows the same work, which is the tab's.
    std::unique_ptr<QWidget> rebuilt(root->moduleScreen());
    auto* again = qobject_cast<InstStampScreen*>(rebuilt.get());
    ASSERT_NE(again, nullptr);
    // It must be a different widget; finding the first one again would prove nothing about keeping
    // the work.
    ASSERT_NE(again, tool);
    EXPECT_TRUE(again->session()->hasDocument());
    EXPECT_EQ(again->session()->marks().size(), 1u);
    // The label is filled in from the session when the screen is built, without a document being
    // opened on it.
    EXPECT_EQ(named<QLabel>(again, "stampPageNumber")->text(), "1 / 1");
}

}  // namespace

namespace {

// The tool in Arabic and in French with a letter and its three marks. With KAVLO_STAMP_SHOTS set
// to a folder, the window and the stamped PDF are kept there (run under xvfb-run to see them).
TEST_F(InstStampScreenTest, TheToolSpeaksTheUsersLanguage) {
    // Empty when the variable is not set: no pictures are then written, and the checks on texts
    // and marks run all the same.
    const QString shots = qEnvironmentVariable("KAVLO_STAMP_SHOTS");
    for (const char* code : {"ar", "fr"}) {
        const QString lang = QString::fromLatin1(code);
        context.appState->setLanguage(lang);
        host.setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // The language is part of the file name, so the second pass does not write over the
        // pictures of the first.
        const QString stamp = QDir(context.platform.folders->documents()).filePath(QStringLiteral("org_stamp_%1.png").arg(lang));
        const QString signature = QDir(context.platform.folders->documents()).filePath(QStringLiteral("org_signature_%1.png").arg(lang));
        QDir().mkpath(context.platform.folders->documents());
        stampPicture().save(stamp, "PNG");
        signaturePicture().save(signature, "PNG");
        registerImages(stamp, signature);
        InstitutionScreen* root = nullptr;
        InstStampScreen* tool = openLoaded(root);
        ASSERT_NE(tool, nullptr) << code;
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            host.grab().save(QDir(shots).filePath(QStringLiteral("stamp_empty_%1.png").arg(lang)));
        }
        kavlo_test::awaitDone(tool->session()->openPdf(letterPdf(2)));
        ASSERT_TRUE(tool->session()->hasDocument()) << code;
        tool->useTool(StampMarkKind::stamp);
        tool->useTool(StampMarkKind::signature);
        // dragSelected acts on the mark added last: first the signature, 150 left and 60 up, then
        // the date, 120 right and 40 down, while the stamp stays put. The page box's size goes
        // along because the offsets are in view pixels and the centres are fractions.
        tool->session()->dragSelected(QPointF(-150, -60), tool->pageView()->pageBox().size());
        tool->useTool(StampMarkKind::date);
        tool->session()->dragSelected(QPointF(120, 40), tool->pageView()->pageBox().size());
        tool->session()->turnSelected(-0.2);
        // fr() is tied to French, so the texts are looked up here in the language of this pass.
        const auto t = [&lang](const char* key) { return KavloLocalizations::t(lang, QString::fromLatin1(key)); };
        EXPECT_EQ(named<QToolButton>(tool, "stampToolStamp")->text(), t("doc_stamp_stamp")) << code;
        EXPECT_EQ(named<QToolButton>(tool, "stampToolSignature")->text(), t("doc_stamp_sign")) << code;
        EXPECT_EQ(named<QToolButton>(tool, "stampToolDate")->text(), t("doc_stamp_date")) << code;
        EXPECT_EQ(named<QLabel>(tool, "stampPageNumber")->text(), "1 / 2") << code;
        EXPECT_EQ(tool->session()->marks().size(), 3u) << code;
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            // Lets pending work finish before the window is grabbed, so the picture shows the
            // marks as they ended.
            kavlo_test::settle();
            host.grab().save(QDir(shots).filePath(QStringLiteral("stamp_tool_%1.png").arg(lang)));
            tool->share();
            ASSERT_TRUE(kavlo_test::waitUntil([&] { return !shareSheet().files.isEmpty(); })) << code;
            const QString pdf = QDir(shots).filePath(QStringLiteral("stamped_%1.pdf").arg(lang));
            // QFile::copy does not overwrite, so a PDF left by an earlier run would otherwise stay
            // in place.
            QFile::remove(pdf);
            // takeFirst also empties the list; otherwise the wait in the next language would be
            // met by this pass's file.
            QFile::copy(shareSheet().files.takeFirst().first, pdf);
        }
        delete root;
    }
}

}  // namespace

namespace {

// The desktop's share sheet saves a copy where the person chooses, offering the file's own kind:
// a stamped photo is a PNG, a stamped PDF a PDF.
TEST(InstStampShareTest, TheSaveDialogOffersTheSharedFilesKind) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* filter;
    };
    const Case cases[] = {{"doc_1.png", "PNG (*.png)"}, {"doc_2.pdf", "PDF (*.pdf)"}};
    for (const Case& c : cases) {
        const QString source = QDir(dir.path()).filePath(QString::fromLatin1(c.name));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name is part of the content, so a copy made from the wrong source would not match.
        file.write("bytes of " + QByteArray(c.name));
        // Closed before sharing, so that the sheet reads the whole content from disk.
        file.close();
        // New dialogs for each case, so the single entry in `asked` belongs to this file.
        ScriptedFileDialogs dialogs;
        MemoryClipboard clipboard;
        // Declared after the dialogs and the clipboard it is given, so it is destroyed before
        // them.
        DesktopShareSheet sheet(dialogs, clipboard);
        const QString target = QDir(dir.path()).filePath(QStringLiteral("chosen_") + QString::fromLatin1(c.name));
        dialogs.answers = {target};
        // A wait that ends without a value counts as a failed share.
        EXPECT_TRUE(kavlo_test::await(sheet.shareFile(source, QStringLiteral("Tampon de document"))).value_or(false)) << c.name;
        // ASSERT, because the lines below read asked[0], which must exist.
        ASSERT_EQ(dialogs.asked.size(), 1) << c.name;
        EXPECT_EQ(dialogs.asked[0].filters, QStringList{QString::fromLatin1(c.filter)}) << c.name;
        EXPECT_EQ(dialogs.asked[0].suggestedName, QString::fromLatin1(c.name));
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(copy.readAll(), "bytes of " + QByteArray(c.name));
    }
}

}  // namespace
