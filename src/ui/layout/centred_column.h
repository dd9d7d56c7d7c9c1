#pragma once

class QVBoxLayout;
class QWidget;

namespace tav::ui {

// Fills the screen with a column at most maxWidth wide, centred both ways within the margin,
// and returns the column's own layout (no margins, no spacing) for its content.
QVBoxLayout *centredColumn(QWidget *screen, int maxWidth, int margin);

} // namespace tav::ui
