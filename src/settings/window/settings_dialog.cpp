/*
 * Hosts the settings screen in two places: a modal dialog over a blurred window and a page of its
 * own. Both wrap the same frame, which draws the card behind the screen. The dialog adds room for
 * a shadow round the frame and ways to close it by mouse or Escape; the close callback goes both
 * to the dialog and down to the screen. The page passes no callback and keeps its screen, which
 * restart() resets.
 */
#include "settings/window/settings_dialog.h"

#include "settings/logic/settings_rules.h"
#include "settings/window/settings_screen.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/theme/shadows.h"
#include "ui/theme/view_context.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tav::settings {

// The close callback may be empty, as it is for the route page.
SettingsFrame::SettingsFrame(model::SettingsSection section, SettingsServices &services,
    std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_screen(new SettingsScreen(section, services, std::move(close), this))
{
    auto *column = new QVBoxLayout(this);
    // One pixel on each side keeps the screen from covering the border painted below it.
    column->setContentsMargins(1, 1, 1, 1);
    column->addWidget(m_screen);
}

void SettingsFrame::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(theme.palette.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// m_close copies the callback and m_frame then moves from it. Members are initialised in the order
// of their declaration, so m_close has to be declared before m_frame or it would copy an emptied
// callback.
SettingsDialog::SettingsDialog(model::SettingsSection section, SettingsServices &services,
    std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_close(close)
    , m_frame(new SettingsFrame(section, services, std::move(close), this))
{
    setObjectName(QStringLiteral("settingsDialog"));
    // Lets the dialog take the focus, which it needs to receive Escape itself.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The frame's size for the parent window plus the shadow margin on both sides. Without a parent a
// window of 1280 × 800 is assumed.
QSize SettingsDialog::sizeHint() const
{
    const QSize window = parentWidget() ? parentWidget()->size() : QSize(1280, 800);
    return settingsDialogSize(window) + QSize(2 * kShadowMargin, 2 * kShadowMargin);
}

void SettingsDialog::resizeEvent(QResizeEvent *)
{
    const QSize window = parentWidget() ? parentWidget()->size() : size();
    // Limiting the frame to the dialog's own size gives up the shadow's room first when space is
    // short. The frame is then centred: 900 in a width of 1000 starts at 50.
    const QSize frame = settingsDialogSize(window).boundedTo(size());
    m_frame->setGeometry((width() - frame.width()) / 2, (height() - frame.height()) / 2,
        frame.width(), frame.height());
}

void SettingsDialog::paintEvent(QPaintEvent *)
{
    const QList<ui::BoxShadow> shadows = ui::appThemeOf(this).cardShadows();
    if (shadows.isEmpty())
        return;
    QPainter painter(this);
    // The radius of 16 matches the frame's corners; the frame is a child and paints over the
    // shadow's middle.
    ui::paintBoxShadows(painter, QRectF(m_frame->geometry()), 16, shadows);
}

void SettingsDialog::mousePressEvent(QMouseEvent *event)
{
    // The shadow's room is the barrier's: a click there closes the dialog.
    event->accept();
    // Presses that the frame's children leave unhandled arrive here too, so the position is tested
    // to keep them from closing the dialog.
    if (event->button() == Qt::LeftButton && !m_frame->geometry().contains(event->pos()) && m_close)
        m_close();
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Escape with a modifier is swallowed without closing, since the event is accepted either
        // way.
        if (event->modifiers() == Qt::NoModifier && m_close)
            m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The services are captured by reference and must still exist when the builder runs. The section
// is copied.
ui::BlurredDialog *openSettingsDialog(
    QWidget *context, SettingsServices &services, model::SettingsSection section)
{
    return ui::showBlurredDialog(
        context,
        [&services, section](ui::BlurredDialog &dialog) {
            // The close callback is held by the content and may outlive the presenter. QPointer
            // turns null when the presenter is deleted, and the call then does nothing.
            QPointer<ui::BlurredDialog> presenter(&dialog);
            return new SettingsDialog(section, services, [presenter] {
                if (presenter)
                    presenter->close();
            });
        },
        {}, true, ui::DialogBarrier {0.55, 0});
}

SettingsRoutePage::SettingsRoutePage(SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_frame(new SettingsFrame(model::SettingsSection::appearance, services, {}, this))
{
    setObjectName(QStringLiteral("settingsRoutePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(80, 24, 24, 24);
    column->addWidget(m_frame);
}

// Resets the existing screen to the appearance section, the one it was built with, rather than
// building a new frame.
void SettingsRoutePage::restart()
{
    screen()->startOver(model::SettingsSection::appearance);
}

void SettingsRoutePage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole page first, so the page colour shows in the margins and round the card's
    // corners.
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

} // namespace tav::settings
