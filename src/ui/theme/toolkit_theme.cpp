/*
 * Turns an application theme into the colours, palette and style sheet of the toolkit's own
 * controls and applies them to the running application. The derived colour set is the common
 * source: the palette and the style sheet each compute it afresh from the theme, so accent,
 * selection and tooltip colours agree between them. Nothing is cached here, so a changed theme
 * takes effect through another install call. Installing attaches the theme to the application
 * object first, then sets style, palette, tooltip look, font and style sheet.
 */
#include "ui/theme/toolkit_theme.h"

#include "ui/theme/colors.h"
#include "ui/theme/toolkit_style.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QToolTip>

namespace tav::ui {
namespace {

// Writes a colour in the style sheet's rgba() form with all four channels as integers from 0 to
// 255. An opaque white becomes "rgba(255, 255, 255, 255)".
QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// A foreground drawn over a background at the given opacity, as an opaque-enough fill.
QString overlay(const QColor &background, const QColor &foreground, double opacity)
{
    // A fully transparent background has no colour of its own to mix with, so the foreground alone
    // is used at the given opacity.
    if (background.alpha() == 0)
        return css(withOpacity(foreground, opacity));
    return css(mix(background, foreground, opacity));
}

} // namespace

// Works from three sources: the effective accent, roles copied from the palette, and fixed
// colours, some of them chosen by whether the palette is dark. The result holds plain values and
// keeps no reference to the theme.
ToolkitTheme toolkitTheme(const AppTheme &theme)
{
    const ThemePalette &p = theme.palette;
    const QColor accent = effectiveAccentColor(theme);
    ToolkitTheme t;
    t.dark = p.isDark;
    t.primary = accent;
    t.onPrimary = onAccentColor(theme);
    // The secondary and error colours are the same in every theme; only the colours drawn on them
    // depend on the palette's darkness.
    t.secondary = argb(0xFF3B82F6);
    t.onSecondary = p.isDark ? p.text : argb(0xFFFFFFFF);
    t.error = argb(0xFFEF4444);
    t.onError = p.isDark ? argb(0xFF000000) : argb(0xFFFFFFFF);
    t.surface = p.bar;
    t.onSurface = p.text;
    t.pageBackground = p.page;
    t.dialogElevation = p.isDark ? 0 : 12;
    t.menuElevation = p.isDark ? 0 : 8;
    t.checkboxFill = accent;
    // On dark palettes the mark takes the page colour, on light ones white. Like the fill beneath
    // it, it is unaffected by onAccentColor.
    t.checkMark = p.isDark ? p.page : argb(0xFFFFFFFF);
    t.checkboxFrame = p.borderStrong;
    t.radioSelected = accent;
    t.radioUnselected = p.textMuted;
    t.switchThumbOn = argb(0xFFFFFFFF);
    t.switchThumbOff = p.textMuted;
    t.switchTrackOn = accent;
    t.switchTrackOff = p.panel;
    t.switchOutlineOn = accent;
    t.switchOutlineOff = p.border;
    // Both backgrounds are dark, which lets the tooltip text stay one light colour on light
    // palettes too.
    t.tooltipBackground = p.isDark ? argb(0xFF3B3B3B) : argb(0xFF1C1C1C);
    t.tooltipText = argb(0xFFF2F2F2);
    t.cursor = accent;
    // The selection is a translucent accent, not a solid fill. Text over it can therefore keep its
    // normal colour, which is why the palette's HighlightedText and the text fields' selection
    // colour are both the plain text colour.
    t.selection = withOpacity(accent, 0.30);
    return t;
}

// Fills the three colour groups by role for whatever is drawn from the palette rather than from
// the style sheet.
QPalette toolkitPalette(const AppTheme &theme)
{
    const ThemePalette &p = theme.palette;
    const ToolkitTheme t = toolkitTheme(theme);
    QPalette palette;
    // Active and Inactive get identical colours, so controls don't change when their window loses
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, p.page);
        palette.setColor(group, QPalette::WindowText, p.text);
        palette.setColor(group, QPalette::Base, p.inputFill);
        palette.setColor(group, QPalette::AlternateBase, p.panel);
        palette.setColor(group, QPalette::Text, p.text);
        palette.setColor(group, QPalette::Button, p.bar);
        palette.setColor(group, QPalette::ButtonText, p.text);
        palette.setColor(group, QPalette::BrightText, p.text);
        palette.setColor(group, QPalette::Highlight, t.selection);
        palette.setColor(group, QPalette::HighlightedText, p.text);
        palette.setColor(group, QPalette::ToolTipBase, t.tooltipBackground);
        palette.setColor(group, QPalette::ToolTipText, t.tooltipText);
        palette.setColor(group, QPalette::PlaceholderText, p.textMuted);
        palette.setColor(group, QPalette::Link, t.primary);
        palette.setColor(group, QPalette::LinkVisited, t.primary);
        palette.setColor(group, QPalette::Light, p.hover);
        palette.setColor(group, QPalette::Midlight, p.raised);
        palette.setColor(group, QPalette::Mid, p.border);
        palette.setColor(group, QPalette::Dark, p.borderStrong);
        palette.setColor(group, QPalette::Shadow, argb(0xFF000000));
    }
    // Only the roles set from here on are given for the Disabled group; its other roles stay as
    // the default-constructed QPalette has them. Backgrounds match the enabled ones, so a disabled
    // control differs by its text.
    palette.setColor(QPalette::Disabled, QPalette::Window, p.page);
    palette.setColor(QPalette::Disabled, QPalette::Base, p.inputFill);
    palette.setColor(QPalette::Disabled, QPalette::Button, p.bar);
    // 0.38 is also the text opacity of the disabled button rule in the style sheet; change both
    // together to keep them alike.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, withOpacity(p.text, 0.38));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, withOpacity(p.textMuted, 0.38));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, t.selection);
    return palette;
}

