#pragma once

#include "ui/text/text_block.h"

#include <QWidget>

namespace tav::ui {

// A 14-pixel icon, 8 pixels of gap and the wrapped text (12, line height 1.4), both in the
// colour.
class NoticeLine : public QWidget
{
    Q_OBJECT
public:
    NoticeLine(
        const QString &text, TextBlock::ColorRole color, char32_t icon, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextBlock::ColorRole m_color;
    char32_t m_icon;
    TextBlock *m_text;
};

} // namespace tav::ui
