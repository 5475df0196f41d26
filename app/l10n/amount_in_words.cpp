#include "l10n/amount_in_words.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using Words = QStringList;

constexpr std::int64_t kLargestWhole = 999'999'999'999;

// ---- Arabic ----------------------------------------------------------------------------------

const std::array<const char*, 20> kArOnes{
    "",         "واحد",      "اثنان",     "ثلاثة",      "أربعة",      "خمسة",      "ستة",
    "سبعة",     "ثمانية",    "تسعة",      "عشرة",       "أحد عشر",    "اثنا عشر",  "ثلاثة عشر",
    "أربعة عشر", "خمسة عشر", "ستة عشر",   "سبعة عشر",   "ثمانية عشر", "تسعة عشر"};
const std::array<const char*, 10> kArTens{"",      "",      "عشرون", "ثلاثون", "أربعون",
                                          "خمسون", "ستون",  "سبعون", "ثمانون", "تسعون"};
const std::array<const char*, 10> kArHundreds{"",       "مئة",    "مئتان",   "ثلاثمئة", "أربعمئة",
                                              "خمسمئة", "ستمئة", "سبعمئة", "ثمانمئة", "تسعمئة"};

struct ArScale {
    std::int64_t value;
    const char* singular;
    const char* dual;
    const char* plural;
};
const std::array<ArScale, 3> kArScales{{
    {1'000'000'000, "مليار", "ملياران", "مليارات"},
    {1'000'000, "مليون", "مليونان", "ملايين"},
    {1'000, "ألف", "ألفان", "آلاف"},
}};

const QString kArAnd = QStringLiteral(" و");

QString u8(const char* text) { return QString::fromUtf8(text); }

QString arThree(int n) {
    Words parts;
    if (n / 100 > 0) parts << u8(kArHundreds[static_cast<std::size_t>(n / 100)]);
    const int rest = n % 100;
    if (rest > 0) {
        if (rest < 20) {
            parts << u8(kArOnes[static_cast<std::size_t>(rest)]);
        } else if (rest % 10 == 0) {
            parts << u8(kArTens[static_cast<std::size_t>(rest / 10)]);
        } else {
            parts << u8(kArOnes[static_cast<std::size_t>(rest % 10)]) + kArAnd +
                         u8(kArTens[static_cast<std::size_t>(rest / 10)]);
        }
    }
    return parts.join(kArAnd);
}

QString arToWords(std::int64_t n) {
    if (n == 0) return QStringLiteral("صفر");
    Words parts;
    for (const ArScale& scale : kArScales) {
        const auto count = static_cast<int>(n / scale.value);
        n %= scale.value;
        if (count == 0) continue;
        if (count == 1) {
            parts << u8(scale.singular);
        } else if (count == 2) {
            parts << u8(scale.dual);
        } else if (count <= 10) {
            parts << arThree(count) + u' ' + u8(scale.plural);
        } else {
            parts << arThree(count) + u' ' + u8(scale.singular);
        }
    }
    if (n > 0) parts << arThree(static_cast<int>(n));
    return parts.join(kArAnd);
}

// ---- English ---------------------------------------------------------------------------------

const std::array<const char*, 20> kEnOnes{"",        "one",     "two",       "three",    "four",
                                          "five",    "six",     "seven",     "eight",    "nine",
                                          "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                          "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const std::array<const char*, 10> kEnTens{"",      "",      "twenty",  "thirty", "forty",
                                          "fifty", "sixty", "seventy", "eighty", "ninety"};

struct NamedScale {
    std::int64_t value;
    const char* name;
};
const std::array<NamedScale, 3> kEnScales{{{1'000'000'000, "billion"}, {1'000'000, "million"}, {1'000, "thousand"}}};

QString enThree(int n) {
    Words parts;
    if (n / 100 > 0) parts << QString::fromLatin1(kEnOnes[static_cast<std::size_t>(n / 100)]) + QStringLiteral(" hundred");
    const int rest = n % 100;
    if (rest > 0) {
        if (rest < 20) {
            parts << QString::fromLatin1(kEnOnes[static_cast<std::size_t>(rest)]);
        } else {
            QString tens = QString::fromLatin1(kEnTens[static_cast<std::size_t>(rest / 10)]);
            if (rest % 10 != 0) tens += u'-' + QString::fromLatin1(kEnOnes[static_cast<std::size_t>(rest % 10)]);
            parts << tens;
        }
    }
    return parts.join(u' ');
}

QString enToWords(std::int64_t n) {
    if (n == 0) return QStringLiteral("zero");
    Words parts;
    for (const NamedScale& scale : kEnScales) {
        const auto count = static_cast<int>(n / scale.value);
        n %= scale.value;
        if (count > 0) parts << enThree(count) + u' ' + QString::fromLatin1(scale.name);
    }
    if (n > 0) parts << enThree(static_cast<int>(n));
    return parts.join(u' ');
}

// ---- French ----------------------------------------------------------------------------------

const std::array<const char*, 20> kFrOnes{"",       "un",       "deux",   "trois",    "quatre",
                                          "cinq",   "six",      "sept",   "huit",     "neuf",
                                          "dix",    "onze",     "douze",  "treize",   "quatorze",
                                          "quinze", "seize",    "dix-sept", "dix-huit", "dix-neuf"};
const std::array<const char*, 7> kFrTens{"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

QString frOnes(int n) { return QString::fromLatin1(kFrOnes[static_cast<std::size_t>(n)]); }

// 1 to 99, with the French 70-99 forms built on soixante and quatre-vingt.
QString frTwo(int n) {
    const int tens = n / 10;
    const int units = n % 10;
    if (n < 20) return frOnes(n);
    if (n < 70) {
        const QString word = QString::fromLatin1(kFrTens[static_cast<std::size_t>(tens)]);
        if (units == 0) return word;
        if (units == 1) return word + QStringLiteral(" et un");
        return word + u'-' + frOnes(units);
    }
    if (n < 80) {
        if (n == 71) return QStringLiteral("soixante et onze");
        return QStringLiteral("soixante-") + frOnes(10 + units);
    }
    if (n < 90) {
        if (n == 80) return QStringLiteral("quatre-vingts");
        return QStringLiteral("quatre-vingt-") + frOnes(units);
    }
    return QStringLiteral("quatre-vingt-") + frOnes(10 + units);
}

QString frThree(int n) {
    Words parts;
    const int hundreds = n / 100;
    const int rest = n % 100;
    if (hundreds == 1) {
        parts << QStringLiteral("cent");
    } else if (hundreds > 1) {
        parts << frOnes(hundreds) + (rest != 0 ? QStringLiteral(" cent") : QStringLiteral(" cents"));
    }
    if (rest > 0) parts << frTwo(rest);
    return parts.join(u' ');
}

QString frToWords(std::int64_t n) {
    if (n == 0) return QStringLiteral("zéro");
    const auto billions = static_cast<int>(n / 1'000'000'000);
    const auto millions = static_cast<int>(n / 1'000'000 % 1000);
    const auto thousands = static_cast<int>(n / 1000 % 1000);
    const auto rest = static_cast<int>(n % 1000);
    Words parts;
    if (billions == 1) parts << QStringLiteral("un milliard");
    if (billions > 1) parts << frThree(billions) + QStringLiteral(" milliards");
    if (millions == 1) parts << QStringLiteral("un million");
    if (millions > 1) parts << frThree(millions) + QStringLiteral(" millions");
    if (thousands == 1) parts << QStringLiteral("mille");
    if (thousands > 1) parts << frThree(thousands) + QStringLiteral(" mille");
    if (rest > 0) parts << frThree(rest);
    return parts.join(u' ');
}

// ---- Joining ---------------------------------------------------------------------------------

struct CurrencyNames {
    const char* code;
    const char* ar;
    const char* en;
    const char* fr;
};
const std::array<CurrencyNames, 9> kCurrencies{{
    {"MRU", "أوقية", "Ouguiya", "Ouguiya"},
    {"MRO", "أوقية", "Ouguiya", "Ouguiya"},
    {"USD", "دولار", "dollars", "dollars"},
    {"EUR", "يورو", "euros", "euros"},
    {"SAR", "ريال", "riyals", "riyals"},
    {"AED", "درهم", "dirhams", "dirhams"},
    {"MAD", "درهم", "dirhams", "dirhams"},
    {"DZD", "دينار", "dinars", "dinars"},
    {"EGP", "جنيه", "pounds", "livres"},
}};

QString currencyName(const QString& code, const QString& language) {
    const QString key = code.trimmed().toUpper();
    for (const CurrencyNames& names : kCurrencies) {
        if (key != QLatin1StringView(names.code)) continue;
        if (language == QLatin1StringView("ar")) return u8(names.ar);
        if (language == QLatin1StringView("fr")) return u8(names.fr);
        return u8(names.en);
    }
    return code;
}

QString cap(const QString& text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

}  // namespace

QString amountInWords(const QString& language, const QString& currencyCode, double amount) {
    if (!std::isfinite(amount)) return {};
    const bool negative = amount < 0;
    const double value = std::fabs(amount);
    if (value >= static_cast<double>(kLargestWhole + 1)) return {};

    auto whole = static_cast<std::int64_t>(std::floor(value));
    auto hundredths = static_cast<int>(std::round((value - static_cast<double>(whole)) * 100.0));
    if (hundredths >= 100) {  // 1.999 is two units, not one unit and one hundred hundredths
        whole += 1;
        hundredths = 0;
    }
    if (whole > kLargestWhole) return {};

    const QString name = currencyName(currencyCode, language);
    if (language == QLatin1StringView("fr")) {
        QString text = frToWords(whole) + u' ' + name;
        if (hundredths >= 1) text += QStringLiteral(" et ") + frTwo(hundredths) + QStringLiteral(" centimes");
        text = cap(text.trimmed());
        return negative ? QStringLiteral("moins ") + text : text;
    }
    if (language == QLatin1StringView("en")) {
        QString text = enToWords(whole) + u' ' + name;
        if (hundredths >= 1) text += QStringLiteral(" and ") + enThree(hundredths) + QStringLiteral(" cents");
        text = cap((text + QStringLiteral(" only")).trimmed());
        return negative ? QStringLiteral("minus ") + text : text;
    }
    QString text = arToWords(whole) + u' ' + name;
    if (hundredths >= 1) text += kArAnd + arThree(hundredths) + QStringLiteral(" من المئة");
    text = (text + QStringLiteral(" فقط لا غير")).trimmed();
    return negative ? QStringLiteral("سالب ") + text : text;
}
