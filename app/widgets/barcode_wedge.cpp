#include "widgets/barcode_wedge.h"

BarcodeWedge::BarcodeWedge(const Clock& clock, std::function<void(const QString&)> onScan)
    : clock_(clock), onScan_(std::move(onScan)) {}

bool BarcodeWedge::handleKey(const Key& key) {
    if (!key.press || key.autoRepeat) return false;
    const timetext::Instant now = clock_.now();
    const qint64 gapMs = (now.microsSinceEpoch - lastKey_.microsSinceEpoch) / 1000;

    if (key.enter) {
        const QString code = buffer_.trimmed();
        buffer_.clear();
        if (code.size() >= minLength && gapMs <= maxGapMs) {
            if (onScan_) onScan_(code);
            return true;
        }
        return false;
    }
    if (key.text.isEmpty() || key.text.at(0).unicode() < 32) return false;
    if (gapMs > maxGapMs) buffer_.clear();
    buffer_ += key.text;
    lastKey_ = now;
    return false;
}
