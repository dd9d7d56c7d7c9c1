#pragma once

#include "ui/buttons/tap_target.h"
#include "ui/theme/theme_palette.h"

namespace tav::ui {

class PalettePreview;
class RadioMark;

// A theme's card on the Appearance page, 168 wide: the palette's miniature window, then a moon
// (dark) or sun (light), "BETA" for the custom palette, the label (bold when chosen) and the
// round selection mark. The frame takes the current theme's colours; only the preview shows the
// card's palette. A tap anywhere calls onTap.
class ThemeOptionCard : public TapTarget
{
    Q_OBJECT
public:
    ThemeOptionCard(const ThemePalette &palette, bool selected, std::function<void()> onTap,
        QWidget *parent = nullptr);

    const ThemePalette &palette() const { return m_palette; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool showsBetaBadge() const { return m_palette.isCustom; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemePalette m_palette;
    bool m_selected;
    RadioMark *m_mark;
};

} // namespace tav::ui
