#pragma once

#include <QLayout>
#include <QList>

namespace tav::ui {

// Lays its items out left to right and starts a new line when the next one does not fit,
// the given gaps apart; the items of a line are centred on it vertically. Its height follows its
// width.
class WrapLayout : public QLayout
{
    Q_OBJECT
public:
    explicit WrapLayout(int horizontalGap, int verticalGap, QWidget *parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    // Removes and deletes every item and its widget.
    void clear();

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items (or only measures them) in the rectangle; returns the height used.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalGap;
    int m_verticalGap;
};

} // namespace tav::ui
