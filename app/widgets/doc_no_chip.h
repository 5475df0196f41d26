#pragma once
// The small monospace chip that shows a record's document number, always left to right, and
// copies it to the clipboard when clicked.

#include "utils/json_util.h"

#include <QWidget>

class Clipboard;

class DocNoChip : public QWidget {
    Q_OBJECT
public:
    DocNoChip(QString docNo, QString language, bool compact, Clipboard& clipboard, QWidget* parent = nullptr);

    // The compact chip of the record's "docNo" text; a record without one shows nothing.
    static DocNoChip* of(const Json* record, const QString& language, Clipboard& clipboard, QWidget* parent = nullptr);

    QString docNo() const { return docNo_; }
    bool isEmptyChip() const { return docNo_.trimmed().isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont chipFont() const;

    QString docNo_;
    QString language_;
    bool compact_;
    Clipboard& clipboard_;
};
