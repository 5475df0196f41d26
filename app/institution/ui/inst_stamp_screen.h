#pragma once
// The institution's document stamping tool: a photo or a PDF (every page at 150 dpi) brought in,
// the organisation's stamp, signature and today's date placed on its pages, moved (a drag),
// resized and turned (a pinch or a turn on a touchpad), removed with the selected mark's badge,
// then written as a PNG (a photo) or an A4 PDF (a PDF) and handed to the share sheet. The work is
// the tab's session (inst_stamp_session.h); this screen shows it.

#include "institution/ui/inst_stamp_session.h"
#include "ui/kavlo_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class Clock;
class KavloButton;
class KavloIconButton;
class KavloSpinner;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace kavlo::institution {

class InstStampPageView;

struct InstStampScreenInputs {
    InstStampSession* session = nullptr;
    QString language = QStringLiteral("ar");
    const Clock* clock = nullptr;
    // The organisation's images as the profile names them ("" when not registered).
    QString stampPath;
    QString signaturePath;
    // Opens the organisation profile's editor, where the stamp and the signature are registered.
    std::function<void()> openSettings;
};

class InstStampScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstStampScreen(InstStampScreenInputs inputs, QWidget* parent = nullptr);

    InstStampSession* session() const { return session_; }
    InstStampPageView* pageView() const { return view_; }
    // The tools: "stamp", "signature" or "date" (as a tap on its button).
    void useTool(StampMarkKind kind);
    // The share action of the toolbar and of the title bar.
    void share();

private:
    QWidget* emptyState();
    QWidget* editor();
    QWidget* toolbar();
    QToolButton* tool(kavlo::Icon icon, const char* key, StampMarkKind kind);
    void refresh();
    void tell(const QString& key, bool failure);
    QCoro::Task<> needRegister();
    QString t(const char* key) const;

    InstStampScreenInputs inputs_;
    QPointer<InstStampSession> session_;
    QStackedLayout* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* editor_ = nullptr;
    QLabel* warning_ = nullptr;
    KavloSpinner* spinner_ = nullptr;
    QList<KavloButton*> pickButtons_;
    KavloIconButton* shareIcon_ = nullptr;
    KavloButton* shareButton_ = nullptr;
    QList<QToolButton*> tools_;
    QWidget* pageBar_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    KavloIconButton* previous_ = nullptr;
    KavloIconButton* next_ = nullptr;
    InstStampPageView* view_ = nullptr;
};

// The page area: the page shown, as large as fits, with its marks over it.
class InstStampPageView : public QWidget {
    Q_OBJECT
public:
    explicit InstStampPageView(InstStampSession* session, QWidget* parent = nullptr);

    // The page box in the view's coordinates (empty without a document).
    QRectF pageBox() const;
    // The mark's box in its own coordinates (origin at its centre) and its place in the view.
    QSizeF markBox(const StampMark& mark) const;
    QTransform markToView(const StampMark& mark) const;
    // The delete badge of a mark, in the mark's coordinates.
    QRectF badge(const StampMark& mark) const;
    // The top mark of the page shown under a point of the view.
    std::optional<int> markAt(QPointF point) const;
    // The page shown as last scaled to its box, in device pixels (null before the first scaling).
    const QImage& scaledPage() const { return scaled_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    // Scales the page to `size` on a worker, then paints again; one at a time.
    QCoro::Task<> scale(QImage page, QSize size);

    QPointer<InstStampSession> session_;
    std::optional<QPointF> dragFrom_;
    // A 150 dpi page is 1240 x 1754 pixels: scaled smoothly in every paint it held the window at
    // the page's first show and at each step of a drag. It is scaled once per page and box size,
    // off the window, and drawn as it is; until then the page is drawn unsmoothed.
    QImage scaled_;
    qint64 scaledFrom_ = 0;  // the page's QImage::cacheKey
    bool scaling_ = false;
};

}  // namespace kavlo::institution
