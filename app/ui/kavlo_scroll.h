#pragma once
// The kit's scroll area: no frame, and no Tab stop of its own. The keyboard reaches the controls
// inside it, and the area scrolls to show the one that takes the focus; a stop on the area itself
// would show nothing (its scroll bars are the theme's thin thumbs).

#include <QScrollArea>

namespace kavlo {

QScrollArea* scrollArea(QWidget* parent = nullptr);

// The same for a scroll area of another class (one that fits its content, a list).
void asKitScrollArea(QAbstractScrollArea* area);

}  // namespace kavlo
