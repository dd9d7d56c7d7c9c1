/*
 * Paints a colour square and, on a tap, opens a ColorPickerPopover inside a frameless popup that
 * deletes itself when closed. A pick closes the popup and then calls the owner's callback; the
 * button's own value changes only through setValue. The popup is placed below the button and
 * shifted to stay in the window, once on opening and again whenever it resizes.
 */
#include "ui/color/color_swatch_button.h"

#include "ui/color/color_picker_popover.h"
#include "ui/layout/popup_placement.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/toolkit_theme.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tav::ui {
namespace {

// The popup surface: the bar colour, radius 8, a 1 px border and on light palettes the menu
// elevation's shadows in its margin.
class PopupFrame : public QFrame
{
public:
    static constexpr int kMargin = 16;

    explicit PopupFrame(QWidget *owner)
        : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Closing deletes the popup and the picker in it, and the button's QPointers then become
        // null.
        setAttribute(Qt::WA_DeleteOnClose);
        setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme theme = appThemeOf(parentWidget());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        paintBoxShadows(painter, box, 8, elevationShadows(toolkitTheme(theme).menuElevation));
        painter.setPen(QPen(theme.palette.border, 1));
        painter.setBrush(theme.palette.bar);
        // The half pixel inset centres the 1 px border on whole pixels, which keeps it sharp.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

ColorSwatchButton::ColorSwatchButton(qint64 value, std::function<void(qint64)> onSelected,
    std::optional<QString> noneLabel, double size, QWidget *parent)
    : TapTarget({}, parent)
    , m_value(value)
    , m_onSelected(std::move(onSelected))
    , m_noneLabel(std::move(noneLabel))
    , m_size(size)
{
    setOnTap([this] { openPicker(); });
    setToolTip(QStringLiteral("Choose color"));
    setCursor(Qt::PointingHandCursor);
    // The class is named because virtual dispatch does not reach subclasses during construction;
    // m_size is already set here.
    setFixedSize(ColorSwatchButton::sizeHint());
}

void ColorSwatchButton::setValue(qint64 value)
{
    m_value = value;
    update();
}

QColor ColorSwatchButton::fillColor() const
{
    return m_value < 0 ? appThemeOf(this).palette.card : paletteColor(m_value);
}

QSize ColorSwatchButton::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return QSize(side, side);
}

void ColorSwatchButton::openPicker()
{
    if (m_popup)
        return;
    auto *popup = new PopupFrame(this);
    auto *layout = new QVBoxLayout(popup);
    // The frame's contents margins leave room for the shadow; these layout margins add the same
    // distance again as padding inside the painted box.
    layout->setContentsMargins(
        PopupFrame::kMargin, PopupFrame::kMargin, PopupFrame::kMargin, PopupFrame::kMargin);
    // Ties the popup's size to the picker's size hint, so it resizes by itself when the picker
    // grows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QPointer<ColorSwatchButton> self(this);
    ColorPickerPopover::Options options;
    options.value = m_value;
    options.noneLabel = m_noneLabel;
    // The popup closes first, but its deletion is deferred, so the picker running this callback
    // still exists. The callback may outlive the button, hence the check of self.
    options.onSelect = [self, popup](qint64 picked) {
        popup->close();
        if (self && self->m_onSelected)
            self->m_onSelected(picked);
    };
    auto *picker = new ColorPickerPopover(options, this);
    picker->setParent(popup);
    layout->addWidget(picker);
    m_popup = popup;
    m_picker = picker;
    const QPoint below = mapToGlobal(QPoint(0, static_cast<int>(std::lround(m_size)) + 8));
    // Moving back by the margin aligns the visible box, not the shadow, with the button: for size
    // 24 the box starts 32 px below the button's top and the frame 16 px below.
    popup->move(below - QPoint(PopupFrame::kMargin, PopupFrame::kMargin));
    popup->adjustSize();
    // Called directly because the event filter that handles later resizes is not installed yet.
    keepPopupInWindow();
    // (It grows when its custom colour section opens.)
    popup->installEventFilter(this);
    popup->show();
}

void ColorSwatchButton::keepPopupInWindow()
{
    if (!m_popup)
        return;
    const QRect frame = m_popup->geometry();
    const int m = PopupFrame::kMargin;
    // Only the painted box has to fit; the shadow margin may reach past the window edge. The shift
    // found for the box is applied to the whole frame, and moving causes no resize event, so this
    // does not call itself again.
    const QRectF box = QRectF(frame).adjusted(m, m, -m, -m);
    const QRectF kept = keptInside(box, QRectF(window()->geometry()));
    const QPointF shift = kept.topLeft() - box.topLeft();
    if (!shift.isNull())
        m_popup->move(frame.topLeft() + shift.toPoint());
}

bool ColorSwatchButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && event->type() == QEvent::Resize)
        keepPopupInWindow();
    return TapTarget::eventFilter(watched, event);
}

void ColorSwatchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(appThemeOf(this).palette.border, 2));
    painter.setBrush(fillColor());
    // Half of the 2 px pen falls outside the path, so the 1 px inset keeps the border within the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

} // namespace tav::ui
