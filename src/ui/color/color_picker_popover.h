#pragma once

#include "ui/color/color_picker_rules.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace tav::ui {

class ColorTile;
class HueSlider;
class RecentColors;
class SaturationValueSquare;

// The colour picker: an optional no-colour tile, eight palette colours, the recent colours and
// a custom colour (saturation and value square, hue slider, hexadecimal field). Picking reports
// a colour value: -1 for no colour, a palette index, or an ARGB value.
class ColorPickerPopover : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        qint64 value = -1;
        std::optional<QString> noneLabel;
        std::function<void(qint64)> onSelect;
        // The value under the pointer or being mixed; none when the preview ends.
        std::function<void(std::optional<qint64>)> onPreview;
    };

    explicit ColorPickerPopover(const Options &options, QWidget *parent = nullptr);

    // A new current value moves the selection; the custom colour stays.
    void setValue(qint64 value);
    qint64 value() const { return m_value; }

    // Sets the custom colour; unless it came from the field, the field shows its hex text.
    void setCustomColor(const HsvColor &color, bool fromField);
    const HsvColor &customColor() const { return m_custom; }
    bool isCustomOpen() const { return m_customOpen; }
    void toggleCustom();
    // Picks a value as a tile tap, "Apply" or Return in the field do.
    void pick(qint64 value);

    // The parts, for tests and owners that lay out around them.
    ColorTile *noColorTile() const { return m_noColorTile; }
    const QList<ColorTile *> &paletteTiles() const { return m_paletteTiles; }
    const QList<ColorTile *> &recentTiles() const { return m_recentTiles; }
    ColorTile *customToggle() const { return m_customToggle; }
    QLineEdit *hexField() const { return m_hexField; }
    QPushButton *applyButton() const { return m_apply; }
    SaturationValueSquare *square() const { return m_square; }
    HueSlider *hueSlider() const { return m_hue; }

private:
    void rebuildRecent();
    void updateSelection();
    void updateCustomParts();
    void applyCustom();
    void onFieldEdited(const QString &text);
    void preview(std::optional<qint64> value);
    QWidget *makeSection();

    qint64 m_value;
    std::optional<QString> m_noneLabel;
    std::function<void(qint64)> m_onSelect;
    std::function<void(std::optional<qint64>)> m_onPreview;
    QPointer<RecentColors> m_recent;
    HsvColor m_custom;
    bool m_customOpen = false;

    ColorTile *m_noColorTile = nullptr;
    QList<ColorTile *> m_paletteTiles;
    QList<ColorTile *> m_recentTiles;
    ColorTile *m_customToggle = nullptr;
    QWidget *m_recentBlock = nullptr;
    QWidget *m_recentWrap = nullptr;
    QWidget *m_section = nullptr;
    QWidget *m_sectionContent = nullptr;
    QVariantAnimation *m_sectionAnimation = nullptr;
    SaturationValueSquare *m_square = nullptr;
    HueSlider *m_hue = nullptr;
    ColorTile *m_preview = nullptr;
    QLineEdit *m_hexField = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace tav::ui