// Builds the sheet block by block, relying on the cascade. Among rules of equal weight the later
// one wins, so the order hover, focus, pressed, disabled matters: a focused button under the mouse
// shows the 0.10 focus fill, not the 0.08 hover fill. The outlined and text buttons are selected
// by a "variant" property on the button; that attribute selector outweighs the plain QPushButton
// rule, so they only restate what differs and inherit the rest, such as the radius.
QString toolkitStyleSheet(const AppTheme &theme)
{
    const ThemePalette &p = theme.palette;
    const ToolkitTheme t = toolkitTheme(theme);
    const QString accent = css(t.primary);
    // Each block numbers its markers from %1 again, and the arg() call with several strings fills
    // them in one pass. A marker may repeat, as %4 does for focus and pressed, but the arguments
    // must stay in marker order.
    QString s;
    // Filled buttons.
    s += QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                        " padding: 12px 20px; font-family: \"JetBrains Mono\"; font-size: 14px;"
                        " font-weight: 600; }"
                        "QPushButton:hover { background: %3; }"
                        "QPushButton:focus { background: %4; }"
                        "QPushButton:pressed { background: %4; }"
                        "QPushButton:disabled { background: %5; color: %6; }")
             .arg(accent, css(t.onPrimary), overlay(t.primary, t.onPrimary, 0.08),
                 overlay(t.primary, t.onPrimary, 0.10), css(withOpacity(p.text, 0.12)),
                 css(withOpacity(p.text, 0.38)));
    // Outlined and text buttons.
    s += QStringLiteral(
        "QPushButton[variant=\"outlined\"] { background: transparent; color: %1;"
        " border: 1px solid %2; padding: 12px 24px; font-weight: 400; }"
        "QPushButton[variant=\"outlined\"]:hover { background: %3; }"
        "QPushButton[variant=\"outlined\"]:focus,"
        " QPushButton[variant=\"outlined\"]:pressed { background: %4; }"
        "QPushButton[variant=\"text\"] { background: transparent; color: %5; border: none;"
        " padding: 8px 12px; }"
        "QPushButton[variant=\"text\"]:hover { background: %6; }"
        "QPushButton[variant=\"text\"]:focus,"
        " QPushButton[variant=\"text\"]:pressed { background: %7; }")
             .arg(css(p.textSecondary), css(p.border), css(withOpacity(p.textSecondary, 0.08)),
                 css(withOpacity(p.textSecondary, 0.10)), accent, css(withOpacity(t.primary, 0.08)),
                 css(withOpacity(t.primary, 0.10)));
    // Text fields.
    s += QStringLiteral(
        "QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox { background: %1;"
        " color: %2; border: 1px solid %3; border-radius: 8px; padding: 12px 16px;"
        " font-family: \"IBM Plex Mono\"; font-size: 14px;"
        " selection-background-color: %4; selection-color: %2; }"
        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus"
        " { border: 1px solid %5; }")
             .arg(css(p.inputFill), css(p.text), css(p.border), css(t.selection), accent);
    // Dialogs, menus, drop-down lists.
    s += QStringLiteral(
        "QDialog { background: %1; }"
        "QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px;"
        " color: %3; font-family: \"IBM Plex Mono\"; font-size: 12px; }"
        "QMenu::item { padding: 7px 16px; border-radius: 4px; }"
        "QMenu::item:selected { background: %4; }"
        "QMenu::item:disabled { color: %5; }"
        "QMenu::separator { height: 1px; background: %2; margin: 4px 0; }"
        "QComboBox { color: %3; font-family: \"IBM Plex Mono\"; font-size: 12px; }"
        "QComboBox QAbstractItemView { background: %1; color: %3; border: 1px solid %2;"
        " selection-background-color: %4; selection-color: %3; outline: none; }")
             .arg(css(p.bar), css(p.border), css(p.text), css(p.hover), css(p.textMuted));
    // Tooltips, sliders, progress, scroll bars.
    s += QStringLiteral(
        "QToolTip { background: %1; color: %2; border: none; border-radius: 6px;"
        " padding: 4px 8px; font-family: \"IBM Plex Mono\"; font-size: 11px; }"
        "QSlider::groove:horizontal { height: 4px; background: %3; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %4; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: %4; width: 16px; height: 16px;"
        " margin: -6px 0; border-radius: 8px; }"
        "QSlider::handle:horizontal:hover { border: 6px solid %5; margin: -12px -6px; "
        " border-radius: 14px; }"
        "QProgressBar { background: %6; border: none; border-radius: 2px; color: %7;"
        " text-align: center; }"
        "QProgressBar::chunk { background: %4; border-radius: 2px; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
        "QScrollBar::handle { background: %8; border-radius: 4px; margin: 2px; }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
             .arg(css(t.tooltipBackground), css(t.tooltipText), css(p.border), accent,
                 css(accentTint(theme)), css(p.inputFill), css(p.text), css(p.faint));
    // The slider sizes in the last block depend on each other. The 16 pixel handle on the 4 pixel
    // groove needs margins of -6, since 4 + 2 * 6 = 16. On hover the 6 pixel border makes it 28
    // across, so the vertical margin becomes -12 (4 + 2 * 12 = 28), the sideways margin -6 and the
    // radius 14, and the ring grows around an unmoved centre.
    return s;
}

void installToolkitTheme(QApplication &app, const AppTheme &theme)
{
    // Attached before anything that triggers repainting, so views that look the theme up while
    // painting already find the new one.
    setAppThemeContext(&app, theme);
    // setStyle() takes ownership of the style passed to it, so nothing here deletes it.
    if (auto *style = qobject_cast<ToolkitStyle *>(QApplication::style()))
        style->setTheme(theme);
    else
        QApplication::setStyle(new ToolkitStyle(theme));
    const QPalette palette = toolkitPalette(theme);
    QApplication::setPalette(palette);
    // QToolTip keeps a palette and font of its own, so it is given them separately. The 11 pixels
    // match the QToolTip rule in the style sheet.
    QToolTip::setPalette(palette);
    QToolTip::setFont(bodyFont(11));
    QApplication::setFont(applicationFont());
    app.setStyleSheet(toolkitStyleSheet(theme));
}

} // namespace tav::ui
