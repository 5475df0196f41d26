#include "screens/settings/settings_texts.h"

#include <QHash>

namespace settings {

namespace {

struct Row {
    const char* key;
    const char* en;
    const char* fr;
    const char* ar;
};

// clang-format off
const Row kRows[] = {
    {"title", "Settings", "Paramètres", "الإعدادات"},
    {"language", "Language", "Langue", "اللغة"},
    {"currency", "Currency", "Devise", "العملة"},
    {"darkMode", "Dark Mode", "Mode Sombre", "الوضع الداكن"},
    {"lock", "App Lock", "Verrouillage", "قفل التطبيق"},
    {"lockSub", "Fingerprint / Face ID / PIN", "Empreinte / Face ID / PIN", "بصمة / Face ID / PIN"},
    {"about", "About the app", "À propos", "حول البرنامج"},
    {"about_sub", "Support, version & developer", "Support, version et développeur", "الدعم والإصدار والمطوّر"},
    {"logout", "Logout", "Déconnexion", "تسجيل الخروج"},
    {"del_acc", "Delete account", "Supprimer le compte", "حذف الحساب"},
    {"del_acc_sub", "Permanently delete your account and all data", "Supprimer définitivement votre compte et vos données",
     "حذف نهائي لحسابك وكل بياناتك"},
    {"del_title", "Delete account permanently?", "Supprimer définitivement le compte ?", "حذف الحساب نهائياً؟"},
    {"del_body",
     "Your account and all your data (inventory, invoices, customers, reports) will be permanently deleted. This cannot be undone.\n\n"
     "You have {d} days to change your mind: simply signing in again during that period cancels the request automatically.",
     "Votre compte et toutes vos données (stock, factures, clients, rapports) seront définitivement supprimés. Cette action est irréversible.\n\n"
     "Vous disposez de {d} jours pour changer d'avis : il suffit de vous reconnecter pendant ce délai pour annuler automatiquement la demande.",
     "سيُحذف حسابك وكل بياناتك (المخزون، الفواتير، العملاء، التقارير) حذفاً نهائياً لا يمكن التراجع عنه.\n\n"
     "لديك مهلة {d} يوماً لتغيير رأيك: يكفي تسجيل الدخول من جديد خلالها ليُلغى الطلب تلقائياً."},
    {"del_confirm_hint", "Type \"DELETE\" to confirm", "Tapez « SUPPRIMER » pour confirmer", "اكتب «حذف» للتأكيد"},
    {"del_confirm_word", "DELETE", "SUPPRIMER", "حذف"},
    {"del_cancel", "Cancel", "Annuler", "تراجع"},
    {"del_go", "Confirm deletion", "Confirmer la suppression", "تأكيد الحذف"},
    {"del_done_title", "Deletion requested", "Suppression demandée", "سُجّل طلب الحذف"},
    {"del_done_body", "Your account will be permanently deleted on {date}.\nSign in before that date to cancel the request.",
     "Votre compte sera définitivement supprimé le {date}.\nConnectez-vous avant cette date pour annuler la demande.",
     "سيُحذف حسابك نهائياً في {date}.\nسجّل الدخول قبل هذا الموعد لإلغاء الطلب."},
    {"del_pending", "Deletion pending", "Suppression en attente", "طلب حذف معلَّق"},
    {"del_pending_sub", "Deletes on {date} — tap to cancel", "Suppression le {date} — appuyez pour annuler",
     "الحذف في {date} — اضغط للإلغاء"},
    {"del_undo_title", "Cancel deletion request?", "Annuler la demande de suppression ?", "إلغاء طلب الحذف؟"},
    {"del_undo_body", "Your account and data will be kept as they are.", "Votre compte et vos données seront conservés tels quels.",
     "سيبقى حسابك وبياناتك كما هي."},
    {"del_undo_go", "Cancel request", "Annuler la demande", "إلغاء الطلب"},
    {"del_undone", "Deletion request cancelled — your account is safe", "Demande annulée — votre compte est en sécurité",
     "أُلغي طلب الحذف — حسابك بأمان"},
    {"del_err", "Request failed. Check your connection and try again.",
     "Échec de la demande. Vérifiez votre connexion et réessayez.", "تعذّر تنفيذ الطلب. تأكد من الاتصال وأعد المحاولة."},
    {"del_err_proof", "Could not verify account ownership. Please sign out, sign in again, and retry.",
     "Impossible de vérifier la propriété du compte. Déconnectez-vous, reconnectez-vous puis réessayez.",
     "تعذّر إثبات ملكية الحساب. سجّل الخروج ثم الدخول من جديد وأعد المحاولة."},
    {"manage_users", "Seller Management", "Gestion des vendeurs", "إدارة البائعين"},
    {"manage_users_sub", "Seller accounts & cashboxes", "Comptes vendeurs et caisses", "حسابات البائعين وصناديقهم"},
};
// clang-format on

const QHash<QString, const Row*>& index() {
    static const QHash<QString, const Row*> table = [] {
        QHash<QString, const Row*> t;
        for (const Row& r : kRows) t.insert(QString::fromLatin1(r.key), &r);
        return t;
    }();
    return table;
}

}  // namespace

QString stext(const QString& language, const QString& key) {
    const Row* row = index().value(key, nullptr);
    if (!row) return key;
    if (language == QLatin1String("en")) return QString::fromUtf8(row->en);
    if (language == QLatin1String("fr")) return QString::fromUtf8(row->fr);
    return QString::fromUtf8(row->ar);
}

QString pick(const QString& language, const QString& ar, const QString& en, const QString& fr) {
    if (language == QLatin1String("fr")) return fr;
    if (language == QLatin1String("en")) return en;
    return ar;
}

QString Currency::name(const QString& language) const {
    if (language == QLatin1String("ar")) return ar;
    if (language == QLatin1String("fr")) return fr;
    return en;
}

const QVector<Currency>& currencies() {
    static const QVector<Currency> list = {
        {"USD", "🇺🇸", "دولار أمريكي", "US Dollar", "Dollar américain"},
        {"SAR", "🇸🇦", "ريال سعودي", "Saudi Riyal", "Riyal saoudien"},
        {"AED", "🇦🇪", "درهم إماراتي", "UAE Dirham", "Dirham émirati"},
        {"MRU", "🇲🇷", "أوقية موريتانية", "Mauritanian Ouguiya", "Ouguiya mauritanienne"},
        {"EGP", "🇪🇬", "جنيه مصري", "Egyptian Pound", "Livre égyptienne"},
        {"DZD", "🇩🇿", "دينار جزائري", "Algerian Dinar", "Dinar algérien"},
        {"MAD", "🇲🇦", "درهم مغربي", "Moroccan Dirham", "Dirham marocain"},
        {"TND", "🇹🇳", "دينار تونسي", "Tunisian Dinar", "Dinar tunisien"},
        {"EUR", "🇪🇺", "يورو", "Euro", "Euro"},
        {"GBP", "🇬🇧", "جنيه إسترليني", "British Pound", "Livre sterling"},
        {"QAR", "🇶🇦", "ريال قطري", "Qatari Riyal", "Riyal qatari"},
        {"KWD", "🇰🇼", "دينار كويتي", "Kuwaiti Dinar", "Dinar koweïtien"},
    };
    return list;
}

const QVector<Country>& recoveryCountries() {
    static const QVector<Country> list = {
        {"+222", "🇲🇷", "موريتانيا"}, {"+966", "🇸🇦", "السعودية"}, {"+971", "🇦🇪", "الإمارات"},
        {"+965", "🇰🇼", "الكويت"},    {"+974", "🇶🇦", "قطر"},      {"+973", "🇧🇭", "البحرين"},
        {"+968", "🇴🇲", "عُمان"},      {"+20", "🇪🇬", "مصر"},       {"+962", "🇯🇴", "الأردن"},
        {"+964", "🇮🇶", "العراق"},    {"+249", "🇸🇩", "السودان"},  {"+967", "🇾🇪", "اليمن"},
        {"+213", "🇩🇿", "الجزائر"},   {"+212", "🇲🇦", "المغرب"},   {"+216", "🇹🇳", "تونس"},
        {"+218", "🇱🇾", "ليبيا"},     {"+961", "🇱🇧", "لبنان"},    {"+963", "🇸🇾", "سوريا"},
    };
    return list;
}

}  // namespace settings
