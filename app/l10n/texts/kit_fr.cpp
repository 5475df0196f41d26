// The UI kit and the shared controls (app/ui, app/widgets), in French.
// kit_ar.cpp and kit_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry kitFrTexts[] = {
    // Program lock
    {"lock_title", "Application verrouillée"},
    {"lock_unlock", "Déverrouiller"},
    // Stock count fields
    {"stock_full_packs", "Emballages complets ({unit})"},
    {"stock_loose_pieces", "Unités en vrac ({unit})"},
    {"stock_count_total", "Total en stock"},
    // Search bar and document numbers
    {"search_hint", "Rechercher"},
    {"search_clear", "Effacer la recherche"},
    {"doc_not_found", "Aucun enregistrement avec ce numéro"},
    {"doc_copy_number", "Copier le numéro"},
    {"doc_number_copied", "Numéro copié"},
    // Barcode and scanner
    {"scan_barcode", "Scanner code-barres"},
    {"barcode", "Code-barres"},
    {"barcode_hint", "Scannez ou saisissez le code-barres"},
    {"enable_torch", "Allumer la lampe"},
    {"switch_camera", "Changer de caméra"},
    {"barcode_exists", "Code-barres déjà enregistré: {name}"},
    {"camera_permission_required", "Permission caméra requise"},
    {"scanner_hid_title", "Scanner prêt à recevoir"},
    {"scanner_hid_hint", "Pointez le scanner vers le code-barres, puis appuyez sur Entrée"},
    {"scanner_com_port", "Port COM"},
    {"scanner_select_port", "Sélectionner un port"},
    {"scanner_baud", "Débit en bauds"},
    {"scanner_connect", "Connecter"},
    {"scanner_disconnect", "Déconnecter"},
    {"scanner_ready", "Scanner connecté et prêt"},
    {"scanner_port_error", "Impossible d'ouvrir le port"},
    {"scanner_connecting", "Connexion en cours…"},
    {"scanner_idle", "Non connecté"},
    // Secure store
    {"secure_store_unavailable", "Le coffre sécurisé du système (trousseau de clés ou Gestionnaire d’identification) n’est pas disponible : Kavlo ne peut pas conserver votre connexion. Vous restez connecté pour cette session seulement et la synchronisation peut être refusée. Vérifiez que le coffre sécurisé est lancé et déverrouillé, puis redémarrez Kavlo."},
    // Table pager (Arabic whatever the interface language)
    {"table_previous", "السابق"},
    {"table_next", "التالي"},
    {"table_rows", "صفوف"},
    // Update dialog
    {"update_title", "Mise à jour disponible"},
    {"update_body", "La version {version} est prête. Elle sera téléchargée, installée, puis l'application redémarrera."},
    {"update_downloading", "Téléchargement de la version {version}…"},
    {"update_later", "Plus tard"},
    {"update_now", "Mettre à jour"},
    {"update_mismatch", "Vérification du fichier échouée"},
    {"update_unsupported", "L'installation des mises à jour n'est pas prise en charge sur ce système."},
    {"update_failed", "Le téléchargement de la mise à jour a échoué"},
    // Cash box guard
    {"cashbox_restricted", "Section restreinte"},
    // Private amounts
    {"private_amount_show", "Afficher"},
    {"private_amount_hide", "Masquer"},
    // Date and time pickers
    {"picker_title_date", "Choisir la date"},
    {"picker_title_time", "Choisir l\u2019heure"},
    {"picker_title_range", "Définir la période"},
    // Books that could not be read
    {"book_unreadable_pulled", "Le serveur a envoyé une copie de {book} illisible. Votre registre est resté tel quel ; la copie a été mise de côté et figurera dans votre prochaine exportation de sauvegarde."},
    {"book_unreadable_stored", "{book} n'a pas pu être lu sur cet appareil. Le texte a été mis de côté pour votre prochaine exportation de sauvegarde et le registre a été vidé pour que vous puissiez continuer ; la copie du serveur revient à la prochaine synchronisation."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::kitFr = kitFrTexts;
