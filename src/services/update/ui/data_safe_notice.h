#pragma once

#include <QWidget>

class QLabel;

namespace tav::update::ui {

// Part of the update-required screen: the user's data is safe and where it lies. A click on
// the path copies it; the row then says "Path copied" for as long as the notice is shown.
class DataSafeNotice : public QWidget
{
    Q_OBJECT
public:
    explicit DataSafeNotice(const QString &dataDirectory, QWidget *parent = nullptr);

    bool copied() const { return m_copied; }
    QString rowText() const;
    void copyPath();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect pathRow() const;

    QString m_path;
    bool m_copied = false;
};

} // namespace tav::update::ui
