// The Team & management and Store & billing sections: the linked devices, seller management and
// the user switch, the backup export, the invoice settings, the paid stamp and the import.

#include "screens/settings/settings_screen.h"

#include "app_context.h"
#include "sync/device_services.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/auth/switch_user_screen.h"
#include "screens/linked_devices_screen.h"
#include "screens/settings/paye_stamp_settings.h"
#include "screens/settings/settings_texts.h"
#include "screens/settings/settings_tiles.h"
#include "storage/backup_export.h"
#include "account/seller_service.h"
#include "utils/bidi.h"
#include "widgets/switch_user_button.h"

#include <QDir>

using namespace settings;

QList<QWidget*> SettingsScreen::adminItems() {
    const QString lang = language();
    AppContext& ctx = context_;
    QList<QWidget*> out;
    for (Item item : visibleItems(Section::team, access())) {
        QWidget* w = nullptr;
        SettingsTile::Spec spec;
        switch (item) {
        case Item::myDevices:
            spec.icon = QStringLiteral("devices");
            spec.title = t("my_devices");
            spec.subtitle = t("current_device");
            spec.onTap = [this] { openMyDevices(); };
            w = new SettingsTile(spec);
            break;
        case Item::sellerManagement:
            spec.icon = QStringLiteral("manage_accounts");
            spec.title = stext(lang, QStringLiteral("manage_users"));
            spec.subtitle = stext(lang, QStringLiteral("manage_users_sub"));
            spec.onTap = [this, lang] {
                openPopup(hooks_.userManagement ? hooks_.userManagement()
                                                : placeholderFor(stext(lang, QStringLiteral("manage_users"))));
            };
            w = new SettingsTile(spec);
            break;
        case Item::switchUser: {
            const QString who = t("mu_who");
            w = new SwitchUserButton(
                state(),
                [who](QWidget* parent, const QString& label, std::function<void()> open) -> QWidget* {
                    SettingsTile::Spec s;
                    s.icon = QStringLiteral("switch_account");
                    s.title = label;
                    s.subtitle = who;
                    s.onTap = std::move(open);
                    return new SettingsTile(s, parent);
                },
                [sellers = ctx.sellers.get()]() -> QCoro::Task<bool> { co_return sellers->hasAny(); },
                [&ctx](QWidget* from) { SwitchUserScreen::open(from, ctx); });
            break;
        }
        case Item::exportBackup:
            spec.icon = QStringLiteral("save");
            spec.title = t("export_backup_title");
            spec.subtitle = t("export_backup_desc");
            spec.onTap = [this] { exportBackup(); };
            w = new SettingsTile(spec);
            break;
        default: break;
        }
        if (!w) continue;
        w->setObjectName(itemName(item));
        out << w;
    }
    return out;
}

QList<QWidget*> SettingsScreen::storeItems() {
    const QString lang = language();
    const Access a = access();
    QList<QWidget*> out;
    for (Item item : visibleItems(Section::store, a)) {
        QWidget* w = nullptr;
        SettingsTile::Spec spec;
        switch (item) {
        case Item::invoiceSettings:
            spec.icon = QStringLiteral("receipt_long");
            spec.title = t("invoice_settings");
            spec.subtitle = t("invoice_settings_sub");
            spec.onTap = [this] {
                openPopup(hooks_.invoiceSettings ? hooks_.invoiceSettings() : placeholderFor(t("invoice_settings")));
            };
            w = new SettingsTile(spec);
            break;
        case Item::payeStamp:
            w = new PayeStampSettings(state(), lang, [this](QWidget* page) { openPopup(page); });
            break;
        case Item::import: {
            const bool institution = a.effectiveSection == QStringLiteral("institution");
            spec.icon = QStringLiteral("drive_folder_upload");
            spec.title = t("imp_title");
            spec.subtitle = t("imp_tile_sub");
            spec.onTap = [this, institution] {
                QWidget* page = hooks_.importWizard ? hooks_.importWizard(institution) : nullptr;
                openPopup(page ? page : placeholderFor(t("imp_title")));
            };
            w = new SettingsTile(spec);
            break;
        }
        default: break;
        }
        if (!w) continue;
        w->setObjectName(itemName(item));
        out << w;
    }
    return out;
}

void SettingsScreen::openMyDevices() { openPopup(new LinkedDevicesScreen(context_)); }

QCoro::Task<> SettingsScreen::exportBackup() {
    const QString lang = language();
    // Only the owner is offered the export; a call from any other role does nothing.
    if (state().role() != UserRole::owner) co_return;
    try {
        const QString path = backup_export::write(context_.store, *context_.platform.folders, *context_.clock);
        // A path reads left to right in every language.
        showMessage(KavloLocalizations::t(lang, "export_backup_saved") + QStringLiteral(": ") + ltrIsolate(QDir::toNativeSeparators(path)),
                    false, 5000);
    } catch (const std::exception& e) {
        showMessage(KavloLocalizations::t(lang, "export_backup_failed") + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                    true);
    }
}
