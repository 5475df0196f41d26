// The desktop frame (app/screens/desktop): home, side bar, sync status, supervisor home, and
// the notifications (app/screens/notifications_screen, app/services), in French.
// desktop_ar.cpp and desktop_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry desktopFrTexts[] = {
    // Home screen and its bell
    {"notifications", "Notifications"},
    {"offline_banner", "Hors ligne — vos modifications sont enregistrées sur cet appareil et envoyées à la reconnexion"},
    // Notifications and reminders
    {"expiry_expired", "Expiré"},
    {"expiry_expired_status", "expiré"},
    {"expiry_today_status", "expire aujourd’hui"},
    {"book_reminder_due", "Encaisser chez {name}"},
    {"notif_title_expiry", "Alerte d’expiration du stock"},
    {"notif_body_expiry", "Produit « {name} » — {status} ; quantité restante : {qty}."},
    {"notif_title_contract_expiring", "Contrat bientôt expiré"},
    {"notif_body_contract_expiring", "Contrat {name} expire dans {days} jours"},
    {"notif_title_negative_balance", "Solde négatif"},
    {"notif_body_negative_balance", "Compte {name} solde {amount}"},
    {"add_reminder", "Ajouter un rappel"},
    {"reminder_title", "Titre du rappel"},
    {"reminder_date", "Date du rappel"},
    {"reminder_time", "Heure du rappel"},
    {"notif_channel_name", "Alertes Kavlo"},
    {"notif_channel_desc", "Alertes de stock, salaires, dettes et rappels"},
    {"notif_title_low_stock", "Stock faible"},
    {"notif_body_low_stock", "{name} - il reste {qty}"},
    {"notif_title_salary_due", "Salaire à venir"},
    {"notif_body_salary_due", "Salaire de {name} dans {days} jours"},
    {"notif_title_salary_today", "Salaire dû aujourd’hui"},
    {"notif_body_salary_today", "Salaire de {name} dû aujourd'hui"},
    {"notif_title_customer_overdue", "Dette en retard"},
    {"notif_body_customer_overdue", "{name}: {days} jours de retard - {amount}"},
    {"notif_title_supplier_due", "Paiement fournisseur dû"},
    {"notif_body_supplier_due", "{name}: paiement en retard de {days} jours - {amount}"},
    {"notif_title_backup_reminder", "Rappel de sauvegarde"},
    {"notif_body_backup_reminder", "Aucune sauvegarde depuis {days} jours. Ouvrez les paramètres pour sauvegarder sur Drive."},
    {"notif_title_admin_broadcast", "Avis de Kavlo"},
    {"notif_title_book_reminder", "Rappel d’encaissement"},
    {"count_days_left_one", "{n} jour restant"},
    {"count_days_left_two", "{n} jours restants"},
    {"count_days_left_few", "{n} jours restants"},
    {"count_days_left_many", "{n} jours restants"},
    // Sync status of the home
    {"sync_push_failed", "Le dernier envoi a échoué"},
    {"sync_rejected_books", "Refusé par le serveur : {books}"},
    // Notifications
    {"notifications_title", "Notifications"},
    {"notifications_empty", "Aucune notification"},
    {"notifications_emptyDesc", "Les alertes de stock, paiements, etc. apparaîtront ici"},
    {"notifications_clearAll", "Tout effacer"},
    {"notifications_confirmClear", "Effacer toutes les notifications?"},
    {"notifications_yes", "Effacer"},
    {"notifications_cancel", "Annuler"},
    {"notifications_justNow", "À l'instant"},
    {"notifications_minutesAgo", "min"},
    {"notifications_hoursAgo", "h"},
    {"notifications_daysAgo", "j"},
    // Supervisor home
    {"supervisor_logout", "Déconnexion"},
    {"supervisor_confirm_logout", "Se déconnecter ?"},
    {"supervisor_cancel", "Annuler"},
    {"supervisor_supervisor", "Superviseur"},
    // Home sync status
    {"home_merchant", "Marchand"},
    {"home_institution", "Institution"},
    {"home_sync", "Synchroniser"},
    {"home_syncDone", "Synchronisé"},
    {"home_syncFailed", "Échec de la synchronisation"},
    {"home_neverSynced", "Jamais synchronisé"},
    {"home_lastSync", "Dernière synchro"},
    {"home_pendingUpload", "en attente d'envoi"},
    // Desktop navigation
    {"nav_home", "Accueil"},
    {"nav_close_all_tabs", "Fermer tous les onglets"},
    {"nav_section_main", "Principal"},
    {"nav_section_finance", "Finances"},
    {"nav_section_documents", "Documents"},
    // Sync status: a push too large for the server
    {"sync_too_large_books", "Trop volumineux pour le serveur : {books}. Les données restent sur cet appareil et sont renvoyées à la prochaine synchronisation."},
    // Sync status: changes that wait for a big list pushed a moment ago
    {"sync_push_waits", "Envoi des changements dans {n} s"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::desktopFr = desktopFrTexts;
