#pragma once

#include "ui/theme_editor/custom_theme_rules.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tav::ui {

class ContrastCheckRow;
class PaletteColorRow;
class PalettePreview;
class ThemeEditorButton;

// The editor of the custom palette: page, card and text colours, the three contrast checks, the
// buttons "Save and use" and "Reset", and, 240 wide on the right, a preview of the derived
// palette. It starts from the stored palette (or the defaults) and keeps its three colours while
// it lives: a later save elsewhere does not reset them. Nothing is stored until "Save and use",
// which hands the three colours to onSave.
class CustomThemeEditor : public QWidget
{
    Q_OBJECT
public:
    using Save = std::function<void(const QColor &page, const QColor &card, const QColor &text)>;

    CustomThemeEditor(
        const std::optional<QString> &storedPalette, Save onSave, QWidget *parent = nullptr);

    const CustomColors &colors() const { return m_colors; }
    void setColors(const CustomColors &colors);
    void save();
    void reset();

    QList<PaletteColorRow *> colorRows() const { return m_rows; }
    QList<ContrastCheckRow *> checkRows() const { return m_checks; }
    PalettePreview *preview() const { return m_preview; }
    ThemeEditorButton *saveButton() const { return m_save; }
    ThemeEditorButton *resetButton() const { return m_reset; }

private:
    void refresh();

    CustomColors m_colors;
    Save m_onSave;
    QList<PaletteColorRow *> m_rows;
    QList<ContrastCheckRow *> m_checks;
    PalettePreview *m_preview;
    ThemeEditorButton *m_save;
    ThemeEditorButton *m_reset;
};

} // namespace tav::ui
