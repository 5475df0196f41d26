#pragma once
// The organisation profile's editor (the institution's invoice header): the logo, the stamp and the
// signature (a tap on a square, or its upload button, picks one), the identity, contact and bank
// texts, the tax tile (the switch, the default rate as typed, the payment numbers the documents
// print), the three-line legal note, and the next invoice serial as stored (read only). A save writes over the profile as stored now
// (institution_profile.h: saveOrgProfile) and says "Saved"; the editor stays open on what was saved.

#include "institution/core/institution_profile.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <map>

class AppFolders;
class Clock;
class FileDialogs;
class KavloButton;
class KavloField;
class KavloSegmented;
class QLabel;
class QPlainTextEdit;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

struct OrgProfileEditorInputs {
    books::Books* books = nullptr;
    QString language = QStringLiteral("ar");
    // Picking an image; none: the upload buttons pick nothing.
    FileDialogs* fileDialogs = nullptr;
    const AppFolders* folders = nullptr;
    const Clock* clock = nullptr;
    // Told after each successful save (the module's state reads the profile again).
    std::function<void()> saved;
};

class OrgProfileEditor : public QWidget {
    Q_OBJECT
public:
    explicit OrgProfileEditor(OrgProfileEditorInputs inputs, QWidget* parent = nullptr);

    const OrgProfileForm& form() const { return form_; }
    KavloField* field(const QString& key) const;
    QPlainTextEdit* legalNote() const { return legalNote_; }
    KavloSegmented* taxSwitch() const { return tax_; }
    // The image tile's path as the editor holds it ("logo", "stamp" or "signature").
    QString imagePath(const QString& member) const;
    void setImagePath(const QString& member, const QString& path);
    // Saves what the editor shows; true when it was stored.
    bool save();

private:
    QWidget* imageTile(const QString& member, const char* titleKey);
    void showImage(const QString& member);
    QCoro::Task<> pick(QString member);
    QCoro::Task<> openPaymentNumbers();
    void readFields();

    OrgProfileEditorInputs inputs_;
    OrgProfileForm form_;
    std::map<QString, KavloField*> fields_;
    std::map<QString, QLabel*> pictures_;
    std::map<QString, KavloButton*> imageButtons_;
    KavloSegmented* tax_ = nullptr;
    QWidget* rateRow_ = nullptr;
    QLabel* nextSerial_ = nullptr;
    QPlainTextEdit* legalNote_ = nullptr;
};

}  // namespace kavlo::institution
