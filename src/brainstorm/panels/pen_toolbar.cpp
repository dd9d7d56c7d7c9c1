/*
 * Builds the pen controls in one row and keeps them in step with a state handed in from outside.
 * User input goes out through the callbacks, each tested before it is called, and m_state is not
 * touched by them; new values come back through setState, which spreads them over the controls.
 * Theme changes take a separate path through themeChanged, which the constructor also runs once.
 */
#include "brainstorm/panels/pen_toolbar.h"

#include "brainstorm/panels/panel_slider.h"
#include "ui/buttons/toggle_icon_button.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_swatch_button.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

ToolbarSeparator::ToolbarSeparator(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(15, 18);
    // Clicks on the separator pass through to the toolbar beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolbarSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // x = 7 centres the 1 px line in the 15 px box: 7 + 1 + 7.
    p.fillRect(QRect(7, 0, 1, 18), ui::appThemeOf(this).palette.border);
}

PenToolbar::PenToolbar(Callbacks callbacks, QWidget *parent)
    : CanvasPanel(CanvasPanelLook {10, QMargins(10, 7, 10, 7), false}, parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("penToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(look().padding);
    row->setSpacing(0);
    // The layout holds the panel at its size hint, so the panel follows its controls and cannot be
    // resized by hand.
    row->setSizeConstraint(QLayout::SetFixedSize);

    m_color = new ui::ColorSwatchButton(
        m_state.color,
        [this](qint64 value) {
            if (m_callbacks.onPenColor)
                m_callbacks.onPenColor(value);
        },
        std::nullopt, 26, this);
    m_slider = new PanelSlider(m_state.width, kPenWidthMin, kPenWidthMax, {3, 7, 14},
        {[this](double width) {
             // The figure follows the slider at once, without waiting for a setState. m_widthText
             // is created after the slider, so this callback must not run before that line has
             // been passed.
             m_widthText->setText(penWidthText(width));
             if (m_callbacks.onPenWidth)
                 m_callbacks.onPenWidth(width);
         },
            {}, {}},
        this);
    m_slider->setFixedWidth(92);
    m_widthText = new QLabel(penWidthText(m_state.width), this);
    // 22 px, or what the widest figure ("10.0") needs in the application's font.
    m_widthText->setFont(ui::bodyFont(11));
    m_widthText->setFixedWidth(std::max(22,
        static_cast<int>(
            std::ceil(QFontMetricsF(ui::bodyFont(11)).horizontalAdvance(QStringLiteral("10.0"))))));
    m_widthText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_eraser = new ui::ToggleIconButton(
        0xF298, m_state.eraser, theme(), eraserTooltip(m_state.eraser),
        [this] {
            if (m_callbacks.onToggleEraser)
                m_callbacks.onToggleEraser();
        },
        this);

    row->addWidget(m_color, 0, Qt::AlignVCenter);
    row->addWidget(new ToolbarSeparator(this), 0, Qt::AlignVCenter);
    row->addWidget(m_slider, 0, Qt::AlignVCenter);
    row->addWidget(m_widthText, 0, Qt::AlignVCenter);
    row->addWidget(new ToolbarSeparator(this), 0, Qt::AlignVCenter);
    row->addWidget(m_eraser, 0, Qt::AlignVCenter);
    // Inside the constructor a virtual call goes no deeper than this class, and the qualified name
    // makes that plain. It has to come after the controls exist, because it uses three of them.
    PenToolbar::themeChanged();
    adjustSize();
}

void PenToolbar::setState(const PenToolbarState &state)
{
    // An unchanged state costs nothing, which matters as rebuilds call this often.
    if (state == m_state)
        return;
    m_state = state;
    m_color->setValue(state.color);
    // During a slide the thumb belongs to the pointer; a state arriving late would pull it back.
    // The figure below is still updated.
    if (!m_slider->isSliding())
        m_slider->setValue(state.width);
    m_widthText->setText(penWidthText(state.width));
    m_eraser->setActive(state.eraser);
    m_eraser->setToolTip(eraserTooltip(state.eraser));
    m_color->setEnabled(state.canEdit);
    m_slider->setEditable(state.canEdit);
    m_eraser->setEnabled(state.canEdit);
}

void PenToolbar::themeChanged()
{
    m_slider->setTheme(theme());
    m_eraser->setTheme(theme());
    // HexArgb writes the alpha too, so a translucent text colour survives the style sheet.
    m_widthText->setStyleSheet(QStringLiteral("color:%1;background:transparent")
                                   .arg(theme().palette.textSecondary.name(QColor::HexArgb)));
    update();
}

} // namespace tav::brainstorm
