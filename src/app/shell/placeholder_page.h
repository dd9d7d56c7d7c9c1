#pragma once

#include <QWidget>

#include <optional>

namespace tav::ui {
class PageBreadcrumb;
}

namespace tav::app {

// A page whose screen is not built yet: the page background and its breadcrumb.
class PlaceholderPage : public QWidget
{
public:
    PlaceholderPage(const QString &key, const std::optional<QString> &title = std::nullopt,
        QWidget *parent = nullptr);
    ui::PageBreadcrumb *breadcrumb() const { return m_breadcrumb; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::PageBreadcrumb *m_breadcrumb;
};

} // namespace tav::app
