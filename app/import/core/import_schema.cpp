#include "import/core/import_schema.h"

#include "import/core/import_values.h"

#include <map>

namespace kavlo::import {

QString kindName(ImportKind kind) {
    switch (kind) {
        case ImportKind::products: return QStringLiteral("products");
        case ImportKind::customers: return QStringLiteral("customers");
        case ImportKind::suppliers: return QStringLiteral("suppliers");
        case ImportKind::sales: return QStringLiteral("sales");
        case ImportKind::purchases: return QStringLiteral("purchases");
        case ImportKind::expenses: return QStringLiteral("expenses");
        case ImportKind::customerPayments: return QStringLiteral("customerPayments");
        case ImportKind::supplierPayments: return QStringLiteral("supplierPayments");
        case ImportKind::skip: return QStringLiteral("skip");
    }
    return QStringLiteral("skip");
}

std::optional<ImportKind> kindFromName(const QString& name) {
    for (ImportKind kind : kAllKinds)
        if (kindName(kind) == name) return kind;
    return std::nullopt;
}

namespace {

struct RawField {
    const char* key;
    bool required;
    std::vector<const char*> aliases;
};

std::map<ImportKind, std::vector<ImportField>> buildTable() {
    const std::vector<std::pair<ImportKind, std::vector<RawField>>> raw{
    {ImportKind::products, {
        {"name", true, {"اسم المنتج", "المنتج", "اسم الصنف", "الصنف", "المادة", "اسم المادة", "السلعة", "البضاعة", "الاسم", "اسم", "designation", "désignation", "libellé article", "article", "produit", "nom du produit", "nom", "libellé", "libelle", "name", "item", "item name", "product", "product name"}},
        {"code", false, {"الكود", "كود", "الرمز", "رمز", "رقم الصنف", "المرجع", "المرجع الداخلي", "كود الصنف", "référence", "reference", "réf", "ref", "code", "code article", "référence interne", "sku", "internal reference", "handle", "item code", "product code"}},
        {"barcode", false, {"الباركود", "باركود", "كود بار", "الرمز الشريطي", "code barre", "code barres", "code-barres", "codebarre", "gencod", "ean", "ean13", "barcode", "bar code", "upc"}},
        {"buyPrice", false, {"سعر الشراء", "سعر التكلفة", "التكلفة", "الكلفة", "تكلفة", "ثمن الشراء", "prix d'achat", "prix achat", "pa", "p.a", "coût", "cout", "prix de revient", "dernier prix d'achat", "cmup", "cost", "cost price", "purchase price", "standard price"}},
        {"sellPrice", true, {"سعر البيع", "السعر", "سعر التجزئة", "سعر المفرد", "ثمن البيع", "prix de vente", "prix vente", "pv", "p.v", "prix", "prix public", "prix ttc", "prix ht", "sales price", "sale price", "selling price", "price", "default price", "retail price"}},
        {"wholesale", false, {"سعر الجملة", "جملة", "ثمن الجملة", "prix de gros", "prix gros", "wholesale", "wholesale price"}},
        {"quantity", false, {"الكمية", "كمية", "المخزون", "الرصيد", "رصيد المخزون", "الموجود", "المتوفر", "الكمية المتوفرة", "quantité", "quantite", "qté", "qte", "stock", "stock réel", "stock reel", "en stock", "quantité en stock", "qté en stock", "quantity", "qty", "on hand", "quantity on hand", "in stock", "stock on hand"}},
        {"unit", false, {"الوحدة", "وحدة", "وحدة القياس", "unité", "unite", "unité de vente", "unité de mesure", "unit", "uom", "unit of measure"}},
        {"minStock", false, {"حد الطلب", "الحد الأدنى", "حد التنبيه", "stock minimum", "stock mini", "stock alerte", "seuil", "low stock", "reorder point", "min stock"}},
    }},
    {ImportKind::customers, {
        {"name", true, {"اسم العميل", "العميل", "اسم الزبون", "الزبون", "الاسم", "اسم", "client", "nom client", "nom du client", "intitulé", "intitule", "raison sociale", "nom", "customer", "customer name", "name", "partner"}},
        {"phone", false, {"الهاتف", "هاتف", "رقم الهاتف", "الجوال", "جوال", "موبايل", "الموبايل", "رقم الجوال", "téléphone", "telephone", "tél", "tel", "portable", "mobile", "gsm", "phone", "phone number", "customer contacts", "contact"}},
        {"balance", false, {"الرصيد", "رصيد", "الدين", "الديون", "المستحق", "المبلغ المستحق", "عليه", "المتبقي", "solde", "encours", "dette", "reste à payer", "reste dû", "balance", "outstanding", "amount due", "debt", "total à recevoir", "total a recevoir", "total receivable", "total à payer", "total a payer", "total payable"}},
        {"note", false, {"العنوان", "adresse", "address", "ville", "city", "ملاحظة", "ملاحظات", "البيان", "الوصف", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    {ImportKind::suppliers, {
        {"name", true, {"اسم المورد", "المورد", "الممون", "الاسم", "اسم", "fournisseur", "nom fournisseur", "intitulé", "intitule", "raison sociale", "nom", "supplier", "vendor", "supplier name", "name", "partner"}},
        {"phone", false, {"الهاتف", "هاتف", "رقم الهاتف", "الجوال", "جوال", "موبايل", "الموبايل", "رقم الجوال", "téléphone", "telephone", "tél", "tel", "portable", "mobile", "gsm", "phone", "phone number", "customer contacts", "contact"}},
        {"balance", false, {"الرصيد", "رصيد", "الدين", "الديون", "المستحق", "المبلغ المستحق", "عليه", "المتبقي", "solde", "encours", "dette", "reste à payer", "reste dû", "balance", "outstanding", "amount due", "debt", "total à recevoir", "total a recevoir", "total receivable", "total à payer", "total a payer", "total payable"}},
        {"note", false, {"العنوان", "adresse", "address", "ville", "city", "ملاحظة", "ملاحظات", "البيان", "الوصف", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    {ImportKind::sales, {
        {"invoiceNo", false, {"رقم الفاتورة", "الفاتورة", "رقم الوصل", "رقم السند", "رقم المستند", "n° facture", "numéro facture", "numero facture", "n° pièce", "numéro pièce", "pièce", "piece", "n° document", "facture", "invoice", "invoice no", "invoice number", "receipt number", "receipt", "ticket", "n° ticket", "number", "document", "référence facture"}},
        {"date", false, {"التاريخ", "تاريخ", "تاريخ الفاتورة", "تاريخ العملية", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", false, {"العميل", "الزبون", "اسم العميل", "اسم الزبون", "client", "nom client", "customer", "customer name", "partenaire", "partner", "tiers"}},
        {"product", false, {"اسم المنتج", "المنتج", "اسم الصنف", "الصنف", "المادة", "اسم المادة", "السلعة", "البضاعة", "الاسم", "اسم", "designation", "désignation", "libellé article", "article", "produit", "nom du produit", "nom", "libellé", "libelle", "name", "item", "item name", "product", "product name"}},
        {"qty", false, {"الكمية", "كمية", "العدد", "quantité", "quantite", "qté", "qte", "qty", "quantity"}},
        {"price", false, {"سعر الوحدة", "السعر", "سعر", "سعر البيع", "prix unitaire", "pu", "p.u", "prix", "prix de vente", "unit price", "price", "rate"}},
        {"lineTotal", false, {"المبلغ", "مبلغ السطر", "القيمة", "montant", "montant ht", "montant ttc", "total ligne", "sous-total", "sous total", "line total", "subtotal", "net sales", "gross sales", "amount"}},
        {"total", false, {"الإجمالي", "الاجمالي", "المجموع", "إجمالي الفاتورة", "الصافي", "net à payer", "net a payer", "total", "total ttc", "total facture", "montant total", "total amount", "grand total"}},
        {"paid", false, {"المدفوع", "مدفوع", "المسدد", "المقبوض", "payé", "paye", "montant payé", "réglé", "regle", "acompte", "paid", "amount paid"}},
        {"remaining", false, {"المتبقي", "الباقي", "الدين", "آجل", "reste", "reste à payer", "reste a payer", "remaining", "due", "balance due", "amount due"}},
        {"method", false, {"طريقة الدفع", "وسيلة الدفع", "نوع الدفع", "mode de paiement", "mode paiement", "mode de règlement", "mode reglement", "règlement", "payment method", "payment type", "payment"}},
    }},
    {ImportKind::purchases, {
        {"invoiceNo", false, {"رقم الفاتورة", "الفاتورة", "رقم الوصل", "رقم السند", "رقم المستند", "n° facture", "numéro facture", "numero facture", "n° pièce", "numéro pièce", "pièce", "piece", "n° document", "facture", "invoice", "invoice no", "invoice number", "receipt number", "receipt", "ticket", "n° ticket", "number", "document", "référence facture"}},
        {"date", false, {"التاريخ", "تاريخ", "تاريخ الفاتورة", "تاريخ العملية", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", false, {"المورد", "الممون", "اسم المورد", "fournisseur", "nom fournisseur", "supplier", "vendor", "partenaire", "partner", "tiers"}},
        {"product", false, {"اسم المنتج", "المنتج", "اسم الصنف", "الصنف", "المادة", "اسم المادة", "السلعة", "البضاعة", "الاسم", "اسم", "designation", "désignation", "libellé article", "article", "produit", "nom du produit", "nom", "libellé", "libelle", "name", "item", "item name", "product", "product name"}},
        {"qty", false, {"الكمية", "كمية", "العدد", "quantité", "quantite", "qté", "qte", "qty", "quantity"}},
        {"price", false, {"سعر الشراء", "سعر الوحدة", "السعر", "التكلفة", "prix d'achat", "prix achat", "prix unitaire", "pu", "prix", "coût", "cost", "unit price", "price"}},
        {"lineTotal", false, {"المبلغ", "مبلغ السطر", "القيمة", "montant", "montant ht", "montant ttc", "total ligne", "sous-total", "sous total", "line total", "subtotal", "net sales", "gross sales", "amount"}},
        {"total", false, {"الإجمالي", "الاجمالي", "المجموع", "إجمالي الفاتورة", "الصافي", "net à payer", "net a payer", "total", "total ttc", "total facture", "montant total", "total amount", "grand total"}},
        {"paid", false, {"المدفوع", "مدفوع", "المسدد", "المقبوض", "payé", "paye", "montant payé", "réglé", "regle", "acompte", "paid", "amount paid"}},
        {"remaining", false, {"المتبقي", "الباقي", "الدين", "آجل", "reste", "reste à payer", "reste a payer", "remaining", "due", "balance due", "amount due"}},
    }},
    {ImportKind::expenses, {
        {"date", false, {"التاريخ", "تاريخ", "تاريخ الفاتورة", "تاريخ العملية", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"title", false, {"البيان", "الوصف", "المصروف", "نوع المصروف", "ملاحظة", "libellé", "libelle", "désignation", "designation", "dépense", "depense", "charge", "motif", "description", "expense", "title", "note"}},
        {"amount", true, {"المبلغ", "القيمة", "التكلفة", "montant", "somme", "amount", "value", "total"}},
        {"category", false, {"الفئة", "التصنيف", "النوع", "catégorie", "categorie", "rubrique", "category", "type"}},
    }},
    {ImportKind::customerPayments, {
        {"date", false, {"التاريخ", "تاريخ", "تاريخ الفاتورة", "تاريخ العملية", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", true, {"العميل", "الزبون", "اسم العميل", "client", "nom client", "customer", "customer name", "tiers"}},
        {"amount", true, {"المبلغ", "المقبوض", "المدفوع", "montant", "montant reçu", "amount", "paid"}},
        {"method", false, {"طريقة الدفع", "وسيلة الدفع", "نوع الدفع", "mode de paiement", "mode paiement", "mode de règlement", "mode reglement", "règlement", "payment method", "payment type", "payment"}},
        {"note", false, {"ملاحظة", "ملاحظات", "البيان", "الوصف", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    {ImportKind::supplierPayments, {
        {"date", false, {"التاريخ", "تاريخ", "تاريخ الفاتورة", "تاريخ العملية", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", true, {"المورد", "الممون", "اسم المورد", "fournisseur", "supplier", "vendor", "tiers"}},
        {"amount", true, {"المبلغ", "المدفوع", "montant", "montant payé", "amount", "paid"}},
        {"method", false, {"طريقة الدفع", "وسيلة الدفع", "نوع الدفع", "mode de paiement", "mode paiement", "mode de règlement", "mode reglement", "règlement", "payment method", "payment type", "payment"}},
        {"note", false, {"ملاحظة", "ملاحظات", "البيان", "الوصف", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    };
    std::map<ImportKind, std::vector<ImportField>> table;
    for (const auto& [kind, fields] : raw) {
        std::vector<ImportField>& out = table[kind];
        for (const RawField& f : fields) {
            ImportField field;
            field.key = QString::fromLatin1(f.key);
            field.required = f.required;
            for (const char* alias : f.aliases) {
                field.aliases << QString::fromUtf8(alias);
                field.normalAliases << ImportSchema::normHeader(field.aliases.last());
            }
            out.push_back(std::move(field));
        }
    }
    table[ImportKind::skip];
    return table;
}

const std::map<ImportKind, std::vector<ImportField>>& table() {
    static const std::map<ImportKind, std::vector<ImportField>> fields = buildTable();
    return fields;
}

}  // namespace

const std::vector<ImportField>& ImportSchema::fields(ImportKind kind) { return table().at(kind); }

const ImportField* ImportSchema::field(ImportKind kind, const QString& key) {
    for (const ImportField& f : fields(kind))
        if (f.key == key) return &f;
    return nullptr;
}

QString ImportSchema::normHeader(const QString& text) {
    // Bracketed parts first: "Prix (TTC)" is a price.
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')');
            const qsizetype end = text.indexOf(close, i + 1);
            if (end >= 0) {
                s.append(QLatin1Char(' '));
                i = end;
                continue;
            }
        }
        s.append(c);
    }
    const QString k = ImportValues::key(s);
    QString out;
    out.reserve(k.size());
    for (QChar c : k) {
        switch (c.unicode()) {
            case u'é': case u'è': case u'ê': case u'ë': out.append(QLatin1Char('e')); continue;
            case u'à': case u'â': out.append(QLatin1Char('a')); continue;
            case u'ù': case u'û': out.append(QLatin1Char('u')); continue;
            case u'ô': out.append(QLatin1Char('o')); continue;
            case u'î': case u'ï': out.append(QLatin1Char('i')); continue;
            case u'ç': out.append(QLatin1Char('c')); continue;
            case u'°': continue;
            default: break;
        }
        out.append(c.isLetterOrNumber() || c == QLatin1Char(' ') ? c : QLatin1Char(' '));
    }
    static const QString article = QStringLiteral(u"ال");
    if (out.startsWith(article)) out.remove(0, article.size());
    return out.simplified();
}

int ImportSchema::matchScore(const QString& header, const ImportField& field) {
    return matchScoreNormal(normHeader(header), field);
}

int ImportSchema::matchScoreNormal(const QString& n, const ImportField& field) {
    if (n.isEmpty() || n.contains(QStringLiteral("point"))) return 0;
    bool words = false;
    for (const QString& a : field.normalAliases) {
        if (a.isEmpty()) continue;
        if (n == a) return 3;
        if (a.size() < 3 || words) continue;
        words = n.startsWith(a + QLatin1Char(' ')) || n.endsWith(QLatin1Char(' ') + a) ||
                n.contains(QLatin1Char(' ') + a + QLatin1Char(' '));
    }
    return words ? 2 : 0;
}

}  // namespace kavlo::import
