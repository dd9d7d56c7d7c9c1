#pragma once

// The rows and buttons of the custom theme editor.

#include "ui/buttons/tap_target.h"
#include "ui/theme_editor/custom_theme_rules.h"

#include <QWidget>

#include <functional>

namespace tav::ui {

class ColorSwatchButton;

// A colour of the custom palette: its title over a hint (a block 170 wide), a 28 px colour
// button whose picker changes it, and the colour as "#RRGGBB".
class PaletteColorRow : public QWidget
{
    Q_OBJECT
public:
    PaletteColorRow(const QString &title, const QString &hint, const QColor &color,
        std::function<void(const QColor &)> onChanged, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }
    ColorSwatchButton *swatch() const { return m_swatch; }
    QString hexText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_hint;
    QColor m_color;
    ColorSwatchButton *m_swatch;
};

// One contrast check: a check (passing, green) or a warning (amber) glyph, the label with the
// ratio, and below the minimum the amber hint.
class ContrastCheckRow : public QWidget
{
    Q_OBJECT
public:
    explicit ContrastCheckRow(const ContrastCheck &check, QWidget *parent = nullptr);
    void setCheck(const ContrastCheck &check);
    const ContrastCheck &check() const { return m_check; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ContrastCheck m_check;
};

// "Save and use" (primary: accent fill, the readable colour on it) and "Reset" (secondary:
// raised fill, a border, secondary text): 12 pt labels, 14 × 9 padding, corners 8.
class ThemeEditorButton : public TapTarget
{
    Q_OBJECT
public:
    ThemeEditorButton(
        const QString &label, bool primary, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_primary;
};

} // namespace tav::ui
