/*
 * Builds a colour popover from palette tiles, recent colours and a collapsible custom section, and
 * reports to its caller through two callbacks. Clicks on colour tiles and the Apply button end in
 * pick, which updates the recent colours and calls onSelect; hovering and editing end in preview.
 * The custom colour lives in m_custom, and setCustomColor spreads it to square, slider, field and
 * preview tile. The selected value is separate and changes only through setValue, so a pick alone
 * does not move the selection marks.
 */
#include "ui/color/color_picker_popover.h"

#include "ui/color/color_tile.h"
#include "ui/color/hue_slider.h"
#include "ui/color/recent_colors.h"
#include "ui/color/saturation_value_square.h"
#include "ui/motion/curves.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tav::ui {
namespace {

constexpr int kContentWidth = 248; // 272 less 12 on each side
constexpr int kTile = 24;
constexpr int kGap = 6;

// Tiles in rows of the content width, 6 px apart.
class TileWrap : public QWidget
{
public:
    explicit TileWrap(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedWidth(kContentWidth);
    }

    // Places the tiles and becomes their parent. Tiles from an earlier call are not removed, so
    // the caller deletes those first.
    void setTiles(const QList<QWidget *> &tiles)
    {
        // The last tile in a row needs no gap after it, hence the added gap: (248 + 6) / (24 + 6)
        // gives 8 tiles, which take up 234 px.
        const int perRow = (kContentWidth + kGap) / (kTile + kGap);
        for (int i = 0; i < tiles.size(); ++i) {
            tiles[i]->setParent(this);
            // Tile 9, for example, is in column 1 of row 1, at (30, 30).
            tiles[i]->move((i % perRow) * (kTile + kGap), (i / perRow) * (kTile + kGap));
            // Children added to a parent that is already visible stay hidden until shown.
            tiles[i]->show();
        }
        // Rounds up: 9 tiles make (9 + 7) / 8 = 2 rows, 54 px high. No tiles give height 0.
        const int rows = (static_cast<int>(tiles.size()) + perRow - 1) / perRow;
        setFixedHeight(rows > 0 ? rows * kTile + (rows - 1) * kGap : 0);
    }
};

// Shows the top of its content, as much as its animated height allows.
class ClipSection : public QWidget
{
public:
    ClipSection(QWidget *content, QWidget *parent)
        : QWidget(parent)
        , m_content(content)
    {
        content->setParent(this);
        setFixedHeight(0);
    }

    int naturalHeight() const { return m_content->sizeHint().height(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The content keeps its full height whatever the section's own height is, so it is clipped
        // while the section opens and not squeezed.
        m_content->setGeometry(0, 0, width(), naturalHeight());
    }

private:
    QWidget *m_content;
};

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(bodyFont(10));
    QPalette palette = label->palette();
    // The colour is read once, from the parent passed in, and does not follow a later theme
    // change.
    palette.setColor(QPalette::WindowText, appThemeOf(parent).palette.textMuted);
    label->setPalette(palette);
    label->setContentsMargins(0, 0, 0, 6);
    return label;
}

QWidget *padded(QWidget *content, int horizontal)
{
    // The row has no parent yet; the layout it is added to provides one.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(horizontal, 0, horizontal, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return row;
}

} // namespace

