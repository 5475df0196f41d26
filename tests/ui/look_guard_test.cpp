// Screens, shared widgets and modules take every colour from the theme's tokens and every icon
// from the one catalogue: a colour written into a screen (a hex number, QColor of numbers, a "#rrggbb" or a named colour in a style
// sheet, Qt::white ...) into one of them, or a second icon set, fails here.

#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kAppDir = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../app");

QString read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QStringList sourcesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}


// Source text with its comments blanked (line breaks kept, so line numbers stay right).
QString withoutComments(const QString& source) {
    QString out = source;
    bool inString = false;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (inString) {
            if (c == u'\\') ++i;
            else if (c == u'"' || c == u'\n') inString = false;
            continue;
        }
        if (c == u'\'') {
            // A character literal ('"', '\'') neither opens a string nor a comment.
            i += (i + 1 < out.size() && out[i + 1] == u'\\') ? 3 : 2;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'/') {
            while (i < out.size() && out[i] != u'\n') out[i++] = u' ';
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'*') {
            while (i < out.size() && !(out[i] == u'*' && i + 1 < out.size() && out[i + 1] == u'/')) {
                if (out[i] != u'\n') out[i] = u' ';
                ++i;
            }
            if (i + 1 < out.size()) out[i] = out[i + 1] = u' ';
            ++i;
        }
    }
    return out;
}

// Every colour written out in `source`, as "line: text" (comments do not count).
QStringList colourLiterals(const QString& source) {
    static const QRegularExpression literal(QStringLiteral(
        R"(\b0x[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?\b)"                       // 0xFF00897B, 0x00897B
        R"(|\bQColor\s*(?:::from\w+\s*)?\(\s*[\d"])"                       // QColor(1, 2, 3), QColor::fromRgb(...), QColor("#fff")
        R"(|\bQColor\s+\w+\s*[({]\s*[\d"])"                                // QColor c(1, 2, 3)
        R"(|\bqRgba?\s*\()"                                                // qRgb(...)
        R"(|#[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?\b)"                         // "#00897B" in style sheets
        R"(|\brgba?\(\s*\d)"                                               // rgba(0, 0, 0, 30) in style sheets
        R"(|(?:color|background|border)[\w-]*\s*:[^;"{}]*\b(?:white|black|red|green|blue|gr[ae]y|orange|yellow|purple)\b)"
        R"(|\bQt::(?:white|black|red|green|blue|cyan|magenta|yellow|gray|darkRed|darkGreen|darkBlue|darkCyan|darkMagenta|darkYellow|darkGray|lightGray|color0|color1)\b)"
        R"(|\bQColorConstants::)"));
    QStringList hits;
    const QStringList lines = withoutComments(source).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().startsWith(u'#') && !lines[i].contains(u'"')) continue;  // preprocessor lines
        if (lines[i].trimmed().startsWith(QStringLiteral("#include"))) continue;
        if (literal.match(lines[i]).hasMatch()) hits << QStringLiteral("%1: %2").arg(i + 1).arg(lines[i].trimmed());
    }
    return hits;
}

// The body of the class whose head starts at `from` (the text between its braces), or nothing for
// a declaration without a body.
QString classBody(const QString& source, qsizetype from) {
    const qsizetype open = source.indexOf(u'{', from);
    const qsizetype semicolon = source.indexOf(u';', from);
    if (open < 0 || (semicolon >= 0 && semicolon < open)) return {};
    int depth = 0;
    for (qsizetype i = open; i < source.size(); ++i) {
        if (source[i] == u'{') ++depth;
        else if (source[i] == u'}' && --depth == 0) return source.mid(open + 1, i - open - 1);
    }
    return source.mid(open + 1);
}

// The classes named as a card or a row that are not the kit's: a card is a KavloCard (its look set
// through its options), and neither paints itself.
QStringList privateCardsAndRows(const QString& source) {
    static const QRegularExpression head(QStringLiteral(R"(\bclass\s+(\w*(?:Card|Row))\b\s*(?:final\s*)?(?::\s*(?:public|protected|private)?\s*([\w:]+))?)"));
    const QString code = withoutComments(source);
    QStringList found;
    auto it = head.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        const QString base = m.captured(2);
        const QString body = classBody(code, m.capturedEnd());
        if (body.isNull() && base.isEmpty()) continue;  // a forward declaration
        const bool paints = body.contains(QStringLiteral("paintEvent")) || code.contains(name + QStringLiteral("::paintEvent"));
        if (name.endsWith(QStringLiteral("Card")) && base != QStringLiteral("KavloCard")) found << name + QStringLiteral(" is not a KavloCard");
        else if (paints) found << name + QStringLiteral(" paints itself");
    }
    return found;
}

}  // namespace

