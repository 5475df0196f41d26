// What the kit does for the interface language beyond the program's own texts: digits typed on an
// Arabic keyboard, the toolkit's own texts, and the program's logo.

#include "kit_support.h"
#include "screens/auth/auth_ui.h"
#include "ui/kavlo_digits.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_otp.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/qt_translations.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using kit_test::KitTest;

namespace {

// Arabic-Indic (U+0660..) and Eastern Arabic-Indic (U+06F0..) digits.
QString arabicIndic(const char* ascii) {
    QString out;
    for (const char* c = ascii; *c; ++c) out.append(*c >= '0' && *c <= '9' ? QChar(0x0660 + (*c - '0')) : QChar::fromLatin1(*c));
    return out;
}
QString easternArabicIndic(const char* ascii) {
    QString out;
    for (const char* c = ascii; *c; ++c) out.append(*c >= '0' && *c <= '9' ? QChar(0x06F0 + (*c - '0')) : QChar::fromLatin1(*c));
    return out;
}

// Types `text` as a keyboard would, one character a key (QTest's key helpers know ASCII only).
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

QStringList menuTexts(QLineEdit* edit) {
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) texts.append(a->text().remove(u'&'));
    }
    return texts;
}

}  // namespace

TEST(DigitsValidator, TakesArabicIndicDigitsAsTheDigitsTheyAre) {
    struct Case {
        QString typed;
        bool plus;
        QValidator::State state;
        QString stored;
    };
    const Case cases[] = {
        {arabicIndic("4821"), false, QValidator::Acceptable, QStringLiteral("4821")},
        {easternArabicIndic("907"), false, QValidator::Acceptable, QStringLiteral("907")},
        {QStringLiteral("12") + arabicIndic("34"), false, QValidator::Acceptable, QStringLiteral("1234")},
        {arabicIndic("+222"), true, QValidator::Acceptable, QStringLiteral("+222")},
        {arabicIndic("+222"), false, QValidator::Invalid, QStringLiteral("+222")},
        {QStringLiteral("12a"), false, QValidator::Invalid, QStringLiteral("12a")},
        {QStringLiteral("1 2"), false, QValidator::Invalid, QStringLiteral("1 2")},
        {QString(), false, QValidator::Acceptable, QString()},
    };
    for (const Case& c : cases) {
        kavlo::DigitsValidator validator(c.plus);
        QString text = c.typed;
        int pos = static_cast<int>(text.size());
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.typed.toStdString();
        EXPECT_EQ(text, c.stored) << c.typed.toStdString();
        EXPECT_EQ(pos, c.typed.size());
    }
}

class KitLanguageTest : public KitTest {};

TEST_F(KitLanguageTest, PinAndCodeFieldsKeepTypedArabicIndicDigitsAsAscii) {
    auto* pin = auth_ui::secretField(QStringLiteral("PIN"), true, 6, window.get());
    auto* code = new KavloCodeEntry(KavloCodeEntry::Style::field, QString(), 6, window.get());
    auto* boxes = new KavloCodeEntry(KavloCodeEntry::Style::boxes, QString(), 4, window.get());
    pin->show();
    code->show();
    boxes->show();
    typeText(pin->lineEdit(), arabicIndic("2580"));
    EXPECT_EQ(pin->lineEdit()->text(), QStringLiteral("2580"));
    // A letter is still refused.
    typeText(pin->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(pin->lineEdit()->text(), QStringLiteral("2580"));

    auto* codeEdit = code->findChild<QLineEdit*>();
    ASSERT_NE(codeEdit, nullptr);
    typeText(codeEdit, easternArabicIndic("135790"));
    EXPECT_EQ(code->code(), QStringLiteral("135790"));

    const QList<QLineEdit*> digitBoxes = boxes->findChildren<QLineEdit*>();
    ASSERT_EQ(digitBoxes.size(), 4);
    for (int i = 0; i < 4; ++i) typeText(boxes->findChild<QLineEdit*>(QStringLiteral("digit%1").arg(i)), arabicIndic("7"));
    EXPECT_EQ(boxes->code(), QStringLiteral("7777"));
}

TEST_F(KitLanguageTest, TheToolkitsOwnTextsFollowTheLanguage) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + QStringLiteral("/qtbase_fr.qm")) || !QFile::exists(folder + QStringLiteral("/qtbase_ar.qm")))
        GTEST_SKIP() << "the toolkit's catalogues are not installed (scripts/install.sh installs them)";
    auto* edit = new QLineEdit(QStringLiteral("text"), window.get());
    const QStringList english = menuTexts(edit);
    ASSERT_TRUE(english.join(u'|').contains(QStringLiteral("Select All"))) << english.join(u'|').toStdString();

    kit_test::useSettings(QStringLiteral("fr"));
    EXPECT_EQ(kavlo::qtTranslationsLanguage(), QStringLiteral("fr"));
    const QString french = menuTexts(edit).join(u'|');
    EXPECT_TRUE(french.contains(QStringLiteral("Tout sélectionner"))) << french.toStdString();

    kit_test::useSettings(QStringLiteral("ar"));
    EXPECT_EQ(kavlo::qtTranslationsLanguage(), QStringLiteral("ar"));
    const QStringList arabic = menuTexts(edit);
    EXPECT_NE(arabic, english);
    EXPECT_FALSE(arabic.join(u'|').contains(QStringLiteral("Tout sélectionner")));

    kit_test::useSettings(QStringLiteral("en"));
    EXPECT_TRUE(kavlo::qtTranslationsLanguage().isEmpty());
    EXPECT_EQ(menuTexts(edit), english);
}

