#include "l10n/kavlo_localizations.h"

#include "l10n/kavlo_texts.h"

#include <QStringView>

#include <cstring>
#include <vector>

namespace {

// Keys are ASCII, so one hash serves both the UTF-16 keys callers pass as QString and the
// Latin-1 literals of the table and of `t(language, const char*)`: a lookup converts nothing
// and allocates nothing.
template <typename Char>
quint32 keyHash(const Char* data, qsizetype size) {
    quint32 h = 2166136261u;  // FNV-1a
    for (qsizetype i = 0; i < size; ++i) {
        h ^= static_cast<quint32>(data[i]);
        h *= 16777619u;
    }
    return h;
}

quint32 keyHash(QStringView key) { return keyHash(key.utf16(), key.size()); }
quint32 keyHash(QLatin1StringView key) {
    return keyHash(reinterpret_cast<const uchar*>(key.data()), key.size());
}

// One language: the texts of every group decoded once (a returned QString shares them) and an
// open-addressing index over the keys.
class TextIndex {
public:
    explicit TextIndex(KavloTextList KavloTextGroup::*language) {
        std::size_t count = 0;
        for (const KavloTextGroup& group : kavloTextGroups()) count += (group.*language).size();
        keys_.reserve(count);
        texts_.reserve(count);
        std::size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        slots_.assign(capacity, -1);
        mask_ = capacity - 1;
        for (const KavloTextGroup& group : kavloTextGroups()) {
            for (const KavloTextEntry& entry : group.*language) add(entry);
        }
    }

    // The index of `key`'s text, or -1.
    template <typename Key>
    int find(Key key) const {
        std::size_t slot = keyHash(key) & mask_;
        while (true) {
            const int index = slots_[slot];
            if (index < 0) return -1;
            if (keys_[static_cast<std::size_t>(index)] == key) return index;
            slot = (slot + 1) & mask_;
        }
    }

    const QString* text(QStringView key) const { return at(find(key)); }
    const QString* text(QLatin1StringView key) const { return at(find(key)); }

    QHash<QString, QString> toHash() const {
        QHash<QString, QString> map;
        map.reserve(static_cast<qsizetype>(keys_.size()));
        for (std::size_t i = 0; i < keys_.size(); ++i) map.insert(QString(keys_[i]), texts_[i]);
        return map;
    }

private:
    void add(const KavloTextEntry& entry) {
        const QLatin1StringView key(entry.key, static_cast<qsizetype>(std::strlen(entry.key)));
        const QString text = QString::fromUtf8(entry.text);
        const int existing = find(key);
        if (existing >= 0) {  // a repeated key keeps its last text, as a map would
            texts_[static_cast<std::size_t>(existing)] = text;
            return;
        }
        const int index = static_cast<int>(keys_.size());
        keys_.push_back(key);
        texts_.push_back(text);
        std::size_t slot = keyHash(key) & mask_;
        while (slots_[slot] >= 0) slot = (slot + 1) & mask_;
        slots_[slot] = index;
    }

    const QString* at(int index) const { return index < 0 ? nullptr : &texts_[static_cast<std::size_t>(index)]; }

    std::vector<QLatin1StringView> keys_;
    std::vector<QString> texts_;
    std::vector<int> slots_;
    std::size_t mask_ = 0;
};

struct Tables {
    TextIndex ar{&KavloTextGroup::ar};
    TextIndex en{&KavloTextGroup::en};
    TextIndex fr{&KavloTextGroup::fr};
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// The language's own index; Arabic for any other code.
const TextIndex& indexFor(const QString& language) {
    const Tables& t = tables();
    if (language == QLatin1StringView("en")) return t.en;
    if (language == QLatin1StringView("fr")) return t.fr;
    return t.ar;
}

template <typename Key>
const QString* lookup(const QString& language, Key key) {
    if (const QString* own = indexFor(language).text(key)) return own;
    return tables().ar.text(key);
}

}  // namespace

const QStringList& KavloLocalizations::languages() {
    static const QStringList codes{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("fr")};
    return codes;
}

const QHash<QString, QString>& KavloLocalizations::table(const QString& language) {
    static const QHash<QString, QString> ar = tables().ar.toHash();
    static const QHash<QString, QString> en = tables().en.toHash();
    static const QHash<QString, QString> fr = tables().fr.toHash();
    if (language == QLatin1StringView("en")) return en;
    if (language == QLatin1StringView("fr")) return fr;
    return ar;
}

bool KavloLocalizations::has(const QString& key) { return tables().ar.text(QStringView(key)) != nullptr; }

QString KavloLocalizations::inArea(const QString& language, QLatin1StringView prefix, const QString& key) {
    const QString full = prefix + key;
    if (const QString* text = lookup(language, QStringView(full))) return *text;
    return key;
}

QString KavloLocalizations::questionMark(const QString& language) {
    const QString shown = languageOr(language, QStringLiteral("ar"));
    return shown == QLatin1String("ar") ? QString(QChar(0x061F)) : QStringLiteral("?");
}

QString KavloLocalizations::languageOr(const QString& language, const QString& fallback) {
    return languages().contains(language) ? language : fallback;
}

QString KavloLocalizations::t(const QString& language, const QString& key) {
    if (const QString* text = lookup(language, QStringView(key))) return *text;
    return key;
}

QString KavloLocalizations::t(const QString& language, const char* key) {
    const QLatin1StringView view(key);
    if (const QString* text = lookup(language, view)) return *text;
    return QString(view);
}

QString KavloLocalizations::fill(QString text, std::initializer_list<std::pair<const char*, QString>> values) {
    for (const auto& [name, value] : values) {
        text.replace(u'{' + QString::fromLatin1(name) + u'}', value);
    }
    return text;
}

QString KavloLocalizations::plural(const QString& language, const char* key, qint64 n) {
    const char* form = "_many";
    if (language == QLatin1String("en")) {
        if (n == 1) form = "_one";
    } else if (language == QLatin1String("fr")) {
        if (n == 0 || n == 1) form = "_one";
    } else {  // Arabic, and any other code (it reads Arabic)
        const qint64 a = n < 0 ? -n : n;
        if (a == 1) form = "_one";
        else if (a == 2) form = "_two";
        else if (a >= 3 && a <= 10) form = "_few";
    }
    const QString full = QLatin1String(key) + QLatin1String(form);
    return fill(t(language, full), {{"n", QString::number(n)}});
}

QString KavloLocalizations::t(const QString& language, const char* key,
                              std::initializer_list<std::pair<const char*, QString>> values) {
    return fill(t(language, key), values);
}
