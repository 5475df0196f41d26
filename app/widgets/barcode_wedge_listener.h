#pragma once
// Wraps a screen and watches every key press of the application while it exists, handing
// wedge-scanner bursts to its callback without any field needing the focus.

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
    QWidget* wrapped_;
    BarcodeWedge wedge_;
};
