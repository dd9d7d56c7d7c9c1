#pragma once

#include "ui/presence/avatar.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace tav::ui {

// A co-worker's pointer, laid out in a box of 240 by 60 with the arrow's tip at its top-left
// corner (the widget covers only the drawn part of that box): the arrow in the
// member colour, and 12 right and 18 below the tip a row of the avatar (22) and, while the mouse
// is over that row, the name tag (the first word of the name on the colour), which opens from the
// left over 140 ms.
class RemoteCursor : public QWidget
{
    Q_OBJECT
public:
    struct Person
    {
        QString name;
        QString email;
        std::optional<QString> picture;
        QColor color;
        friend bool operator==(const Person &, const Person &) = default;
    };

    explicit RemoteCursor(const Person &person, const QColor &neutral, QWidget *parent = nullptr);

    void setPerson(const Person &person);
    const Person &person() const { return m_person; }
    void setNeutralColor(const QColor &neutral);
    // Everything is drawn at this scale about the top-left corner (the widget grows with it).
    void setScale(double scale);
    double scale() const { return m_scale; }
    // The row of the avatar and the name tag, in this widget's coordinates (the part that takes
    // the mouse).
    QRect rowRect() const;
    bool isHovered() const { return m_hovered; }
    // The name tag's shown width now (0 when hidden).
    double tagWidth() const { return m_tagWidth; }
    QString tagText() const;
    // The mouse entered or left the row (the layer follows the mouse over the view beneath).
    void setHovered(bool hovered);

signals:
    void rowChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double fullTagWidth() const;
    // The part of the 240 by 60 box that is drawn, at the scale.
    QSize drawnSize() const;

    Person m_person;
    Avatar *m_avatar = nullptr;
    QVariantAnimation *m_tag = nullptr;
    bool m_hovered = false;
    double m_scale = 1;
    double m_tagWidth = 0;
};

} // namespace tav::ui
