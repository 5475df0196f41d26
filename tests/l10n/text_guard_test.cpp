// Guards of the one text table: user texts live in app/l10n/ and nowhere else in the program's
// sources. They read the source tree (KAVLO_SOURCE_DIR, given by the build).

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace {

const QString sourceDir = QStringLiteral(KAVLO_SOURCE_DIR);

// The C++ sources under `folder` (relative to the source tree), as paths relative to the tree.
QStringList sourcesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(sourceDir + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(sourceDir.size() + 1);
    out.sort();
    return out;
}

QString readSource(const QString& relative) {
    QFile file(sourceDir + u'/' + relative);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Arabic letters in any of the Unicode Arabic blocks (written out; \u escapes are not letters).
bool isArabic(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The 1-based numbers of the lines of `text` that hold an Arabic letter.
std::vector<int> arabicLines(const QString& text) {
    std::vector<int> lines;
    int line = 1;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n') ++line;
        else if (isArabic(c) && (lines.empty() || lines.back() != line)) lines.push_back(line);
    }
    return lines;
}

// A source cut into statements (at ";", "{" and "}" outside literals), comments dropped, each
// with the string literals it holds.
struct Statement {
    QString code;
    QStringList literals;
    int line = 0;  // where it starts
};

std::vector<Statement> statementsOf(const QString& text) {
    std::vector<Statement> out(1);
    int line = 1;
    out.back().line = line;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n') ++line;
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            while (i + 1 < n && text[i + 1] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            i += 2;
            while (i + 1 < n && !(text[i] == u'*' && text[i + 1] == u'/')) {
                if (text[i] == u'\n') ++line;
                ++i;
            }
            ++i;
            continue;
        }
        // A quote right after a digit separates digits (1'000), it opens no literal.
        const bool separator = c == u'\'' && i > 0 && text[i - 1].isDigit();
        if ((c == u'"' || c == u'\'') && !separator) {
            const bool raw = c == u'"' && i > 0 && text[i - 1] == u'R';
            QString literal;
            qsizetype j = i + 1;
            if (raw) {  // R"delim( ... )delim"
                const qsizetype open = text.indexOf(u'(', j);
                const QString close = u')' + text.mid(j, open - j) + u'"';
                const qsizetype end = text.indexOf(close, open);
                literal = text.mid(open + 1, end - open - 1);
                j = end + close.size() - 1;
            } else {
                while (j < n && text[j] != c) {
                    if (text[j] == u'\\') {
                        literal += text[j];
                        ++j;
                    }
                    literal += text[j];
                    ++j;
                }
            }
            line += static_cast<int>(literal.count(u'\n'));
            if (c == u'"') out.back().literals << literal;
            out.back().code += c;
            i = j;
            continue;
        }
        if (c == u';' || c == u'{' || c == u'}') {
            out.emplace_back();
            out.back().line = line;
            continue;
        }
        out.back().code += c;
    }
    return out;
}

// A literal that reads as a sentence for a person: three words or more, the first capitalised
// ("The request was dropped"), or any letter of Arabic or with a French accent.
bool looksLikeUserText(const QString& literal) {
    static const QRegularExpression sentence(QStringLiteral("^[A-Z][a-z]+(?:[ ,]+[A-Za-z'’-]+){2,}"));
    static const QRegularExpression accented(QStringLiteral("[À-ÖØ-öø-ÿŒœ]"));
    if (sentence.match(literal).hasMatch() || accented.match(literal).hasMatch()) return true;
    for (const char32_t c : literal.toUcs4()) {
        if (isArabic(c)) return true;
    }
    return false;
}

// Statements whose literals are for developers, not for the person using the program: thrown
// errors (callers catch them and show a text of their own by key), log lines, and the
// technical detail of a failed request or download (`errorText`: "HTTP 404", the system's own
// error strings and a few of the same kind in English beside them).
bool isDiagnostic(const QString& code) {
    static const QRegularExpression diagnostic(
        QStringLiteral("\\bthrow\\b|\\bq(?:C)?(?:Debug|Info|Warning|Critical)\\b|\\berrorText\\s*="));
    return diagnostic.match(code).hasMatch();
}

TEST(TextGuard, NoArabicLetterInTheProgramsSourcesOutsideTheTextTable) {
    QStringList found;
    int scanned = 0;
    for (const QString& folder : {QStringLiteral("app"), QStringLiteral("runner"), QStringLiteral("tools"),
                                  QStringLiteral("bench")}) {
        for (const QString& file : sourcesUnder(folder)) {
            if (file.startsWith(QLatin1String("app/l10n/"))) continue;
            ++scanned;
            for (const int line : arabicLines(readSource(file))) found << file + u':' + QString::number(line);
        }
    }
    EXPECT_GT(scanned, 300);  // the tree was found and read
    EXPECT_TRUE(found.isEmpty()) << "Arabic letters outside app/l10n/ (move the text to the table):\n"
                                 << found.join(u'\n').toStdString();
}

TEST(TextGuard, TheScannersSeeWhatTheyLookFor) {
    // The Arabic lists of the table (app/l10n/texts/*_ar.cpp) are full of Arabic letters.
    std::size_t arabicTableLines = 0;
    for (const QString& file : sourcesUnder(QStringLiteral("app/l10n/texts"))) {
        if (file.endsWith(QLatin1String("_ar.cpp"))) arabicTableLines += arabicLines(readSource(file)).size();
    }
    EXPECT_GT(arabicTableLines, 1000u);
    EXPECT_TRUE(arabicLines(QStringLiteral("a\n\"\\u0627\"\nb")).empty());  // an escape is no letter
    EXPECT_EQ(arabicLines(QString::fromUtf8("a\nb \xd8\xa8\nc")), std::vector<int>{2});

    struct Case {
        const char* source;
        bool flagged;
    };
    const Case cases[] = {
        {R"(onError(QStringLiteral("Too many attempts. Try again later"));)", true},
        {R"(const QString s = QStringLiteral("Numéro invalide");)", true},
        {"const char* t = \"\xd8\xb1\xd9\x82\xd9\x85\";", true},
        {R"(result.text = tr("Could not reach the server");)", true},
        {R"(throw StoreError("The local store has no folder yet");)", false},
        {R"(qCWarning(kavloStore) << "Reading the list failed";)", false},
        {R"(response.errorText = QStringLiteral("The request was dropped");)", false},
        {R"(// "A comment may say what the screen shows")", false},
        {R"(json::text(reply, "code"); QStringLiteral("otp_rate_limited"); QStringLiteral("Bearer ");)", false},
        {R"(const QUrl url(QStringLiteral("http://127.0.0.1/?code=1&state=2"));)", false},
        {R"(const auto page = QStringLiteral("HTTP/1.1 200 OK");)", false},
        {R"(const qint64 n = 1'000'000; const QString s = QStringLiteral("Sending the code failed");)", true},
    };
    for (const Case& c : cases) {
        bool flagged = false;
        for (const Statement& s : statementsOf(QString::fromUtf8(c.source))) {
            if (isDiagnostic(s.code)) continue;
            for (const QString& literal : s.literals) flagged = flagged || looksLikeUserText(literal);
        }
        EXPECT_EQ(flagged, c.flagged) << c.source;
    }
}

TEST(TextGuard, ServicesReturnCodesAndBuildNoUserText) {
    // The one service that words texts: a notification is worded when it is raised, in the
    // language of that moment, because the stored row and the system's notification carry the
    // finished text (the list shows rows as they were stored). Its words still come from the table.
    const QStringList wordsNotifications{QStringLiteral("app/services/kavlo_notification_service.cpp"),
                                         QStringLiteral("app/services/kavlo_notification_service_checks.cpp")};
    QStringList files;
    for (const char* folder : {"app/services", "app/storage", "app/net", "app/sync", "app/account", "app/security"})
        files += sourcesUnder(QString::fromLatin1(folder));
    ASSERT_GT(files.size(), 50);
    for (const QString& file : wordsNotifications) EXPECT_TRUE(files.contains(file)) << file.toStdString();
    QStringList found;
    for (const QString& file : files) {
        const QString text = readSource(file);
        // The words are the screens' choice: a service hands back a code or a key.
        if (text.contains(QLatin1String("#include \"l10n/")) && !wordsNotifications.contains(file)) {
            found << file + QStringLiteral(": includes the text table");
        }
        for (const Statement& s : statementsOf(text)) {
            if (isDiagnostic(s.code)) continue;
            for (const QString& literal : s.literals) {
                if (looksLikeUserText(literal)) found << file + u':' + QString::number(s.line) + QStringLiteral(": \"") + literal + u'"';
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << "user texts in services (return a code and word it in the screen):\n"
                                 << found.join(u'\n').toStdString();
}

}  // namespace
