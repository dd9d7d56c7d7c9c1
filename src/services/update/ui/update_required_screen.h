#pragma once

#include <QWidget>

namespace tav::update::ui {

class DataSafeNotice;

// The whole window while the running version is locked: what to install, that nothing is lost,
// and the two fixed pages of the vendor's site.
class UpdateRequiredScreen : public QWidget
{
    Q_OBJECT
public:
    UpdateRequiredScreen(const QString &minimum, const QString &dataDirectory,
        const QString &vendorSite, QWidget *parent = nullptr);

    DataSafeNotice *notice() const { return m_notice; }
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_minimum;
    DataSafeNotice *m_notice;
};

} // namespace tav::update::ui
