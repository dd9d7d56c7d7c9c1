/*
 * A line edit that draws its own rounded box and lets the base class paint the text on top. Text
 * changes go through applyFont, which swaps the style sheet between two sizes, while focus and
 * enabled changes request a repaint because the box reads those states in paintEvent. Theme
 * colours are fetched at each paint, so none are stored here.
 */
#include "ui/dialogs/dialog_text_field.h"

#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEvent>
#include <QPainter>

namespace tav::ui {

DialogTextField::DialogTextField(
    const QString &placeholder, bool autofocus, std::function<void()> onEnter, QWidget *parent)
    : QLineEdit(parent)
    , m_autofocus(autofocus)
{
    setPlaceholderText(placeholder);
    setFrame(false);
    setTextMargins(10, 0, 10, 0);
    setFixedHeight(40);
    applyFont();
    // An empty std::function would throw when called, so Enter is connected only when there is
    // something to run.
    if (onEnter)
        connect(this, &QLineEdit::returnPressed, this, [onEnter] { onEnter(); });
    connect(this, &QLineEdit::textChanged, this, [this] { applyFont(); });
}

void DialogTextField::applyFont()
{
    // The placeholder is a little smaller than what is typed. The toolkit's style sheet sets the
    // fields' font, so the size goes into this field's own rule.
    const QString size = text().isEmpty() ? QStringLiteral("12.5px") : QStringLiteral("13px");
    const QString sheet = QStringLiteral(
        "QLineEdit { background: transparent; border: none; font-family: \"IBM Plex Mono\";"
        " font-size: %1; lineedit-password-character: 8226; }")
                              .arg(size);
    // Setting a style sheet restyles the widget, so typing pays for it only when the text turns
    // from empty to filled or back.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

void DialogTextField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // Later shows, such as after a hide, leave the focus where it is.
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void DialogTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void DialogTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

void DialogTextField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void DialogTextField::paintEvent(QPaintEvent *event)
{
    const AppTheme theme = appThemeOf(this);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, theme.palette.text);
    colors.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
    colors.setColor(QPalette::Disabled, QPalette::Text, theme.palette.textMuted);
    // Setting a palette can trigger another repaint; the comparison lets painting settle once the
    // colours match.
    if (colors != palette())
        setPalette(colors);
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const double width = focused ? 1.5 : 1.0;
        painter.setPen(QPen(focused ? effectiveAccentColor(theme) : theme.palette.border, width));
        painter.setBrush(theme.palette.inputFill);
        if (!isEnabled())
            painter.setOpacity(0.6);
        // The pen straddles the path, so a 1.5 px border is inset by 0.75 to stay unclipped.
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 8, 8);
    }
    QLineEdit::paintEvent(event);
}

} // namespace tav::ui
