#pragma once
// Small observable values: a value and a `changed` signal sent only when a write changes it.
// The module selection, the active module, the open document number and the unread count are
// process-wide values of these kinds (see desktop_selection.h, unread_count.h).

#include <QObject>
#include <QString>

class ObservableText : public QObject {
    Q_OBJECT
public:
    explicit ObservableText(QString initial = {}, QObject* parent = nullptr) : QObject(parent), value_(std::move(initial)) {}
    const QString& value() const { return value_; }
    void setValue(const QString& value) {
        if (value == value_) return;
        value_ = value;
        // A copy: a listener may write the value again while others still read the old one.
        const QString sent = value_;
        emit changed(sent);
    }

signals:
    void changed(const QString& value);

private:
    QString value_;
};

class ObservableBool : public QObject {
    Q_OBJECT
public:
    explicit ObservableBool(bool initial = false, QObject* parent = nullptr) : QObject(parent), value_(initial) {}
    bool value() const { return value_; }
    void setValue(bool value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value_);
    }

signals:
    void changed(bool value);

private:
    bool value_;
};

class ObservableInt : public QObject {
    Q_OBJECT
public:
    explicit ObservableInt(int initial = 0, QObject* parent = nullptr) : QObject(parent), value_(initial) {}
    int value() const { return value_; }
    void setValue(int value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value_);
    }

signals:
    void changed(int value);

private:
    int value_;
};