TEST(LookGuard, FindsPrivateCardsAndRows) {
    struct Case {
        const char* code;
        bool found;
    };
    const Case cases[] = {
        {"class RoleCard : public QWidget { void paintEvent(QPaintEvent*) override; };", true},
        {"class RoleCard : public QWidget { int x; };", true},
        {"class TileCard final : public QFrame {};", true},
        {"class InvoiceRow : public QWidget { protected: void paintEvent(QPaintEvent*) override {} };", true},
        {"class InfoRow : public KavloListRow {};\nvoid InfoRow::paintEvent(QPaintEvent*) {}", true},
        {"class DocCard : public KavloCard { void paintEvent(QPaintEvent*) override; };", true},
        // The kit's parts, forward declarations, rows that only lay out, comments.
        {"class RoleCard : public KavloCard { void keyPressEvent(QKeyEvent*) override; };", false},
        {"class InvoiceRow : public KavloListRow { int cells; };", false},
        {"class KpiRow : public QWidget { void resizeEvent(QResizeEvent*) override; };", false},
        {"class DesktopKpiCard;", false},
        {"// class OldCard : public QWidget { void paintEvent(QPaintEvent*); };", false},
        {"class Cardinal : public QWidget { void paintEvent(QPaintEvent*) override; };", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!privateCardsAndRows(QString::fromUtf8(c.code)).isEmpty(), c.found) << c.code;
    }
}

TEST(LookGuard, CardsAreKitCardsAndRowsPaintNothingOfTheirOwn) {
    // Every panel of the screens is the kit's card and every hoverable row the kit's list row; a
    // card or row that draws its own box (a second rounded panel, a second hover fill) fails here.
    const char* const folders[] = {"screens", "widgets", "shop", "institution", "modules", "stock", "debt"};
    QStringList files;
    for (const char* folder : folders) files += sourcesUnder(kAppDir + u'/' + QString::fromLatin1(folder));
    ASSERT_GT(files.size(), 60);
    int cards = 0;
    static const QRegularExpression kitCard(QStringLiteral(R"(:\s*public\s+Kavlo(?:Card|ListRow)\b)"));
    for (const QString& file : files) {
        const QString source = read(file);
        cards += int(source.count(kitCard));
        for (const QString& hit : privateCardsAndRows(source)) {
            ADD_FAILURE() << QDir(kAppDir).relativeFilePath(file).toStdString() << ": " << hit.toStdString();
        }
    }
    EXPECT_GE(cards, 8) << "the screens' cards and rows were not found as the kit's";
}

TEST(LookGuard, FindsEveryKindOfColourLiteral) {
    struct Case {
        const char* code;
        bool literal;
    };
    const Case cases[] = {
        {"constexpr QRgb kTeal = 0xFF00897B;", true},
        {"p.setBrush(QColor(0xFB, 0xF7, 0xEE));", true},
        {"p.setPen(QColor(255, 255, 255, 40));", true},
        {"QColor c(\"red\");", true},
        {"auto c = QColor(\"#00897B\");", true},
        {"QColor::fromRgb(10, 20, 30)", true},
        {"QColor::fromRgbF(0.1, 0.2, 0.3)", true},
        {"qRgb(1, 2, 3)", true},
        {"w->setStyleSheet(\"QLabel { color: #6B7D76; }\");", true},
        {"w->setStyleSheet(\"QLabel { background: white; }\");", true},
        {"w->setStyleSheet(\"QPushButton { border: 1px solid black; }\");", true},
        {"w->setStyleSheet(\"QLabel { color: rgba(0, 0, 0, 30); }\");", true},
        {"p.setPen(Qt::white);", true},
        {"p.fillRect(r, Qt::darkGray);", true},
        {"QColorConstants::Svg::teal", true},
        // Not colours.
        {"p.setBrush(kavlo::color(kavlo::Token::card));", false},
        {"label->setStyleSheet(QStringLiteral(\"color: %1;\").arg(kavlo::css(kavlo::Token::muted)));", false},
        {"p.setBrush(Qt::transparent);", false},
        {"QChar(0x2066) + text", false},
        {"const int mask = 0xFFFF;", false},
        {"setObjectName(\"#add\"); // 0xFF00897B in a comment", false},
        {"/* the card is white, #FFFFFF */ int x = 1;", false},
        {"#include \"ui/kavlo_tokens.h\"", false},
        {"row->setWhiteSpace(true);", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!colourLiterals(QString::fromUtf8(c.code)).isEmpty(), c.literal) << c.code;
    }
}

TEST(LookGuard, ReportsTheLineOfEachLiteral) {
    const QString source = QStringLiteral("int a;\n// Qt::white here is a comment\np.setPen(Qt::white);\nint b = 0xFF112233;\n");
    const QStringList hits = colourLiterals(source);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_TRUE(hits[0].startsWith(QStringLiteral("3:"))) << hits[0].toStdString();
    EXPECT_TRUE(hits[1].startsWith(QStringLiteral("4:"))) << hits[1].toStdString();
}