TEST_F(KitLanguageTest, ALanguageWithoutACatalogueKeepsTheEnglishTexts) {
    auto* edit = new QLineEdit(QStringLiteral("text"), window.get());
    const QStringList english = menuTexts(edit);
    EXPECT_FALSE(kavlo::useQtTranslations(QStringLiteral("xx")));
    EXPECT_TRUE(kavlo::qtTranslationsLanguage().isEmpty());
    EXPECT_EQ(menuTexts(edit), english);
}

TEST_F(KitLanguageTest, TheLogoIsDrawnFromItsOwnDrawing) {
    auto* logo = new KavloLogo(64, window.get());
    logo->resize(logo->sizeHint());
    logo->show();
    EXPECT_FALSE(logo->usesFallback());
    const QImage img = logo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int ratio = qRound(img.width() / 64.0);
    auto at = [&](qreal x, qreal y) { return img.pixelColor(qRound(x * 64 * ratio), qRound(y * 64 * ratio)); };
    // The K's stem is white on the teal tile; the tile's corner is cut round; the coin is mint.
    EXPECT_EQ(at(92 / 256.0, 0.5).rgb(), QColor(Qt::white).rgb());
    const QColor corner = at(0.01, 0.01);  // outside the rounded corner: the window behind
    EXPECT_LT(corner.green() - corner.red(), 30);
    const QColor tile = at(40 / 256.0, 60 / 256.0);
    EXPECT_GT(tile.green(), tile.red() + 60);
    EXPECT_NEAR(at(186 / 256.0, 0.5).green(), 0xEB, 6);

    const QIcon icon = kavlo::logoIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 32, 48, 256}) EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
}

TEST(WindowIcon, DrawnOnAWorkerIsTheSameIconInEverySize) {
    // The program draws its window's icon on a worker while the window comes up.
    const QList<QImage> onWorker = QtConcurrent::run(&kavlo::logoIconImages).result();
    const QList<QImage> here = kavlo::logoIconImages();
    ASSERT_EQ(onWorker.size(), 7);
    ASSERT_EQ(onWorker, here);
    QList<QSize> sizes;
    for (const QImage& image : onWorker) sizes << image.size();
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    const QIcon icon = kavlo::logoIcon(onWorker);
    for (const QSize& size : sizes) EXPECT_TRUE(icon.availableSizes().contains(size)) << size.width();
    // Drawn, not blank: the K's stem is white on the teal tile.
    EXPECT_EQ(onWorker.last().pixelColor(92, 128).rgb(), QColor(Qt::white).rgb());
}

TEST(WindowsIcon, IsTheLogosDrawing) {
    // The Windows program's icon is made from the same drawing (tools/logo_icon): its largest image
    // matches the drawing rendered at that size.
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../runner/win32/resources/app_icon.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    ASSERT_GE(ico.size(), 6);
    const int count = static_cast<unsigned char>(ico[4]) | static_cast<unsigned char>(ico[5]) << 8;
    ASSERT_GE(count, 4);
    QImage largest;
    for (int i = 0; i < count; ++i) {
        const char* entry = ico.constData() + 6 + 16 * i;
        auto le32 = [](const char* p) {
            return static_cast<quint32>(static_cast<unsigned char>(p[0])) | static_cast<quint32>(static_cast<unsigned char>(p[1])) << 8 |
                   static_cast<quint32>(static_cast<unsigned char>(p[2])) << 16 | static_cast<quint32>(static_cast<unsigned char>(p[3])) << 24;
        };
        const QImage image = QImage::fromData(ico.mid(le32(entry + 12), le32(entry + 8)));
        ASSERT_FALSE(image.isNull()) << i;
        if (image.width() > largest.width()) largest = image;
    }
    ASSERT_EQ(largest.size(), QSize(256, 256));
    QImage drawn(256, 256, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    ASSERT_TRUE(kavlo::paintLogo(p, QRectF(0, 0, 256, 256)));
    p.end();
    largest = largest.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < 256; y += 4) {
        for (int x = 0; x < 256; x += 4) {
            const QColor a = largest.pixelColor(x, y), b = drawn.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 || std::abs(a.alpha() - b.alpha()) > 8) ++differing;
        }
    }
    EXPECT_LT(differing, 20);
}

