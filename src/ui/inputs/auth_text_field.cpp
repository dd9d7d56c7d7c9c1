/*
 * Wraps a bare line edit in a widget that paints the box, outline and icon around it. The wrapper
 * is the edit's focus proxy and filters its events, so focus given to the wrapper lands in the
 * edit and focus changes there repaint the outline. Text colours travel separately, through the
 * edit's palette, and are refreshed when the wrapper's palette or style changes.
 */
#include "ui/inputs/auth_text_field.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace tav::ui {

AuthTextField::AuthTextField(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_icon(options.icon)
    , m_autofocus(options.autofocus)
{
    auto *layout = new QHBoxLayout(this);
    // The 42 px on the left is the cell in which paintEvent centres the icon; change both
    // together.
    layout->setContentsMargins(42, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(m_edit, 1);
    if (options.trailing) {
        options.trailing->setParent(this);
        layout->addWidget(options.trailing, 0, Qt::AlignVCenter);
    }
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(options.hint);
    m_edit->setInputMethodHints(options.keyboardType);
    // The box draws the frame; the field itself is bare (over the theme's text field look).
    // Obscured text shows as "•".
    m_edit->setStyleSheet(QStringLiteral(
        "QLineEdit, QLineEdit:focus { background: transparent; border: none; padding: 14px 0;"
        " margin: 0; font-family: \"IBM Plex Mono\"; font-size: 13px;"
        " lineedit-password-character: 8226; }"));
    m_edit->installEventFilter(this);
    setObscure(options.obscure);
    if (options.onSubmitted) {
        // The options are only a reference during construction, so the lambda keeps its own copy
        // of the callback.
        auto onSubmitted = options.onSubmitted;
        connect(m_edit, &QLineEdit::returnPressed, this,
            [this, onSubmitted] { onSubmitted(m_edit->text()); });
    }
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();
}

void AuthTextField::setObscure(bool obscure)
{
    // Only the display changes; text() still returns what was typed.
    m_edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

QColor AuthTextField::outlineColor() const
{
    const AppTheme theme = appThemeOf(this);
    return m_edit->hasFocus() ? effectiveAccentColor(theme) : theme.palette.border;
}

double AuthTextField::outlineWidth() const
{
    return m_edit->hasFocus() ? 1.5 : 1.0;
}

void AuthTextField::paintEvent(QPaintEvent *)
{
    const AppTheme theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = outlineWidth();
    // Half the pen width on each side keeps the stroke inside the widget: 0.75 when focused, 0.5
    // otherwise.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    painter.setPen(QPen(outlineColor(), w));
    painter.setBrush(theme.palette.card);
    painter.drawRoundedRect(box, 8, 8);
    if (m_icon)
        drawGlyph(painter, QRectF(0, 0, 42, height()), m_icon, 16, theme.palette.textMuted);
}

void AuthTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        // The focus request waits for the event loop, after the current show handling has
        // finished. With the edit as context, the call is dropped if the edit is destroyed first.
        QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(Qt::OtherFocusReason); });
    }
}

bool AuthTextField::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed here; the base filter's result lets the edit handle it as usual.
    if (watched == m_edit
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void AuthTextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColors();
}

void AuthTextField::applyColors()
{
    const AppTheme theme = appThemeOf(this);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, theme.palette.text);
    palette.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
    // Skipping an equal palette avoids needless change events and repaints in the edit.
    if (palette != m_edit->palette())
        m_edit->setPalette(palette);
}

} // namespace tav::ui
