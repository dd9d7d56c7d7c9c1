#pragma once

#include <QWidget>

namespace tav::ui {

// The settings window's round selection mark, 16 × 16: chosen, filled with the accent, a
// 1.5 px accent ring and a 6 px dot in the readable colour on the accent; not chosen,
// transparent with a 1.5 px ring in the border colour.
class RadioMark : public QWidget
{
    Q_OBJECT
public:
    explicit RadioMark(bool selected, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

} // namespace tav::ui
