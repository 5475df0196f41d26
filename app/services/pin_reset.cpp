#include "services/pin_reset.h"

#include <QRandomGenerator>

QString PinReset::newNonce() {
    QString nonce;
    for (int i = 0; i < 6; ++i) nonce += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]);
    return nonce;
}
