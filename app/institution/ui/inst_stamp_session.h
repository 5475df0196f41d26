#pragma once
// The stamping tool's work on one document: its pages, the marks placed on them, the page shown,
// the selected mark, and the reading, exporting and sharing, each on a worker. It belongs to the
// tool's tab (its root), not to the screen that shows it: the root builds its screen again (a
// reload of the module's lists, a change of language) and the new screen shows the same work.
// Nothing of it is stored; it ends with the tab.

#include "documents/core/stamp_document.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>

#include <optional>
#include <vector>

class AppFolders;
class Clock;
class FileDialogs;
class PdfRasterizer;
class ShareSheet;

namespace kavlo::institution {

class InstStampSession : public QObject {
    Q_OBJECT
public:
    // What the tool reaches; any may be missing (a frame built without the program): the action
    // that needs it then does nothing.
    struct Services {
        PdfRasterizer* rasterizer = nullptr;
        FileDialogs* fileDialogs = nullptr;
        ShareSheet* shareSheet = nullptr;
        const AppFolders* folders = nullptr;
        const Clock* clock = nullptr;
    };

    explicit InstStampSession(Services services, QObject* parent = nullptr);

    // The session of a tab: made on the first call as a child of `owner`, found afterwards.
    static InstStampSession* of(QObject* owner, const Services& services);

    bool busy() const { return busy_; }
    bool orgLoaded() const { return orgLoaded_; }
    bool hasDocument() const { return !document_.pages.empty(); }
    const StampDocument& document() const { return document_; }
    int pageIndex() const { return pageIndex_; }
    const std::vector<StampMark>& marks() const { return marks_; }
    std::optional<int> selected() const { return selected_; }
    const QImage& stampImage() const { return stamp_; }
    const QImage& signatureImage() const { return signature_; }

    // Reads the organisation's stamp and signature from their files, once per session (a stamp
    // registered meanwhile is used by the next session).
    QCoro::Task<> loadOrg(QString stampPath, QString signaturePath);

    // Asks for a photo or a PDF with the file dialog, then reads it (openPhoto / openPdf); a
    // cancelled dialog changes nothing and says nothing. Nothing while a document is loaded.
    QCoro::Task<> pickPhoto(QString dialogTitle);
    QCoro::Task<> pickPdf(QString dialogTitle);
    // Reads bytes as the document; a fault is said (message) and leaves the session as it was.
    QCoro::Task<> openPhoto(QByteArray bytes);
    QCoro::Task<> openPdf(QByteArray bytes);

    // Adds a mark of that kind on the page shown and selects it; false (nothing added) for a stamp
    // or a signature that is not registered.
    bool addMark(StampMarkKind kind, const QDate& today);
    void select(std::optional<int> index);
    void removeSelected();
    // The gestures on the selected mark, over a page box of `box` pixels.
    void dragSelected(QPointF delta, QSizeF box);
    void scaleSelected(double factor);
    void turnSelected(double radians);
    // Shows another page (held within the pages) and clears the selection.
    void showPage(int index);

    // Writes the stamped file and hands it to the share sheet with `subject`.
    QCoro::Task<> exportAndShare(QString subject);
    // The file written by the last export ("" before).
    const QString& lastExport() const { return lastExport_; }

signals:
    void changed();
    // A message to show: a failure (in red) or a hint, by its text key.
    void message(const QString& key, bool failure);

private:
    QCoro::Task<> open(QByteArray bytes, bool pdf);
    void setBusy(bool busy);
    void take(StampDocument document);

    Services services_;
    bool busy_ = false;
    bool orgLoaded_ = false;
    bool orgAsked_ = false;
    StampDocument document_;
    int pageIndex_ = 0;
    std::vector<StampMark> marks_;
    std::optional<int> selected_;
    QImage stamp_;
    QImage signature_;
    QString lastExport_;
};

}  // namespace kavlo::institution
