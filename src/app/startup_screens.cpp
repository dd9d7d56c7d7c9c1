#include "app/startup_screens.h"

#include "app/app_state.h"
#include "ui/app_theme.h"
#include "ui/colors.h"
#include "ui/tap_target.h"
#include "ui/typography.h"
#include "ui/view_context.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tav::app {

namespace {

class AuthActionButton : public ui::TapTarget
{
public:
    AuthActionButton(const QString &label, char32_t icon, bool primary, bool danger,
        std::function<void()> onTap, QWidget *parent)
        : ui::TapTarget(onTap, parent)
        , m_label(label)
        , m_icon(icon)
        , m_primary(primary)
        , m_danger(danger)
        , m_enabled(static_cast<bool>(onTap))
    {
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (m_enabled)
            setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return QSize(200, 44); }

protected:
    bool acceptsTaps() const override { return m_enabled && isEnabled(); }
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.5);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QColor label;
        if (m_primary) {
            painter.fillPath(path, ui::effectiveAccentColor(theme));
            label = Qt::white;
        } else {
            painter.fillPath(path, isHovered() ? theme.palette.hover : theme.palette.card);
            painter.setPen(QPen(theme.palette.border, 1));
            painter.drawPath(path);
            label = m_danger ? ui::argb(0xFFEF4444) : theme.palette.text;
        }
        const QFont font = ui::bodyFont(12.5, m_primary ? 700 : 500);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
        const double total = 15 + 8 + textWidth;
        const double left = (width() - total) / 2;
        ui::drawGlyph(painter, QRectF(left, 0, 15, height()), m_icon, 15, label);
        painter.setFont(font);
        painter.setPen(label);
        painter.drawText(QRectF(left + 23, 0, textWidth + 2, height()),
            Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_label;
    char32_t m_icon;
    bool m_primary;
    bool m_danger;
    bool m_enabled;
};

// A screen that only says something, centred on the page colour.
class MessageScreen : public QWidget
{
public:
    MessageScreen(const QString &text, QWidget *parent)
        : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        auto *label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(ui::bodyFont(13));
        label->setStyleSheet(
            QStringLiteral("color: %1")
                .arg(ui::appThemeOf(this).palette.textSecondary.name(QColor::HexArgb)));
        column->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
    }
};

} // namespace

QWidget *makeAuthActionButton(const QString &label, char32_t icon, bool primary, bool danger,
    std::function<void()> onTap, QWidget *parent)
{
    return new AuthActionButton(label, icon, primary, danger, std::move(onTap), parent);
}

UpdateRequiredScreen::UpdateRequiredScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    auto *label
        = new QLabel(QStringLiteral("This version of Tavrino is no longer supported."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ui::bodyFont(13));
    column->addWidget(label);
}

void UpdateRequiredScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

AppSkeletonScreen::AppSkeletonScreen(QWidget *parent)
    : QWidget(parent)
{ }

void AppSkeletonScreen::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme.palette.page);
    painter.fillRect(QRectF(0, 0, width(), 52), theme.palette.bar);
    painter.fillRect(QRectF(0, 51, width(), 1), theme.palette.border);
    QPainterPath rail;
    rail.addRoundedRect(QRectF(12, 64, 56, 203), 14, 14);
    painter.fillPath(rail, theme.palette.raised);
    QPainterPath field;
    const double fieldWidth = std::clamp(width() - 32 - 600.0, 200.0, 620.0);
    field.addRoundedRect(QRectF((width() - fieldWidth) / 2, 9, fieldWidth, 34), 8, 8);
    painter.fillPath(field, theme.palette.raised);
}

QWidget *makeSignInScreen(AppState &, QWidget *parent)
{
    return new MessageScreen(QStringLiteral("Sign in"), parent);
}

QWidget *makeEmailCodeScreen(AppState &, QWidget *parent)
{
    return new MessageScreen(QStringLiteral("Confirm your e-mail"), parent);
}

} // namespace tav::app
