/*
 * Gives a scroll area, newly made or handed in, the kit's look: frameless and skipped by Tab.
 */
#include "ui/kavlo_scroll.h"

namespace kavlo {

void asKitScrollArea(QAbstractScrollArea* area) {
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
}

QScrollArea* scrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    asKitScrollArea(area);
    return area;
}

}  // namespace kavlo