TEST(BaseDirection, AMixedLineReadsInThePagesDirection) {
    const QString rlm(QChar(0x200F)), lrm(QChar(0x200E));
    const QString arabic = QString::fromUtf8("\xd8\xa7\xd9\x84\xd9\x85\xd8\xa7\xd9\x84\xd9\x83");  // a word in Arabic letters
    struct Case {
        QString text;
        Qt::LayoutDirection direction;
        QString shown;
    };
    const Case cases[] = {
        // A Latin abbreviation opening an Arabic sentence: marked, so the sentence reads right to left.
        {QStringLiteral("ID ") + arabic + u':', Qt::RightToLeft, rlm + QStringLiteral("ID ") + arabic + u':'},
        // Each line on its own.
        {arabic + QStringLiteral("\nID ") + arabic, Qt::RightToLeft, arabic + QStringLiteral("\n") + rlm + QStringLiteral("ID ") + arabic},
        // Lines in one direction only, or already opening in the page's direction: unchanged.
        {arabic + QStringLiteral(" ID"), Qt::RightToLeft, arabic + QStringLiteral(" ID")},
        {QStringLiteral("John Smith"), Qt::RightToLeft, QStringLiteral("John Smith")},
        {QStringLiteral("+222 45 00 11 22"), Qt::RightToLeft, QStringLiteral("+222 45 00 11 22")},
        {QStringLiteral("ID du propri\u00e9taire"), Qt::LeftToRight, QStringLiteral("ID du propri\u00e9taire")},
        // An Arabic name opening a French sentence: marked the other way.
        {arabic + QStringLiteral(" est le propri\u00e9taire"), Qt::LeftToRight, lrm + arabic + QStringLiteral(" est le propri\u00e9taire")},
        {QString(), Qt::RightToLeft, QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(kavlo::withBaseDirection(c.text, c.direction), c.shown) << c.text.toStdString();
}

// A painter lays its text out in its own direction: in an Arabic page a phone, an amount or a code
// drawn as it stands comes out with its sign at the wrong end ("22222334455+"). Drawn through
// forPainter it looks exactly as it does left to right; Arabic lines are left alone.
TEST(BaseDirection, APainterInAnArabicPageKeepsNumbersAndCodesInTheirOrder) {
    const QString arabic = QString::fromUtf8("\xd8\xa7\xd9\x84\xd9\x87\xd8\xa7\xd8\xaa\xd9\x81");  // "the phone"
    const auto picture = [](const QString& text, Qt::LayoutDirection direction) {
        QImage image(420, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setLayoutDirection(direction);
        p.setFont(kavlo::kitFont(18, 600));
        p.setPen(Qt::black);
        p.drawText(QRect(10, 0, 400, 40), Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft | Qt::TextSingleLine, text);
        return image;
    };
    for (const QString& shown : {QStringLiteral("+22222334455"), QStringLiteral("+222 45 00 11 22"), QStringLiteral("-1 250,50 MRU"),
                                 QStringLiteral("KVL-9E24-92A8"), QStringLiteral("2024-0042")}) {
        const QImage leftToRight = picture(shown, Qt::LeftToRight);
        EXPECT_EQ(picture(kavlo::forPainter(shown, Qt::RightToLeft), Qt::RightToLeft), leftToRight) << shown.toStdString();
        EXPECT_EQ(kavlo::forPainter(shown, Qt::LeftToRight), shown) << "nothing to do in a left-to-right page";
    }
    // What was wrong: the sign of a phone drawn as it stands goes to the other end.
    EXPECT_NE(picture(QStringLiteral("+22222334455"), Qt::RightToLeft), picture(QStringLiteral("+22222334455"), Qt::LeftToRight));
    // Arabic lines keep their own order; each line of a text is looked at by itself.
    EXPECT_EQ(kavlo::forPainter(arabic + QStringLiteral(" +222"), Qt::RightToLeft), arabic + QStringLiteral(" +222"));
    EXPECT_EQ(kavlo::forPainter(arabic + QStringLiteral("\n+222"), Qt::RightToLeft),
              arabic + QStringLiteral("\n") + QChar(0x2066) + QStringLiteral("+222") + QChar(0x2069));
    EXPECT_EQ(kavlo::forPainter(QString(), Qt::RightToLeft), QString());
}
