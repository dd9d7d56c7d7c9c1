/*
 * Draws the floating panels' box and shadows and stops pointer input at the panel. The shadows
 * need a sibling widget, because a widget cannot paint outside its own rectangle; event calls
 * followGeometry to keep that sibling placed, stacked and shown like the panel. setTheme stores
 * the new theme first, then has the buttons, the subclass, the panel and the shadow refresh from
 * it.
 */
#include "brainstorm/panels/canvas_panel.h"

#include "ui/buttons/tap_target.h"
#include "ui/theme/shadows.h"
#include "ui/theme/themed_border.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tav::brainstorm {

namespace {

// Room around the box for the shadows' blur (40) and offset (16).
constexpr int kShadowMargin = 64;

// The panel's shadows, drawn once per size and theme and kept: the canvas under the panel
// repaints every frame of a pan, and the panel's siblings with it.
class PanelShadow : public QWidget
{
public:
    PanelShadow(CanvasPanel *panel, QWidget *parent)
        : QWidget(parent)
        , m_panel(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_panel)
            return;
        const auto shadows = m_panel->theme().cardShadows();
        if (shadows.isEmpty())
            return;
        const qreal dpr = devicePixelRatioF();
        // The corner radius needs no part in this test, since a panel's look is fixed at
        // construction.
        if (m_image.isNull() || m_imageSize != size() || m_imageShadows != shadows
            || m_image.devicePixelRatio() != dpr) {
            // The image is sized in device pixels, and its ratio lets the drawing below use widget
            // coordinates. A 200 × 100 panel has a 328 × 228 shadow widget, which at ratio 2 needs
            // a 656 × 456 image.
            m_image = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(dpr);
            m_image.fill(Qt::transparent);
            QPainter painter(&m_image);
            const QRectF box = QRectF(rect()).adjusted(
                kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
            ui::paintBoxShadows(painter, box, m_panel->look().radius, shadows);
            m_imageSize = size();
            m_imageShadows = shadows;
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), m_image);
    }

private:
    QPointer<CanvasPanel> m_panel;
    QImage m_image;
    QSize m_imageSize;
    QList<ui::BoxShadow> m_imageShadows;
};

} // namespace

void paintPanelShadows(
    QPainter &painter, const QRectF &box, double radius, const ui::AppTheme &theme)
{
    const auto shadows = theme.cardShadows();
    if (!shadows.isEmpty())
        ui::paintBoxShadows(painter, box, radius, shadows);
}

void paintPanelSurface(
    QPainter &painter, const QRectF &box, double radius, const ui::AppTheme &theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(theme.palette.bar);
    // Moving in by half a pixel centres the 1 px pen on whole pixels: for a box from 0 to 100 the
    // border runs along 0.5 and 99.5 and stays inside.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

CanvasPanel::CanvasPanel(const CanvasPanelLook &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_theme(ui::defaultAppTheme())
{
    // Mouse events that neither a control nor the panel accepts would otherwise go on to the
    // parent.
    setAttribute(Qt::WA_NoMousePropagation);
    if (parent) {
        m_shadow = new PanelShadow(this, parent);
        // Stays hidden until followGeometry copies the panel's own visibility.
        m_shadow->hide();
    }
}

CanvasPanel::~CanvasPanel()
{
    // The shadow is a child of the panel's parent, so it would outlive the panel. The guarded
    // pointer is null if the parent has destroyed it first.
    delete m_shadow.data();
}

void CanvasPanel::setTheme(const ui::AppTheme &theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    // The kit's buttons take their colours from the theme when their style changes.
    for (ui::TapTarget *button : findChildren<ui::TapTarget *>()) {
        QEvent restyle(QEvent::StyleChange);
        // Sent directly rather than posted, so the buttons have handled it before themeChanged
        // runs.
        QCoreApplication::sendEvent(button, &restyle);
    }
    themeChanged();
    update();
    if (m_shadow)
        m_shadow->update();
}

void CanvasPanel::followGeometry()
{
    if (!m_shadow)
        return;
    // Both widgets have the same parent, so the panel's geometry can be used without conversion.
    m_shadow->setGeometry(
        geometry().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
    m_shadow->setVisible(isVisible());
    // Raising the panel does not raise its sibling, so the shadow is put directly below it again.
    m_shadow->stackUnder(this);
}

bool CanvasPanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        followGeometry();
        break;
    default:
        break;
    }
    // The base class still has to deliver the event to its handler, paintEvent included.
    return QWidget::event(event);
}

void CanvasPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPanelSurface(painter, QRectF(rect()), m_look.radius, m_theme);
    // The controls keep clear of the top edge, so the highlight painted here is never covered.
    if (m_look.themedBorder)
        ui::themedBorder(m_theme, m_look.radius).paint(painter, QRectF(rect()));
}

void CanvasPanel::wheelEvent(QWheelEvent *event)
{
    event->accept(); // the canvas under the panel does not zoom
}

void CanvasPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace tav::brainstorm
