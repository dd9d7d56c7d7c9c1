#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace tav::ui {

// Who else is looking at a document: up to three overlapping dots (9 across, 6 apart) in the
// co-workers' colours, each with a 2-wide ring in the background colour; resting the mouse on
// it for 400 ms names all of them. Nothing is shown without co-viewers.
class ItemPresenceBadge : public QWidget
{
    Q_OBJECT
public:
    struct Viewer
    {
        QString name; // named by its first word
        QColor color;
        friend bool operator==(const Viewer &, const Viewer &) = default;
    };

    explicit ItemPresenceBadge(QWidget *parent = nullptr);

    void setViewers(const QList<Viewer> &viewers);
    void setRingColor(const QColor &ring);
    const QList<Viewer> &viewers() const { return m_viewers; }
    // The first words of every viewer's name, joined by ", ".
    QString tooltipText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showTip();

    QList<Viewer> m_viewers;
    QColor m_ring = QColor(0x0A, 0x0A, 0x0A);
    QTimer m_hover;
};

} // namespace tav::ui
