#pragma once
// The dialog after a new sale is saved: print the invoice or export it as a PDF file and share it,
// as often as wanted, then close. Neither action changes the sale; a failure is shown as a red
// message and leaves the dialog open.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class KavloButton;

namespace kavlo::shop {

class InvoiceExportService;

class PostSaveActionsView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString language;
        QString currency;  // the editor's
        Json sale;
        TextMap shopInfo;  // the editor's current shop information, not the sale's copy
    };
    PostSaveActionsView(Inputs inputs, InvoiceExportService& exporter, QWidget* parent = nullptr);

    KavloButton* printButton() const { return print_; }
    KavloButton* exportButton() const { return export_; }
    KavloButton* closeButton() const { return close_; }

    // The name the PDF is saved and shared under: the sale's "invoiceName", else "invoice".
    static QString fileNameOf(const Json& sale);

    QCoro::Task<> print();
    QCoro::Task<> exportPdf();

signals:
    void closeRequested();

private:
    Inputs in_;
    InvoiceExportService& exporter_;
    KavloButton* print_;
    KavloButton* export_;
    KavloButton* close_;
};

// Completes when the dialog is closed (its close action or a click outside).
QCoro::Task<> showPostSaveActions(QWidget* context, InvoiceExportService& exporter, PostSaveActionsView::Inputs inputs);

}  // namespace kavlo::shop
