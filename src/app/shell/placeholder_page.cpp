/*
 * Fills its area with the theme's page colour and keeps a breadcrumb at the top, the stretch below
 * it taking the remaining height. The colour is looked up at each paint, so a repaint picks up a
 * changed theme.
 */
#include "app/shell/placeholder_page.h"

#include "ui/navigation/page_breadcrumb.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tav::app {

PlaceholderPage::PlaceholderPage(
    const QString &key, const std::optional<QString> &title, QWidget *parent)
    : QWidget(parent)
    , m_breadcrumb(new ui::PageBreadcrumb(key, title, nullptr, this))
{
    auto *column = new QVBoxLayout(this);
    // The breadcrumb sits clear of the collapsed sidebar at the left.
    column->setContentsMargins(84, 20, 24, 20);
    column->addWidget(m_breadcrumb);
    column->addStretch(1);
}

void PlaceholderPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

} // namespace tav::app
