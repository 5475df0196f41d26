#pragma once
// Wraps a screen and watches every key press of the application while it exists, handing
// wedge-scanner bursts to its callback without any field needing the focus.
//
// The scanner belongs to the screen in view: while the screen is hidden (another tab) the keys go
// on untouched; while a page or a lock lies over it, a scan is held: it reaches neither the screen
// nor the page (its Enter is swallowed and the code it typed into the page's field taken out).

#include "widgets/barcode_wedge.h"

#include <QWidget>

#include <functional>

class BarcodeWedgeListener : public QWidget {
    Q_OBJECT
public:
    BarcodeWedgeListener(QWidget* wrapped, std::function<void(const QString&)> onScan, const Clock& clock,
                         QWidget* parent = nullptr);
    ~BarcodeWedgeListener() override;

    QWidget* wrapped() const { return wrapped_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeScan(const QString& code);

    QWidget* wrapped_;
    std::function<void(const QString&)> onScan_;
    BarcodeWedge wedge_;
};