ColorPickerPopover::ColorPickerPopover(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_value(options.value)
    , m_noneLabel(options.noneLabel)
    , m_onSelect(options.onSelect)
    , m_onPreview(options.onPreview)
    , m_recent(recentColorsOf(parent))
{
    setFixedWidth(272);
    // A negative value means no colour and has nothing to convert, so the custom section then
    // starts from a fixed colour.
    m_custom
        = HsvColor::fromColor(options.value < 0 ? argb(0xFF8B5CF6) : paletteColor(options.value));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    // The popover takes on its layout's size hint, so it grows and shrinks with the animated
    // section.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Colours.
    column->addWidget(padded(sectionLabel(QStringLiteral("// colors"), this), 12));
    QList<QWidget *> tiles;
    const AppTheme theme = appThemeOf(parent);
    // The tile for no colour, value -1, exists only if the caller gave a label for it; elsewhere
    // the pointer has to be checked.
    if (m_noneLabel) {
        m_noColorTile = new ColorTile(theme.palette.card, false, [this] { pick(-1); });
        m_noColorTile->setToolTip(*m_noneLabel);
        if (*m_noneLabel != QLatin1String("Basic"))
            m_noColorTile->setGlyph(icons::ban);
        m_noColorTile->setOnHover(
            [this](bool in) { preview(in ? std::optional<qint64>(-1) : std::nullopt); });
        tiles << m_noColorTile;
    }
    // Tiles are stored in the order of the offered indices, because updateSelection pairs the two
    // lists by position.
    for (int index : offeredPaletteIndices()) {
        auto *tile = new ColorTile(paletteColor(index), false, [this, index] { pick(index); });
        tile->setOnHover(
            [this, index](bool in) { preview(in ? std::optional<qint64>(index) : std::nullopt); });
        m_paletteTiles << tile;
        tiles << tile;
    }
    m_customToggle = new ColorTile(QColor(), false, [this] { toggleCustom(); });
    m_customToggle->setShape(ColorTile::Shape::wheel);
    m_customToggle->setToolTip(QStringLiteral("Custom color"));
    tiles << m_customToggle;
    auto *wrap = new TileWrap(this);
    wrap->setTiles(tiles);
    column->addWidget(padded(wrap, 12));

    // Recent colours.
    m_recentBlock = new QWidget(this);
    auto *recent = new QVBoxLayout(m_recentBlock);
    recent->setContentsMargins(12, 12, 12, 0);
    recent->setSpacing(0);
    recent->addWidget(sectionLabel(QStringLiteral("// recent"), this));
    m_recentWrap = new TileWrap(m_recentBlock);
    recent->addWidget(m_recentWrap);
    column->addWidget(m_recentBlock);
    if (m_recent)
        connect(m_recent, &RecentColors::changed, this, &ColorPickerPopover::rebuildRecent);
    // Called once by hand, since the signal comes only with later changes. The block and its wrap
    // have to exist by now.
    rebuildRecent();

    // The custom colour.
    m_sectionContent = makeSection();
    m_section = new ClipSection(m_sectionContent, this);
    column->addWidget(m_section);
    m_sectionAnimation = new QVariantAnimation(this);
    m_sectionAnimation->setDuration(180);
    m_sectionAnimation->setEasingCurve(easeOutCurve());
    // The animated value is the open fraction, from 0 to 1, and not a height in pixels. Setting it
    // here gives toggleCustom a number to start from the first time.
    m_sectionAnimation->setStartValue(0.0);
    m_sectionAnimation->setEndValue(0.0);
    connect(m_sectionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        auto *section = static_cast<ClipSection *>(m_section);
        // The natural height is read at each step: at 0.5, a content height of 300 gives 150.
        section->setFixedHeight(
            static_cast<int>(std::lround(v.toDouble() * section->naturalHeight())));
    });

    updateSelection();
    // This writes to the square, slider, field and button, so it has to come after makeSection.
    updateCustomParts();
}

QWidget *ColorPickerPopover::makeSection()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    column->addWidget(padded(sectionLabel(QStringLiteral("// custom color"), this), 12));
    m_square = new SaturationValueSquare(
        m_custom, [this](const HsvColor &c) { setCustomColor(c, false); });
    column->addWidget(padded(m_square, 12));
    column->addSpacing(10);
    m_hue = new HueSlider(m_custom, [this](const HsvColor &c) { setCustomColor(c, false); });
    // The slider's row is padded by kInset less than the square's, so the slider reaches that much
    // further out on both sides.
    column->addWidget(padded(m_hue, 12 - HueSlider::kInset));
    column->addSpacing(10);

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(0);
    m_preview = new ColorTile(m_custom.toColor(), false, {});
    m_preview->setCursor(Qt::ArrowCursor);
    // This tile only displays the custom colour, so it takes no mouse input and has no callback.
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_preview);
    layout->addSpacing(8);
    m_hexField = new QLineEdit;
    m_hexField->setFixedWidth(84);
    m_hexField->setFrame(false);
    m_hexField->setText(colorHexText(m_custom.toColor()));
    // textEdited reports typing but not setText, so the text written by setCustomColor does not
    // come back here as an edit.
    connect(m_hexField, &QLineEdit::textEdited, this, &ColorPickerPopover::onFieldEdited);
    connect(m_hexField, &QLineEdit::returnPressed, this, &ColorPickerPopover::applyCustom);
    layout->addWidget(m_hexField);
    layout->addStretch(1);
    m_apply = new QPushButton(QStringLiteral("Apply"));
    m_apply->setProperty("variant", QStringLiteral("text"));
    m_apply->setCursor(Qt::PointingHandCursor);
    connect(m_apply, &QPushButton::clicked, this, &ColorPickerPopover::applyCustom);
    layout->addWidget(m_apply);
    column->addWidget(row);
    return content;
}

void ColorPickerPopover::setValue(qint64 value)
{
    // Moves the selection marks only: the custom colour stays as it is and no callback runs.
    m_value = value;
    updateSelection();
}

void ColorPickerPopover::setCustomColor(const HsvColor &color, bool fromField)
{
    m_custom = color;
    // Text being typed is left alone, since rewriting it would move the cursor and replace what
    // the user has entered.
    if (!fromField) {
        m_hexField->setText(colorHexText(color.toColor()));
        m_hexField->deselect();
    }
    updateCustomParts();
    preview(colorValueOf(color.toColor()));
}

