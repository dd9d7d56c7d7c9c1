#pragma once

#include "ui/theme/app_theme.h"

#include <QProxyStyle>

namespace tav::ui {

// The toolkit style under the theme's style sheet: the portable style with the theme's
// checkboxes and radio buttons.
class ToolkitStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit ToolkitStyle(const AppTheme &theme);

    void setTheme(const AppTheme &theme);
    const AppTheme &theme() const { return m_theme; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;

private:
    AppTheme m_theme;
};

} // namespace tav::ui
