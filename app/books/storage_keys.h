#pragma once
// Where every list and map of the books is stored: the database ("kavlo", "institution" or
// "personal") and the storage key, each written once here. The key texts are the stored format
// (every device of a workspace and the sync server use them), so they never change.

#include <QString>

#include <array>

namespace kavlo::books {

namespace database {
inline constexpr const char* kMain = "kavlo";
inline constexpr const char* kInstitution = "institution";
inline constexpr const char* kPersonal = "personal";
}  // namespace database

struct StorageKey {
    const char* database;  // one of database::kMain, kInstitution, kPersonal
    const char* key;

    QString databaseName() const { return QString::fromLatin1(database); }
    QString name() const { return QString::fromLatin1(key); }

    friend bool operator==(const StorageKey& a, const StorageKey& b);
};

// Names of the database texts as the store takes them.
inline QString mainDatabase() { return QString::fromLatin1(database::kMain); }
inline QString institutionDatabase() { return QString::fromLatin1(database::kInstitution); }
inline QString personalDatabase() { return QString::fromLatin1(database::kPersonal); }
// The three databases, main first, and whether a name is one of them (a name from the server may be
// anything).
inline bool isDatabaseName(const QString& name) {
    return name == QLatin1String(database::kMain) || name == QLatin1String(database::kInstitution) ||
           name == QLatin1String(database::kPersonal);
}

namespace keys {
using database::kInstitution;
using database::kMain;

// ---- The shop (main database) ------------------------------------------------------------------
inline constexpr StorageKey inventory{kMain, "kavlo_inventory"};
inline constexpr StorageKey customers{kMain, "kavlo_customers"};
inline constexpr StorageKey suppliers{kMain, "kavlo_suppliers"};
inline constexpr StorageKey sales{kMain, "kavlo_sales"};
inline constexpr StorageKey purchases{kMain, "kavlo_purchases"};
inline constexpr StorageKey quotes{kMain, "kavlo_quotes"};
inline constexpr StorageKey expenses{kMain, "kavlo_expenses"};
inline constexpr StorageKey cashTransactions{kMain, "kavlo_cash_transactions"};
inline constexpr StorageKey shopInfo{kMain, "kavlo_shopinfo"};
inline constexpr StorageKey shopEmployees{kMain, "kavlo_employees"};
inline constexpr StorageKey cashbox{kMain, "kavlo_cashbox"};
inline constexpr StorageKey sellerReturns{kMain, "seller_returns"};
inline constexpr StorageKey stockBatches{kMain, "kavlo_stock_batches"};
inline constexpr StorageKey expiryAlerts{kMain, "kavlo_expiry_alerts"};
inline constexpr StorageKey bookReminders{kMain, "kavlo_book_reminders"};
inline constexpr StorageKey bookAccounts{kMain, "kavlo_book_accounts"};
// The currencies the debt book offers before any entry uses them ({"name"} each, in the order added).
inline constexpr StorageKey bookCurrencies{kMain, "kavlo_book_currencies"};
// The import's batch history (shop imports and the debt-book backup import).
inline constexpr StorageKey importBatches{kMain, "kavlo_import_batches"};
inline constexpr StorageKey shopLogo{kMain, "kavlo_shop_logo"};
// Serial counters, stored as the text of a double ("13.0").
inline constexpr StorageKey invoiceSerial{kMain, "kavlo_invoice_seq"};
inline constexpr StorageKey quoteSerial{kMain, "kavlo_quote_seq"};

// ---- The workspace (main database) -------------------------------------------------------------
inline constexpr StorageKey staffAccounts{kMain, "kavlo_app_users"};
inline constexpr StorageKey docCounters{kMain, "kavlo_doc_counters"};
inline constexpr StorageKey inventoryLock{kMain, "kavlo_inv_lock"};
inline constexpr StorageKey profileAvatar{kMain, "kavlo_profile_avatar"};

// ---- Older institution and personal lists, still read from the main database --------------------
inline constexpr StorageKey legacyPersonalTransactions{kMain, "personal_transactions"};
inline constexpr StorageKey legacyPersonalBudget{kMain, "personal_budget"};
inline constexpr StorageKey legacyInstEmployees{kMain, "inst_employees"};
inline constexpr StorageKey legacyInstitutionEmployees{kMain, "institution_employees"};
inline constexpr StorageKey legacyInstExpenses{kMain, "inst_expenses"};
inline constexpr StorageKey legacyInstitutionExpenses{kMain, "institution_expenses"};
inline constexpr StorageKey legacyInstContracts{kMain, "inst_contracts"};
inline constexpr StorageKey legacyInstBanks{kMain, "inst_banks"};
inline constexpr StorageKey legacyInstAssets{kMain, "inst_assets"};

// ---- The institution ---------------------------------------------------------------------------
inline constexpr StorageKey instDocuments{kInstitution, "inst_documents"};
inline constexpr StorageKey instProducts{kInstitution, "inst_products"};
inline constexpr StorageKey instExpiry{kInstitution, "inst_expiry"};
inline constexpr StorageKey instEmployees{kInstitution, "employees"};
inline constexpr StorageKey instExpenses{kInstitution, "expenses"};
inline constexpr StorageKey contracts{kInstitution, "contracts"};
inline constexpr StorageKey banks{kInstitution, "banks"};
inline constexpr StorageKey assets{kInstitution, "assets"};
inline constexpr StorageKey privateAccounts{kInstitution, "private_accounts"};
inline constexpr StorageKey privateDeals{kInstitution, "private_deals"};
inline constexpr StorageKey orgInfo{kInstitution, "org_info"};
// The institution's documents, products and lots beside them: the products' side table (shelf,
// catalogues, carton by product id), the mark of the one-time stock baseline of older invoices
// ("1" once done) and the organisation's three images as synced blobs.
inline constexpr StorageKey instProductMeta{kInstitution, "inst_product_meta"};
inline constexpr StorageKey instStockBaseline{kInstitution, "inst_stock_baseline_v2"};
inline constexpr StorageKey instOrgLogo{kInstitution, "inst_org_logo"};
inline constexpr StorageKey instOrgStamp{kInstitution, "inst_org_stamp"};
inline constexpr StorageKey instOrgSignature{kInstitution, "inst_org_signature"};
// The costs booked against the institution's contracts (deal expenses), one list of records tied
// to a contract by its "id".
inline constexpr StorageKey instContractExpenses{kInstitution, "inst_contract_expenses"};
// The institution's import runs, newest first (the shop's are "kavlo_import_batches").
inline constexpr StorageKey instImportBatches{kInstitution, "inst_import_batches"};

// ---- The cash desk: its own lists, in the database of the desk's section --------------------------
inline constexpr StorageKey sellerCashSessions{kMain, "seller_cash_sessions"};
inline constexpr StorageKey instSellerCashSessions{kInstitution, "seller_cash_sessions"};
inline constexpr StorageKey instSellerReturns{kInstitution, "seller_returns"};

// ---- Stock lots and moves (main database) --------------------------------------------------------
inline constexpr StorageKey stockMoves{kMain, "kavlo_stock_moves"};

// ---- Catalogues, shelves and remembered free lines (shop and institution) -----------------------
inline constexpr StorageKey catalogs{kMain, "kavlo_catalogs"};
inline constexpr StorageKey shelves{kMain, "kavlo_shelves"};
inline constexpr StorageKey freeItems{kMain, "kavlo_free_items"};
inline constexpr StorageKey instCatalogs{kInstitution, "inst_catalogs"};
inline constexpr StorageKey instShelves{kInstitution, "inst_shelves"};

// ---- Payments (main database) -------------------------------------------------------------------
inline constexpr StorageKey bankAccounts{kMain, "kavlo_bank_accounts"};

// ---- Payment numbers printed on documents (the shop's and the institution's) ------------------
inline constexpr StorageKey paymentNumbers{kMain, "kavlo_payment_numbers"};
inline constexpr StorageKey instPaymentNumbers{kInstitution, "inst_payment_numbers"};
}  // namespace keys

// The lists an older version kept in the preferences, moved into the main database once at start-up
// (the preference names are the storage keys).
inline constexpr std::array<StorageKey, 19> kLegacyPreferenceLists{{
    keys::inventory, keys::customers, keys::suppliers, keys::sales, keys::purchases, keys::expenses,
    keys::cashTransactions, keys::shopInfo, keys::shopEmployees, keys::cashbox,
    keys::legacyPersonalTransactions, keys::legacyPersonalBudget, keys::legacyInstEmployees,
    keys::legacyInstitutionEmployees, keys::legacyInstExpenses, keys::legacyInstitutionExpenses,
    keys::legacyInstContracts, keys::legacyInstBanks, keys::legacyInstAssets,
}};

// The lists whose records carry a document number ("docNo"), in the order a document lookup walks
// them: the shop's, then the institution's.
inline constexpr std::array<StorageKey, 18> kNumberedLists{{
    keys::sales, keys::purchases, keys::quotes, keys::customers, keys::suppliers, keys::inventory, keys::expenses,
    keys::shopEmployees, keys::sellerReturns, keys::instDocuments, keys::instProducts, keys::instEmployees,
    keys::instExpenses, keys::contracts, keys::banks, keys::assets, keys::privateAccounts, keys::privateDeals,
}};

}  // namespace kavlo::books
