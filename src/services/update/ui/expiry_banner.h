#pragma once

#include <QWidget>

namespace tav::update::ui {

// The full-width countdown before a lock: how many days this version keeps working, and a
// button to the vendor's download page. Under eight days it is tinted with the accent.
class ExpiryBanner : public QWidget
{
    Q_OBJECT
public:
    ExpiryBanner(int daysLeft, const QString &vendorSite, QWidget *parent = nullptr);

    int daysLeft() const { return m_days; }
    QString text() const;
    QSize sizeHint() const override { return {800, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_days;
};

} // namespace tav::update::ui
