#pragma once

class QWidget;

namespace ov {

// Puts a top-level window in the middle of its screen's available area, the screen less its panels and
// docks, at the size it will be shown with.
void CentreOnAvailableArea(QWidget *window);

} // namespace ov