TEST(LookGuard, ScreensWidgetsAndModulesHoldNoColourLiterals) {
    // Every source of the program but the kit's own (app/ui/, where the tokens get their values):
    // the shared screens and widgets, every module folder (its logic and its screens) and the data
    // that names a colour (the modules' accents name tokens).
    const char* const folders[] = {"screens", "widgets", "shop", "institution", "modules", "stock", "debt", "models"};
    for (const char* folder : folders) {
        EXPECT_FALSE(sourcesUnder(kAppDir + u'/' + QString::fromLatin1(folder)).isEmpty()) << "no sources under app/" << folder;
    }
    QStringList files;
    const QString kit = QDir(kAppDir).absoluteFilePath(QStringLiteral("ui")) + u'/';
    // Printed pages keep their paper colours in every theme: their palette is the documents' own.
    const QString paper = QDir(kAppDir).absoluteFilePath(QStringLiteral("documents/core/pdf_palette.h"));
    for (const QString& file : sourcesUnder(kAppDir)) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (!path.startsWith(kit) && path != paper) files << file;
    }
    ASSERT_GT(files.size(), 60) << "the screens were not found under " << kAppDir.toStdString();
    for (const QString& file : files) {
        for (const QString& hit : colourLiterals(read(file))) {
            ADD_FAILURE() << QDir(kAppDir).relativeFilePath(file).toStdString() << ":" << hit.toStdString();
        }
    }
}

// Text in the brand teal is drawn in accentText, the shade of it that reads on the pages and cards
// of both themes; the accent itself stands at about 3.1:1 on a dark card.
namespace {
QStringList accentTexts(const QString& source) {
    static const QRegularExpression accentText(QStringLiteral(
        R"((?:(?:\blabel|\bsetLabelColor)\((?:[^;()]|\([^;()]*\)|\()*?|QPalette::WindowText,\s*(?:kavlo::)?)\b(?:color|rgba|tok)\((?:kavlo::)?Token::accent\))"));
    QStringList hits;
    auto it = accentText.globalMatch(withoutComments(source));
    while (it.hasNext()) hits << it.next().captured(0);
    return hits;
}
}  // namespace

TEST(LookGuard, FindsLabelsInThePlainAccent) {
    struct Case {
        const char* source;
        bool found;
    };
    const Case cases[] = {
        {"auto* l = kavlo::label(text, 14, 800, kavlo::color(kavlo::Token::accent), this);", true},
        {"auto* l = label(text, kitFont(13, 800), tok(Token::accent));", true},
        {"kavlo::setLabelColor(name, QColor::fromRgba(on ? kavlo::rgba(kavlo::Token::accent) : ink));", true},
        {"auto* l = kavlo::label(text, 14, 800, kavlo::color(kavlo::Token::accentText), this);", false},
        {"auto* chip = new KavloChoiceChip(label(c), color(Token::accent), chips_);", false},
        {"p.setPen(QPen(kavlo::color(Token::accent), 2));", false},
        {"pal.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::accent));", true},
        {"pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::accent));", false},
    };
    for (const Case& c : cases) EXPECT_EQ(!accentTexts(QString::fromLatin1(c.source)).isEmpty(), c.found) << c.source;
}

TEST(LookGuard, TextInTealIsTheReadableShade) {
    const QString kit = QDir(kAppDir).absoluteFilePath(QStringLiteral("ui")) + u'/';
    QStringList found;
    for (const QString& file : sourcesUnder(kAppDir)) {
        if (QFileInfo(file).absoluteFilePath().startsWith(kit)) continue;
        for (const QString& hit : accentTexts(read(file))) found << QDir(kAppDir).relativeFilePath(file) + QStringLiteral(": ") + hit;
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(LookGuard, OneIconCatalogue) {
    // The only icon drawings of the program are the catalogue's.
    QStringList iconFiles;
    for (const QString& file : sourcesUnder(kAppDir)) {
        const QString name = QFileInfo(file).fileName();
        if (name.contains(QStringLiteral("icons")) || name.contains(QStringLiteral("glyph"))) {
            iconFiles << QDir(kAppDir).relativeFilePath(file);
        }
    }
    EXPECT_EQ(iconFiles, QStringList({QStringLiteral("ui/kavlo_icons.cpp"), QStringLiteral("ui/kavlo_icons.h")}));
}

TEST(LookGuard, NoIconsFromTheToolkitsStyleOrTheme) {
    // The style's and the desktop theme's icons are a second icon set that looks different on
    // every machine; the program draws the catalogue's.
    static const QRegularExpression borrowed(QStringLiteral(R"(\b(?:standardIcon|standardPixmap|fromTheme)\s*\()"));
    QStringList found;
    for (const QString& file : sourcesUnder(kAppDir)) {
        if (withoutComments(read(file)).contains(borrowed)) found << QDir(kAppDir).relativeFilePath(file);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u' ').toStdString();
}

TEST(LookGuard, OneLabelHelper) {
    // Labels are made by kavlo::label alone; a second helper that turns a text into a label fails here.
    const QRegularExpression helper(QStringLiteral(R"(QLabel\s*\*\s*(\w+::)*(\w+)\s*\([^;{]*\)\s*(\{|;))"));
    QStringList found;
    for (const QString& file : sourcesUnder(kAppDir)) {
        const QString relative = QDir(kAppDir).relativeFilePath(file);
        if (relative.startsWith(QStringLiteral("ui/kavlo_text."))) continue;
        auto it = helper.globalMatch(withoutComments(read(file)));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString name = m.captured(2);
            if (name.contains(QStringLiteral("abel"))) found << relative + u':' + name;
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u' ').toStdString();
}