void ColorPickerPopover::toggleCustom()
{
    m_customOpen = !m_customOpen;
    m_customToggle->setSelected(m_customOpen);
    // Starting from the current fraction avoids a jump when the section is toggled midway: closed
    // at 0.6, it runs from 0.6 to 0. It is read before the new start and end values can alter it.
    const double from = m_sectionAnimation->currentValue().toDouble();
    m_sectionAnimation->stop();
    m_sectionAnimation->setStartValue(from);
    m_sectionAnimation->setEndValue(m_customOpen ? 1.0 : 0.0);
    m_sectionAnimation->start();
    // Opening previews the custom colour at once, and closing withdraws the preview.
    preview(m_customOpen ? std::optional<qint64>(colorValueOf(m_custom.toColor())) : std::nullopt);
}

void ColorPickerPopover::pick(qint64 value)
{
    // recentValueOfPick decides whether a pick is remembered and in what form; an empty result
    // leaves the recent colours unchanged.
    if (const std::optional<qint64> recent = recentValueOfPick(value); recent && m_recent)
        m_recent->remember(*recent);
    // The caller's callback comes last, after the recent colours are up to date.
    if (m_onSelect)
        m_onSelect(value);
}

void ColorPickerPopover::rebuildRecent()
{
    qDeleteAll(m_recentTiles);
    // Emptied straight after the deletion, so that no dangling pointers remain for
    // updateSelection.
    m_recentTiles.clear();
    const QList<qint64> colors = m_recent ? m_recent->colors() : QList<qint64> {};
    QList<QWidget *> tiles;
    for (qint64 argbValue : colors) {
        auto *tile = new ColorTile(
            argb(static_cast<quint32>(argbValue)), false, [this, argbValue] { pick(argbValue); });
        tile->setOnHover([this, argbValue](bool in) {
            preview(in ? std::optional<qint64>(argbValue) : std::nullopt);
        });
        m_recentTiles << tile;
        tiles << tile;
    }
    static_cast<TileWrap *>(m_recentWrap)->setTiles(tiles);
    // Hides the heading together with the tiles when there are no recent colours.
    m_recentBlock->setVisible(!colors.isEmpty());
    updateSelection();
}

void ColorPickerPopover::updateSelection()
{
    if (m_noColorTile)
        m_noColorTile->setSelected(isNoColorTileSelected(m_value));
    const QList<int> &indices = offeredPaletteIndices();
    for (int i = 0; i < m_paletteTiles.size(); ++i)
        m_paletteTiles[i]->setSelected(isPaletteTileSelected(m_value, indices[i]));
    const QList<qint64> colors = m_recent ? m_recent->colors() : QList<qint64> {};
    // Both lengths are checked because the colours are read afresh and need not match the tiles
    // built earlier.
    for (int i = 0; i < m_recentTiles.size() && i < colors.size(); ++i)
        m_recentTiles[i]->setSelected(isRecentTileSelected(m_value, colors[i]));
}

void ColorPickerPopover::updateCustomParts()
{
    const QColor color = m_custom.toColor();
    m_square->setColor(m_custom);
    m_hue->setColor(m_custom);
    m_preview->setFill(color);
    // A colour that cannot be applied disables the button, turns the field's text red and explains
    // itself in the tooltip.
    const bool applicable = isApplicableCustomColor(color);
    m_apply->setEnabled(applicable);
    const AppTheme theme = appThemeOf(this);
    const QColor text = applicable ? theme.palette.textSecondary : argb(0xFFEF4444);
    m_hexField->setStyleSheet(
        QStringLiteral("QLineEdit, QLineEdit:focus { background: transparent; border: none;"
                       " padding: 0; margin: 0; font-family: \"JetBrains Mono\"; font-size: 12px;"
                       " color: rgba(%1, %2, %3, %4); }")
            .arg(text.red())
            .arg(text.green())
            .arg(text.blue())
            .arg(text.alpha()));
    m_hexField->setToolTip(
        applicable ? QString() : QStringLiteral("A fully transparent colour cannot be applied"));
}

void ColorPickerPopover::applyCustom()
{
    const QColor color = m_custom.toColor();
    // Return in the field arrives here even while the Apply button is disabled, so the test is
    // needed again.
    if (!isApplicableCustomColor(color))
        return;
    pick(colorValueOf(color));
}

void ColorPickerPopover::onFieldEdited(const QString &text)
{
    // Text that does not parse, such as a half-typed code, is ignored. The last valid colour stays
    // in m_custom, and Return would apply that one.
    if (const std::optional<QColor> color = parseHexColor(text))
        setCustomColor(HsvColor::fromColor(*color), true);
}

void ColorPickerPopover::preview(std::optional<qint64> value)
{
    // An empty optional ends the preview, whereas -1 previews having no colour.
    if (m_onPreview)
        m_onPreview(value);
}

} // namespace tav::ui
