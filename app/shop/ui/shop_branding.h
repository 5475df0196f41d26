#pragma once
// The shop's identity on its documents: the compact header drawn above the sale editor's lines and
// above the invoices list, the branding sheet in which the name, phone, address, WhatsApp number
// and logo are edited (with a live preview of the invoice header), and the copy of a picked logo
// into the documents folder.
//
// The shop information map is the module's one shared map (MerchantShopState::shopInfo); values are
// kept as typed and trimmed when drawn. A logo is drawn only when its file exists inside the
// documents folder: a path that came with the books from elsewhere is never read.

#include "storage/record_list.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppFolders;
class Clock;
class FileDialogs;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kavlo::shop {

enum class ShopHeaderLook { editor, list };

// The header over the map's trimmed values; null when all five are empty.
QWidget* shopHeader(const TextMap& info, const QString& documentsDir, ShopHeaderLook look, QWidget* parent = nullptr);
// The preview card of the branding sheet (texts as typed, trimmed here).
QWidget* invoiceHeaderPreview(const QString& language, const QString& documentsDir, const QString& address,
                              const QString& logoPath, const QString& name, const QString& phone, const QString& whatsapp);

// Asks the file picker for one image and stores it, reduced to at most kLogoMaxSide pixels a side
// at quality kLogoQuality, in the documents folder as "shop_logo_<ms>.<extension of the picked
// file's name, lower-cased>" ("jpg" for a format that cannot be written); nothing when no image was
// chosen or anything failed. An earlier logo file is never deleted.
inline constexpr int kLogoMaxSide = 800;
inline constexpr int kLogoQuality = 85;
QCoro::Task<std::optional<QString>> pickAndSaveLogo(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock);

struct ShopBrandingInputs {
    QString language = QStringLiteral("ar");
    QString documentsDir;
    TextMap* info = nullptr;  // the shared map; written only by the save
    // The picker step; none: the logo cannot be changed here.
    std::function<QCoro::Task<std::optional<QString>>()> pickLogo;
    // The module's save of the shop information ("shop").
    std::function<void()> onShopChanged;
    // Opens the payment numbers' editor; none: the button is left out.
    std::function<void(QWidget* from)> openPaymentNumbers;
    // Closes the sheet (set by showShopSettings).
    std::function<void()> close;
};

// The sheet's content: the working copy of the four texts and the logo path, the preview following
// each keystroke; "save" writes the map, saves and closes; "cancel" and the back button drop it all.
class ShopBrandingSheet : public QWidget {
    Q_OBJECT
public:
    explicit ShopBrandingSheet(ShopBrandingInputs inputs, QWidget* parent = nullptr);

    QString workingLogo() const { return logo_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* phoneField() const { return phone_; }
    QLineEdit* addressField() const { return address_; }
    QLineEdit* whatsappField() const { return whatsapp_; }
    QWidget* preview() const { return preview_; }

    QCoro::Task<> pickNew();
    void removeLogo();
    void save();
    void cancel();

    // As tall as all of its content, so the sheet opens whole when the window has the room.
    QSize sizeHint() const override;

private:
    void redraw();
    QWidget* logoBlock();

    ShopBrandingInputs in_;
    QString logo_;
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* address_;
    QLineEdit* whatsapp_;
    QWidget* logoBox_ = nullptr;
    QWidget* preview_ = nullptr;
    QVBoxLayout* logoHolder_ = nullptr;
    QVBoxLayout* previewHolder_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

// Opens the sheet as a layer over the window of `context`; true when it was saved.
QCoro::Task<bool> showShopSettings(QWidget* context, ShopBrandingInputs inputs);

}  // namespace kavlo::shop
