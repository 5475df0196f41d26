/*
 * Holds the fixed table of sheet kinds and their fields with the header words each is known by,
 * and scores how well a sheet's header fits a field. The table is built at first use; while it is
 * built, every alias goes through normHeader, the same normalising that matchScore gives a header,
 * so the two sides compare as plain strings. Fields are looked up by kind and key in that one
 * shared table, which is not changed once built. Kind names go both ways through kindName, the
 * single place where they are spelled.
 */
#include "import/core/import_schema.h"

#include "import/core/import_values.h"

#include <map>

namespace kavlo::import {

// Gives the text name of a kind. kindFromName reads names back by comparing with these strings, so
// changing one here changes both directions, and a name written earlier under the old spelling
// would no longer be recognised.
QString kindName(ImportKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. Such a kind also needs its own entry in buildTable and room in
    // ImportResult::counts, which holds nine places indexed by the kind's value.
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
    // Reached only by a value outside the cases above, such as a bad cast from an integer. It is
    // named like the kind that takes part in no stage, so it can't pass for a kind with data.
    return QStringLiteral("skip");
}

// The inverse of kindName, found by trying each kind in kAllKinds. The comparison is exact, so
// "Sales", "sales " and an empty string all fail.
std::optional<ImportKind> kindFromName(const QString& name) {
    for (ImportKind kind : kAllKinds)
        if (kindName(kind) == name) return kind;
    // An unknown name is told apart from the kind skip: the caller gets no value and has to decide
    // what that means.
    return std::nullopt;
}

namespace {

// A field as typed in the literal table below, kept in plain C strings so that the table stays
// compact; buildTable turns each one into an ImportField.
struct RawField {
    // The name by which code asks for the field, as in field(kind, key). It is read as Latin-1, so
    // it should stay plain ASCII, and it must be unique within its kind because the look-up stops
    // at the first match.
    const char* key;
    // Set on name and sellPrice for products, name for customers and suppliers, amount for
    // expenses, and party and amount for both kinds of payments. Sales and purchases mark no field
    // as required.
    bool required;
    std::vector<const char*> aliases;
};

// The header words of each field, Arabic first, then French, then English. Arabic words are written
// as escapes: the program's sources hold Arabic letters only in the text table.
std::map<ImportKind, std::vector<ImportField>> buildTable() {
    // The same word may stand under several kinds ("name" is in products, customers and
    // suppliers), so a match tells which field a column could be within a kind, not which kind the
    // sheet is. Within a kind, fields may share words in part: "code barre" is an alias of barcode
    // while "code" is one of code, and the scores of matchScoreNormal settle such cases. Purchases
    // have no method field, unlike sales and the payments.
    const std::vector<std::pair<ImportKind, std::vector<RawField>>> raw{
    {ImportKind::products, {
        {"name", true, {"\u0627\u0633\u0645 \u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0633\u0645 \u0627\u0644\u0635\u0646\u0641", "\u0627\u0644\u0635\u0646\u0641", "\u0627\u0644\u0645\u0627\u062F\u0629", "\u0627\u0633\u0645 \u0627\u0644\u0645\u0627\u062F\u0629", "\u0627\u0644\u0633\u0644\u0639\u0629", "\u0627\u0644\u0628\u0636\u0627\u0639\u0629", "\u0627\u0644\u0627\u0633\u0645", "\u0627\u0633\u0645", "designation", "désignation", "libellé article", "article", "produit", "nom du produit", "nom", "libellé", "libelle", "name", "item", "item name", "product", "product name"}},
        {"code", false, {"\u0627\u0644\u0643\u0648\u062F", "\u0643\u0648\u062F", "\u0627\u0644\u0631\u0645\u0632", "\u0631\u0645\u0632", "\u0631\u0642\u0645 \u0627\u0644\u0635\u0646\u0641", "\u0627\u0644\u0645\u0631\u062C\u0639", "\u0627\u0644\u0645\u0631\u062C\u0639 \u0627\u0644\u062F\u0627\u062E\u0644\u064A", "\u0643\u0648\u062F \u0627\u0644\u0635\u0646\u0641", "référence", "reference", "réf", "ref", "code", "code article", "référence interne", "sku", "internal reference", "handle", "item code", "product code"}},
        {"barcode", false, {"\u0627\u0644\u0628\u0627\u0631\u0643\u0648\u062F", "\u0628\u0627\u0631\u0643\u0648\u062F", "\u0643\u0648\u062F \u0628\u0627\u0631", "\u0627\u0644\u0631\u0645\u0632 \u0627\u0644\u0634\u0631\u064A\u0637\u064A", "code barre", "code barres", "code-barres", "codebarre", "gencod", "ean", "ean13", "barcode", "bar code", "upc"}},
        {"buyPrice", false, {"\u0633\u0639\u0631 \u0627\u0644\u0634\u0631\u0627\u0621", "\u0633\u0639\u0631 \u0627\u0644\u062A\u0643\u0644\u0641\u0629", "\u0627\u0644\u062A\u0643\u0644\u0641\u0629", "\u0627\u0644\u0643\u0644\u0641\u0629", "\u062A\u0643\u0644\u0641\u0629", "\u062B\u0645\u0646 \u0627\u0644\u0634\u0631\u0627\u0621", "prix d'achat", "prix achat", "pa", "p.a", "coût", "cout", "prix de revient", "dernier prix d'achat", "cmup", "cost", "cost price", "purchase price", "standard price"}},
        {"sellPrice", true, {"\u0633\u0639\u0631 \u0627\u0644\u0628\u064A\u0639", "\u0627\u0644\u0633\u0639\u0631", "\u0633\u0639\u0631 \u0627\u0644\u062A\u062C\u0632\u0626\u0629", "\u0633\u0639\u0631 \u0627\u0644\u0645\u0641\u0631\u062F", "\u062B\u0645\u0646 \u0627\u0644\u0628\u064A\u0639", "prix de vente", "prix vente", "pv", "p.v", "prix", "prix public", "prix ttc", "prix ht", "sales price", "sale price", "selling price", "price", "default price", "retail price"}},
        {"wholesale", false, {"\u0633\u0639\u0631 \u0627\u0644\u062C\u0645\u0644\u0629", "\u062C\u0645\u0644\u0629", "\u062B\u0645\u0646 \u0627\u0644\u062C\u0645\u0644\u0629", "prix de gros", "prix gros", "wholesale", "wholesale price"}},
        {"quantity", false, {"\u0627\u0644\u0643\u0645\u064A\u0629", "\u0643\u0645\u064A\u0629", "\u0627\u0644\u0645\u062E\u0632\u0648\u0646", "\u0627\u0644\u0631\u0635\u064A\u062F", "\u0631\u0635\u064A\u062F \u0627\u0644\u0645\u062E\u0632\u0648\u0646", "\u0627\u0644\u0645\u0648\u062C\u0648\u062F", "\u0627\u0644\u0645\u062A\u0648\u0641\u0631", "\u0627\u0644\u0643\u0645\u064A\u0629 \u0627\u0644\u0645\u062A\u0648\u0641\u0631\u0629", "quantité", "quantite", "qté", "qte", "stock", "stock réel", "stock reel", "en stock", "quantité en stock", "qté en stock", "quantity", "qty", "on hand", "quantity on hand", "in stock", "stock on hand"}},
        {"unit", false, {"\u0627\u0644\u0648\u062D\u062F\u0629", "\u0648\u062D\u062F\u0629", "\u0648\u062D\u062F\u0629 \u0627\u0644\u0642\u064A\u0627\u0633", "unité", "unite", "unité de vente", "unité de mesure", "unit", "uom", "unit of measure"}},
        {"minStock", false, {"\u062D\u062F \u0627\u0644\u0637\u0644\u0628", "\u0627\u0644\u062D\u062F \u0627\u0644\u0623\u062F\u0646\u0649", "\u062D\u062F \u0627\u0644\u062A\u0646\u0628\u064A\u0647", "stock minimum", "stock mini", "stock alerte", "seuil", "low stock", "reorder point", "min stock"}},
    }},
    {ImportKind::customers, {
        {"name", true, {"\u0627\u0633\u0645 \u0627\u0644\u0639\u0645\u064A\u0644", "\u0627\u0644\u0639\u0645\u064A\u0644", "\u0627\u0633\u0645 \u0627\u0644\u0632\u0628\u0648\u0646", "\u0627\u0644\u0632\u0628\u0648\u0646", "\u0627\u0644\u0627\u0633\u0645", "\u0627\u0633\u0645", "client", "nom client", "nom du client", "intitulé", "intitule", "raison sociale", "nom", "customer", "customer name", "name", "partner"}},
        {"phone", false, {"\u0627\u0644\u0647\u0627\u062A\u0641", "\u0647\u0627\u062A\u0641", "\u0631\u0642\u0645 \u0627\u0644\u0647\u0627\u062A\u0641", "\u0627\u0644\u062C\u0648\u0627\u0644", "\u062C\u0648\u0627\u0644", "\u0645\u0648\u0628\u0627\u064A\u0644", "\u0627\u0644\u0645\u0648\u0628\u0627\u064A\u0644", "\u0631\u0642\u0645 \u0627\u0644\u062C\u0648\u0627\u0644", "téléphone", "telephone", "tél", "tel", "portable", "mobile", "gsm", "phone", "phone number", "customer contacts", "contact"}},
        {"balance", false, {"\u0627\u0644\u0631\u0635\u064A\u062F", "\u0631\u0635\u064A\u062F", "\u0627\u0644\u062F\u064A\u0646", "\u0627\u0644\u062F\u064A\u0648\u0646", "\u0627\u0644\u0645\u0633\u062A\u062D\u0642", "\u0627\u0644\u0645\u0628\u0644\u063A \u0627\u0644\u0645\u0633\u062A\u062D\u0642", "\u0639\u0644\u064A\u0647", "\u0627\u0644\u0645\u062A\u0628\u0642\u064A", "solde", "encours", "dette", "reste à payer", "reste dû", "balance", "outstanding", "amount due", "debt", "total à recevoir", "total a recevoir", "total receivable", "total à payer", "total a payer", "total payable"}},
        {"note", false, {"\u0627\u0644\u0639\u0646\u0648\u0627\u0646", "adresse", "address", "ville", "city", "\u0645\u0644\u0627\u062D\u0638\u0629", "\u0645\u0644\u0627\u062D\u0638\u0627\u062A", "\u0627\u0644\u0628\u064A\u0627\u0646", "\u0627\u0644\u0648\u0635\u0641", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    {ImportKind::suppliers, {
        {"name", true, {"\u0627\u0633\u0645 \u0627\u0644\u0645\u0648\u0631\u062F", "\u0627\u0644\u0645\u0648\u0631\u062F", "\u0627\u0644\u0645\u0645\u0648\u0646", "\u0627\u0644\u0627\u0633\u0645", "\u0627\u0633\u0645", "fournisseur", "nom fournisseur", "intitulé", "intitule", "raison sociale", "nom", "supplier", "vendor", "supplier name", "name", "partner"}},
        {"phone", false, {"\u0627\u0644\u0647\u0627\u062A\u0641", "\u0647\u0627\u062A\u0641", "\u0631\u0642\u0645 \u0627\u0644\u0647\u0627\u062A\u0641", "\u0627\u0644\u062C\u0648\u0627\u0644", "\u062C\u0648\u0627\u0644", "\u0645\u0648\u0628\u0627\u064A\u0644", "\u0627\u0644\u0645\u0648\u0628\u0627\u064A\u0644", "\u0631\u0642\u0645 \u0627\u0644\u062C\u0648\u0627\u0644", "téléphone", "telephone", "tél", "tel", "portable", "mobile", "gsm", "phone", "phone number", "customer contacts", "contact"}},
        {"balance", false, {"\u0627\u0644\u0631\u0635\u064A\u062F", "\u0631\u0635\u064A\u062F", "\u0627\u0644\u062F\u064A\u0646", "\u0627\u0644\u062F\u064A\u0648\u0646", "\u0627\u0644\u0645\u0633\u062A\u062D\u0642", "\u0627\u0644\u0645\u0628\u0644\u063A \u0627\u0644\u0645\u0633\u062A\u062D\u0642", "\u0639\u0644\u064A\u0647", "\u0627\u0644\u0645\u062A\u0628\u0642\u064A", "solde", "encours", "dette", "reste à payer", "reste dû", "balance", "outstanding", "amount due", "debt", "total à recevoir", "total a recevoir", "total receivable", "total à payer", "total a payer", "total payable"}},
        {"note", false, {"\u0627\u0644\u0639\u0646\u0648\u0627\u0646", "adresse", "address", "ville", "city", "\u0645\u0644\u0627\u062D\u0638\u0629", "\u0645\u0644\u0627\u062D\u0638\u0627\u062A", "\u0627\u0644\u0628\u064A\u0627\u0646", "\u0627\u0644\u0648\u0635\u0641", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    {ImportKind::sales, {
        {"invoiceNo", false, {"\u0631\u0642\u0645 \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0631\u0642\u0645 \u0627\u0644\u0648\u0635\u0644", "\u0631\u0642\u0645 \u0627\u0644\u0633\u0646\u062F", "\u0631\u0642\u0645 \u0627\u0644\u0645\u0633\u062A\u0646\u062F", "n° facture", "numéro facture", "numero facture", "n° pièce", "numéro pièce", "pièce", "piece", "n° document", "facture", "invoice", "invoice no", "invoice number", "receipt number", "receipt", "ticket", "n° ticket", "number", "document", "référence facture"}},
        {"date", false, {"\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0639\u0645\u0644\u064A\u0629", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", false, {"\u0627\u0644\u0639\u0645\u064A\u0644", "\u0627\u0644\u0632\u0628\u0648\u0646", "\u0627\u0633\u0645 \u0627\u0644\u0639\u0645\u064A\u0644", "\u0627\u0633\u0645 \u0627\u0644\u0632\u0628\u0648\u0646", "client", "nom client", "customer", "customer name", "partenaire", "partner", "tiers"}},
        {"product", false, {"\u0627\u0633\u0645 \u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0633\u0645 \u0627\u0644\u0635\u0646\u0641", "\u0627\u0644\u0635\u0646\u0641", "\u0627\u0644\u0645\u0627\u062F\u0629", "\u0627\u0633\u0645 \u0627\u0644\u0645\u0627\u062F\u0629", "\u0627\u0644\u0633\u0644\u0639\u0629", "\u0627\u0644\u0628\u0636\u0627\u0639\u0629", "\u0627\u0644\u0627\u0633\u0645", "\u0627\u0633\u0645", "designation", "désignation", "libellé article", "article", "produit", "nom du produit", "nom", "libellé", "libelle", "name", "item", "item name", "product", "product name"}},
        {"qty", false, {"\u0627\u0644\u0643\u0645\u064A\u0629", "\u0643\u0645\u064A\u0629", "\u0627\u0644\u0639\u062F\u062F", "quantité", "quantite", "qté", "qte", "qty", "quantity"}},
        {"price", false, {"\u0633\u0639\u0631 \u0627\u0644\u0648\u062D\u062F\u0629", "\u0627\u0644\u0633\u0639\u0631", "\u0633\u0639\u0631", "\u0633\u0639\u0631 \u0627\u0644\u0628\u064A\u0639", "prix unitaire", "pu", "p.u", "prix", "prix de vente", "unit price", "price", "rate"}},
        {"lineTotal", false, {"\u0627\u0644\u0645\u0628\u0644\u063A", "\u0645\u0628\u0644\u063A \u0627\u0644\u0633\u0637\u0631", "\u0627\u0644\u0642\u064A\u0645\u0629", "montant", "montant ht", "montant ttc", "total ligne", "sous-total", "sous total", "line total", "subtotal", "net sales", "gross sales", "amount"}},
        {"total", false, {"\u0627\u0644\u0625\u062C\u0645\u0627\u0644\u064A", "\u0627\u0644\u0627\u062C\u0645\u0627\u0644\u064A", "\u0627\u0644\u0645\u062C\u0645\u0648\u0639", "\u0625\u062C\u0645\u0627\u0644\u064A \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0627\u0644\u0635\u0627\u0641\u064A", "net à payer", "net a payer", "total", "total ttc", "total facture", "montant total", "total amount", "grand total"}},
        {"paid", false, {"\u0627\u0644\u0645\u062F\u0641\u0648\u0639", "\u0645\u062F\u0641\u0648\u0639", "\u0627\u0644\u0645\u0633\u062F\u062F", "\u0627\u0644\u0645\u0642\u0628\u0648\u0636", "payé", "paye", "montant payé", "réglé", "regle", "acompte", "paid", "amount paid"}},
        {"remaining", false, {"\u0627\u0644\u0645\u062A\u0628\u0642\u064A", "\u0627\u0644\u0628\u0627\u0642\u064A", "\u0627\u0644\u062F\u064A\u0646", "\u0622\u062C\u0644", "reste", "reste à payer", "reste a payer", "remaining", "due", "balance due", "amount due"}},
        {"method", false, {"\u0637\u0631\u064A\u0642\u0629 \u0627\u0644\u062F\u0641\u0639", "\u0648\u0633\u064A\u0644\u0629 \u0627\u0644\u062F\u0641\u0639", "\u0646\u0648\u0639 \u0627\u0644\u062F\u0641\u0639", "mode de paiement", "mode paiement", "mode de règlement", "mode reglement", "règlement", "payment method", "payment type", "payment"}},
    }},
    {ImportKind::purchases, {
        {"invoiceNo", false, {"\u0631\u0642\u0645 \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0631\u0642\u0645 \u0627\u0644\u0648\u0635\u0644", "\u0631\u0642\u0645 \u0627\u0644\u0633\u0646\u062F", "\u0631\u0642\u0645 \u0627\u0644\u0645\u0633\u062A\u0646\u062F", "n° facture", "numéro facture", "numero facture", "n° pièce", "numéro pièce", "pièce", "piece", "n° document", "facture", "invoice", "invoice no", "invoice number", "receipt number", "receipt", "ticket", "n° ticket", "number", "document", "référence facture"}},
        {"date", false, {"\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0639\u0645\u0644\u064A\u0629", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", false, {"\u0627\u0644\u0645\u0648\u0631\u062F", "\u0627\u0644\u0645\u0645\u0648\u0646", "\u0627\u0633\u0645 \u0627\u0644\u0645\u0648\u0631\u062F", "fournisseur", "nom fournisseur", "supplier", "vendor", "partenaire", "partner", "tiers"}},
        {"product", false, {"\u0627\u0633\u0645 \u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0644\u0645\u0646\u062A\u062C", "\u0627\u0633\u0645 \u0627\u0644\u0635\u0646\u0641", "\u0627\u0644\u0635\u0646\u0641", "\u0627\u0644\u0645\u0627\u062F\u0629", "\u0627\u0633\u0645 \u0627\u0644\u0645\u0627\u062F\u0629", "\u0627\u0644\u0633\u0644\u0639\u0629", "\u0627\u0644\u0628\u0636\u0627\u0639\u0629", "\u0627\u0644\u0627\u0633\u0645", "\u0627\u0633\u0645", "designation", "désignation", "libellé article", "article", "produit", "nom du produit", "nom", "libellé", "libelle", "name", "item", "item name", "product", "product name"}},
        {"qty", false, {"\u0627\u0644\u0643\u0645\u064A\u0629", "\u0643\u0645\u064A\u0629", "\u0627\u0644\u0639\u062F\u062F", "quantité", "quantite", "qté", "qte", "qty", "quantity"}},
        {"price", false, {"\u0633\u0639\u0631 \u0627\u0644\u0634\u0631\u0627\u0621", "\u0633\u0639\u0631 \u0627\u0644\u0648\u062D\u062F\u0629", "\u0627\u0644\u0633\u0639\u0631", "\u0627\u0644\u062A\u0643\u0644\u0641\u0629", "prix d'achat", "prix achat", "prix unitaire", "pu", "prix", "coût", "cost", "unit price", "price"}},
        {"lineTotal", false, {"\u0627\u0644\u0645\u0628\u0644\u063A", "\u0645\u0628\u0644\u063A \u0627\u0644\u0633\u0637\u0631", "\u0627\u0644\u0642\u064A\u0645\u0629", "montant", "montant ht", "montant ttc", "total ligne", "sous-total", "sous total", "line total", "subtotal", "net sales", "gross sales", "amount"}},
        {"total", false, {"\u0627\u0644\u0625\u062C\u0645\u0627\u0644\u064A", "\u0627\u0644\u0627\u062C\u0645\u0627\u0644\u064A", "\u0627\u0644\u0645\u062C\u0645\u0648\u0639", "\u0625\u062C\u0645\u0627\u0644\u064A \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u0627\u0644\u0635\u0627\u0641\u064A", "net à payer", "net a payer", "total", "total ttc", "total facture", "montant total", "total amount", "grand total"}},
        {"paid", false, {"\u0627\u0644\u0645\u062F\u0641\u0648\u0639", "\u0645\u062F\u0641\u0648\u0639", "\u0627\u0644\u0645\u0633\u062F\u062F", "\u0627\u0644\u0645\u0642\u0628\u0648\u0636", "payé", "paye", "montant payé", "réglé", "regle", "acompte", "paid", "amount paid"}},
        {"remaining", false, {"\u0627\u0644\u0645\u062A\u0628\u0642\u064A", "\u0627\u0644\u0628\u0627\u0642\u064A", "\u0627\u0644\u062F\u064A\u0646", "\u0622\u062C\u0644", "reste", "reste à payer", "reste a payer", "remaining", "due", "balance due", "amount due"}},
    }},
    {ImportKind::expenses, {
        {"date", false, {"\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0639\u0645\u0644\u064A\u0629", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"title", false, {"\u0627\u0644\u0628\u064A\u0627\u0646", "\u0627\u0644\u0648\u0635\u0641", "\u0627\u0644\u0645\u0635\u0631\u0648\u0641", "\u0646\u0648\u0639 \u0627\u0644\u0645\u0635\u0631\u0648\u0641", "\u0645\u0644\u0627\u062D\u0638\u0629", "libellé", "libelle", "désignation", "designation", "dépense", "depense", "charge", "motif", "description", "expense", "title", "note"}},
        {"amount", true, {"\u0627\u0644\u0645\u0628\u0644\u063A", "\u0627\u0644\u0642\u064A\u0645\u0629", "\u0627\u0644\u062A\u0643\u0644\u0641\u0629", "montant", "somme", "amount", "value", "total"}},
        {"category", false, {"\u0627\u0644\u0641\u0626\u0629", "\u0627\u0644\u062A\u0635\u0646\u064A\u0641", "\u0627\u0644\u0646\u0648\u0639", "catégorie", "categorie", "rubrique", "category", "type"}},
    }},
    {ImportKind::customerPayments, {
        {"date", false, {"\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0639\u0645\u0644\u064A\u0629", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", true, {"\u0627\u0644\u0639\u0645\u064A\u0644", "\u0627\u0644\u0632\u0628\u0648\u0646", "\u0627\u0633\u0645 \u0627\u0644\u0639\u0645\u064A\u0644", "client", "nom client", "customer", "customer name", "tiers"}},
        {"amount", true, {"\u0627\u0644\u0645\u0628\u0644\u063A", "\u0627\u0644\u0645\u0642\u0628\u0648\u0636", "\u0627\u0644\u0645\u062F\u0641\u0648\u0639", "montant", "montant reçu", "amount", "paid"}},
        {"method", false, {"\u0637\u0631\u064A\u0642\u0629 \u0627\u0644\u062F\u0641\u0639", "\u0648\u0633\u064A\u0644\u0629 \u0627\u0644\u062F\u0641\u0639", "\u0646\u0648\u0639 \u0627\u0644\u062F\u0641\u0639", "mode de paiement", "mode paiement", "mode de règlement", "mode reglement", "règlement", "payment method", "payment type", "payment"}},
        {"note", false, {"\u0645\u0644\u0627\u062D\u0638\u0629", "\u0645\u0644\u0627\u062D\u0638\u0627\u062A", "\u0627\u0644\u0628\u064A\u0627\u0646", "\u0627\u0644\u0648\u0635\u0641", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    {ImportKind::supplierPayments, {
        {"date", false, {"\u0627\u0644\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0641\u0627\u062A\u0648\u0631\u0629", "\u062A\u0627\u0631\u064A\u062E \u0627\u0644\u0639\u0645\u0644\u064A\u0629", "date", "date facture", "date pièce", "date piece", "date document", "invoice date", "order date", "created at", "date de création"}},
        {"party", true, {"\u0627\u0644\u0645\u0648\u0631\u062F", "\u0627\u0644\u0645\u0645\u0648\u0646", "\u0627\u0633\u0645 \u0627\u0644\u0645\u0648\u0631\u062F", "fournisseur", "supplier", "vendor", "tiers"}},
        {"amount", true, {"\u0627\u0644\u0645\u0628\u0644\u063A", "\u0627\u0644\u0645\u062F\u0641\u0648\u0639", "montant", "montant payé", "amount", "paid"}},
        {"method", false, {"\u0637\u0631\u064A\u0642\u0629 \u0627\u0644\u062F\u0641\u0639", "\u0648\u0633\u064A\u0644\u0629 \u0627\u0644\u062F\u0641\u0639", "\u0646\u0648\u0639 \u0627\u0644\u062F\u0641\u0639", "mode de paiement", "mode paiement", "mode de règlement", "mode reglement", "règlement", "payment method", "payment type", "payment"}},
        {"note", false, {"\u0645\u0644\u0627\u062D\u0638\u0629", "\u0645\u0644\u0627\u062D\u0638\u0627\u062A", "\u0627\u0644\u0628\u064A\u0627\u0646", "\u0627\u0644\u0648\u0635\u0641", "note", "notes", "remarque", "commentaire", "comment", "memo", "description", "libellé", "libelle", "motif"}},
    }},
    };
    // Becomes the lasting form of the table. The fields of a kind keep the order in which they are
    // typed above.
    std::map<ImportKind, std::vector<ImportField>> table;
    for (const auto& [kind, fields] : raw) {
        // Creates the kind's entry at its first use. The reference stays good while other kinds
        // are added, since a std::map doesn't move its elements.
        std::vector<ImportField>& out = table[kind];
        for (const RawField& f : fields) {
            ImportField field;
            field.key = QString::fromLatin1(f.key);
            field.required = f.required;
            for (const char* alias : f.aliases) {
                // The alias as typed is kept beside its normal form. Both lists grow together, so
                // the same index in each means the same alias.
                field.aliases << QString::fromUtf8(alias);
                // Normalised once here rather than for every header compared. Spellings that
                // differ only in an accent, such as "libellé" and "libelle", end up equal; the
                // repeat is kept, which costs one more comparison and keeps the two lists in step.
                field.normalAliases << ImportSchema::normHeader(field.aliases.last());
            }
            out.push_back(std::move(field));
        }
    }
    // The bare index adds an empty field list for skip. Without it fields(ImportKind::skip) would
    // throw, because the look-up uses at().
    table[ImportKind::skip];
    return table;
}

// The one copy of the table, built by the first caller; C++ makes other threads wait until it is
// ready, and after that it is only read. Nothing that buildTable calls, normHeader included, may
// ask for this table, as entering the initialisation again from inside itself is undefined
// behaviour.
const std::map<ImportKind, std::vector<ImportField>>& table() {
    static const std::map<ImportKind, std::vector<ImportField>> fields = buildTable();
    return fields;
}

}  // namespace

// Returns a reference into the shared table, so callers may keep it for the life of the program. A
// kind without an entry makes at() throw std::out_of_range; skip has an entry and gives an empty
// list.
const std::vector<ImportField>& ImportSchema::fields(ImportKind kind) { return table().at(kind); }

// Walks the few fields of the kind and compares keys exactly. The pointer leads into the shared
// table: it stays valid, and the caller must not delete it.
const ImportField* ImportSchema::field(ImportKind kind, const QString& key) {
    for (const ImportField& f : fields(kind))
        if (f.key == key) return &f;
    // The kind has no such field, as with "method" for purchases or any key at all for skip.
    // Callers have to test for null before reading the field.
    return nullptr;
}

// Brings a header to the form in which it is compared: bracketed parts out, ImportValues::key
// applied, accents folded, punctuation turned into spaces, a leading Arabic article removed and
// spaces reduced to single ones. Aliases take the same path in buildTable, so any change here
// moves both sides together. The result is for comparing, not for showing.
QString ImportSchema::normHeader(const QString& text) {
    // Bracketed parts first: "Prix (TTC)" is a price.
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
            // A bracket is closed only by its own kind, so a ")" inside "[...]" doesn't end the
            // part.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')');
            // Takes the first closing bracket, without counting nested ones. In "a (b (c) d)" the
            // part removed is "(b (c)"; " d)" stays, and its left-over bracket becomes a space
            // further down, which leaves "a d".
            const qsizetype end = text.indexOf(close, i + 1);
            // An opening bracket that is never closed removes nothing. It is copied like any other
            // character and turned into a space by the second loop, so the words after it still
            // count: "prix (ttc" is compared as "prix ttc".
            if (end >= 0) {
                // The space keeps the words on either side apart: "prix(ttc)vente" becomes "prix
                // vente", not "prixvente". Surplus spaces go at the end.
                s.append(QLatin1Char(' '));
                // Moves to the closing bracket itself; the loop's own step then passes over it.
                i = end;
                continue;
            }
        }
        s.append(c);
    }
    // Applied after the brackets are gone, so their content can't affect the key. The cases below
    // list small letters only: an accented capital still present after this call would keep its
    // accent.
    const QString k = ImportValues::key(s);
    QString out;
    out.reserve(k.size());
    for (QChar c : k) {
        // Each "continue" goes on to the next character of the for loop, past the general append
        // below; only the default case leaves the switch and reaches it. A new folding case has to
        // end in "continue" as well, or the character would be appended twice.
        switch (c.unicode()) {
            case u'é': case u'è': case u'ê': case u'ë': out.append(QLatin1Char('e')); continue;
            case u'à': case u'â': out.append(QLatin1Char('a')); continue;
            case u'ù': case u'û': out.append(QLatin1Char('u')); continue;
            case u'ô': out.append(QLatin1Char('o')); continue;
            case u'î': case u'ï': out.append(QLatin1Char('i')); continue;
            case u'ç': out.append(QLatin1Char('c')); continue;
            // Dropped without leaving a space, unlike other signs: "n°facture" becomes "nfacture",
            // while "n° facture" becomes "n facture" through the space it already has.
            case u'°': continue;
            default: break;
        }
        // Letters and digits of any script pass, so Arabic words and unlisted accented letters are
        // kept as they are. Anything else separates words: "code-barres" gives "code barres", and
        // "p.a" gives "p a".
        out.append(c.isLetterOrNumber() || c == QLatin1Char(' ') ? c : QLatin1Char(' '));
    }
    // The two letters alef and lam, the Arabic definite article, written as escapes like the rest
    // of the Arabic here.
    static const QString article = QStringLiteral(u"\u0627\u0644");
    // Makes a word with the article equal to the same word without it. Only the start of the whole
    // text is looked at, once, so an article on a second word stays. A word that merely begins
    // with these two letters loses them too, which does no harm to matching, since the alias loses
    // them in the same way.
    if (out.startsWith(article)) out.remove(0, article.size());
    // Trims the ends and reduces each run of spaces to one. The word tests in matchScoreNormal
    // count on this, as they look for exactly one space on each side of an alias. A header made
    // only of signs ends up empty here.
    return out.simplified();
}

// For a header as it stands in the sheet. Normalising doesn't depend on the field, so a caller
// that tries one header against many fields can call normHeader once and use matchScoreNormal
// instead.
int ImportSchema::matchScore(const QString& header, const ImportField& field) {
    return matchScoreNormal(normHeader(header), field);
}

// Scores a header that has already been through normHeader: 3 when it equals an alias, 2 when it
// contains an alias as whole words, 0 when neither holds; 1 is not used. The gap between 3 and 2
// separates fields that share words: in sales, "sous total" scores 3 for lineTotal and only 2 for
// total, whose alias "total" is its last word. A raw header passed here would miss matches because
// of accents, signs or double spaces.
int ImportSchema::matchScoreNormal(const QString& n, const ImportField& field) {
    // Tested before any alias, so it outweighs even an exact match. "point" counts anywhere in the
    // text, also inside a longer word: "points" scores 0 for every field.
    if (n.isEmpty() || n.contains(QStringLiteral("point"))) return 0;
    // Remembers a whole-word match while the search for an equal alias goes on.
    bool words = false;
    for (const QString& a : field.normalAliases) {
        if (a.isEmpty()) continue;
        // Equality can return at once, as no score is higher. It is tested before the length limit
        // below, so a two-letter alias such as "pv" still matches a header that is exactly "pv".
        if (n == a) return 3;
        // Aliases under three characters are too likely to turn up as a word in an unrelated
        // header, so they count only when equal. The length is that of the normal form, without
        // the Arabic article. Once a whole-word match is found, the remaining aliases are only
        // tested for equality.
        if (a.size() < 3 || words) continue;
        // The alias must be bounded by spaces or by an end of the header: first words, last words,
        // or words in the middle. So "prix" is found in "prix net" but not in "prixnet". An alias
        // of several words has to appear unbroken and in the same order.
        words = n.startsWith(a + QLatin1Char(' ')) || n.endsWith(QLatin1Char(' ') + a) ||
                n.contains(QLatin1Char(' ') + a + QLatin1Char(' '));
    }
    // Decided only after all aliases are seen, since an equal one may come later. For sellPrice,
    // the header "prix ttc" first meets "prix" and sets words, then meets the alias "prix ttc" and
    // scores 3; returning at the first whole-word match would have given 2.
    return words ? 2 : 0;
}

}  // namespace kavlo::import
