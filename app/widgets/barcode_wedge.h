#pragma once
// Recognises a keyboard-wedge scanner: a burst of at least 4 printable characters, each at most
// 100 ms after the one before, ended by Enter. Only the Enter that ends a scan is consumed;
// every other key goes on to the focused control as usual.

#include "utils/clock.h"

#include <QString>

#include <functional>

class BarcodeWedge {
public:
    static constexpr qint64 maxGapMs = 100;
    static constexpr int minLength = 4;

    struct Key {
        bool press = true;        // key down (false: key up)
        bool autoRepeat = false;
        bool enter = false;       // Enter or the keypad's Enter
        QString text;             // the character text the key carries
    };

    BarcodeWedge(const Clock& clock, std::function<void(const QString&)> onScan);

    // True when the key is handled (an Enter that ended a scan).
    bool handleKey(const Key& key);

    QString buffer() const { return buffer_; }

private:
    const Clock& clock_;
    std::function<void(const QString&)> onScan_;
    QString buffer_;
    timetext::Instant lastKey_{0};  // the epoch
};
