#pragma once

class QWidget;

namespace orca {

/// Centres a dialog on the window of its parent, else on its screen.
void centreOnOwner(QWidget& dialog);

}  // namespace orca
