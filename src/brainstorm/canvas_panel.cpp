/*
 * Paints a rounded floating box and keeps mouse input on it from the canvas below. A widget cannot
 * paint outside itself, so the shadow is a second widget under the same parent, which the panel
 * moves, shows and restacks along with itself from event(). A new theme repaints both.
 */
#include "brainstorm/canvas_panel.h"

#include "ui/shadows.h"
#include "ui/themed_border.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tav::brainstorm {

namespace {

// Room around the box for the shadows' blur (40) and offset (16).
constexpr int kShadowMargin = 64;

class PanelShadow : public QWidget
{
public:
    PanelShadow(CanvasPanel *panel, QWidget *parent)
        : QWidget(parent)
        , m_panel(panel)
    {
        // The shadow reaches 64 pixels beyond the panel, where clicks still belong to what lies
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_panel)
            return;
        QPainter painter(this);
        // Takes off the margin that followGeometry added, which gives the panel's own box.
        const QRectF box
            = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        paintPanelShadows(painter, box, m_panel->look().radius, m_panel->theme());
    }

private:
    QPointer<CanvasPanel> m_panel;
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
    // Half a pixel in, the 1-pixel border lies fully inside the box; on the edge itself half of it
    // would be cut off.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

CanvasPanel::CanvasPanel(const CanvasPanelLook &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_theme(ui::defaultAppTheme())
{
    // Mouse events that the panel or its controls ignore stop here instead of going on to the
    // parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setContentsMargins(look.padding);
    if (parent) {
        m_shadow = new PanelShadow(this, parent);
        m_shadow->hide();
    }
}

CanvasPanel::~CanvasPanel()
{
    // The shadow is the parent's child, so it would outlive the panel if it were not deleted here.
    delete m_shadow.data();
}

void CanvasPanel::setTheme(const ui::AppTheme &theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    themeChanged();
    update();
    if (m_shadow)
        m_shadow->update();
}

void CanvasPanel::followGeometry()
{
    if (!m_shadow)
        return;
    m_shadow->setGeometry(
        geometry().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
    // isVisible() is already up to date when Show and Hide arrive, so the shadow follows both.
    m_shadow->setVisible(isVisible());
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
