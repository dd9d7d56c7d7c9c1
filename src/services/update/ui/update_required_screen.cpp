/*
 * Fills the window with one centred column: icon, title, text, data notice and two link buttons.
 * The constructor builds all of it once, and the texts stay as they are afterwards. Only colours
 * change later: each paint reads the current theme, finds the labels by the object names given in
 * the constructor and passes the theme on to the buttons.
 */
#include "services/update/ui/update_required_screen.h"

#include "services/update/ui/data_safe_notice.h"
#include "services/update/ui/update_view_rules.h"
#include "ui/buttons/text_action_button.h"
#include "ui/text/external_links.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::update::ui {

namespace {

QLabel *textLabel(const QString &text, const QFont &font, Qt::Alignment alignment, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

// Runs from paintEvent, so an unchanged colour must return early: setPalette schedules a repaint,
// and the screen would otherwise keep painting itself.
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

UpdateRequiredScreen::UpdateRequiredScreen(const QString &minimum, const QString &dataDirectory,
    const QString &vendorSite, QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
{
    setObjectName(QStringLiteral("updateRequiredScreen"));
    // The buttons need a theme to be constructed; paintEvent replaces it with the current one.
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    auto *outer = new QHBoxLayout(this);
    outer->addStretch(1);
    auto *column = new QWidget(this);
    column->setMaximumWidth(440);
    column->setMinimumWidth(320);
    // The column takes ten parts of twelve until it reaches its maximum. In a window 1000 wide
    // that share would be about 833, so it stops at 440 and the two stretches split the rest.
    outer->addWidget(column, 10);
    outer->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(14);
    // Together with the stretch at the end this centres the content vertically.
    layout->addStretch(1);
    const char32_t lock = kLockIcon;
    auto *icon
        = textLabel(QString::fromUcs4(&lock, 1), ::tav::ui::iconFont(28), Qt::AlignCenter, column);
    icon->setObjectName(QStringLiteral("icon"));
    layout->addWidget(icon);
    auto *title = textLabel(QStringLiteral("Time for an update"), ::tav::ui::headingFont(22, 700),
        Qt::AlignCenter, column);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    // message() reads m_minimum, which the initialiser list has already set.
    auto *text = textLabel(message(), ::tav::ui::bodyFont(13), Qt::AlignCenter, column);
    text->setObjectName(QStringLiteral("text"));
    layout->addWidget(text);
    // The column owns the notice as its parent; m_notice only points to it.
    m_notice = new DataSafeNotice(dataDirectory, column);
    layout->addWidget(m_notice);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Both callbacks copy the site, since the reference parameter may be gone by the time of a
    // click. The path is appended with its own slash, so the site is expected without one at its
    // end.
    buttons->addWidget(new ::tav::ui::TextActionButton(
        QStringLiteral("Get the new version"), theme,
        [vendorSite] { ::tav::ui::openLinkLogged(vendorSite + QStringLiteral("/downloads.php")); },
        true, column));
    buttons->addWidget(new ::tav::ui::TextActionButton(
        QStringLiteral("See what's new"), theme,
        [vendorSite] { ::tav::ui::openLinkLogged(vendorSite + QStringLiteral("/changelog.php")); },
        false, column));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

QString UpdateRequiredScreen::message() const
{
    return updateRequiredText(m_minimum);
}

void UpdateRequiredScreen::paintEvent(QPaintEvent *)
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    QPainter painter(this);
    // The background goes first, over the whole widget; child widgets paint themselves on top
    // afterwards.
    painter.fillRect(rect(), theme.palette.page);
    // The labels follow the theme of the moment.
    if (auto *icon = findChild<QLabel *>(QStringLiteral("icon")))
        setTextColor(icon, ::tav::ui::effectiveAccentColor(theme));
    if (auto *title = findChild<QLabel *>(QStringLiteral("title")))
        setTextColor(title, theme.palette.text);
    if (auto *text = findChild<QLabel *>(QStringLiteral("text")))
        setTextColor(text, theme.palette.textSecondary);
    // The buttons keep the theme they were given, so a theme change reaches them only through this
    // call.
    for (auto *button : findChildren<::tav::ui::TextActionButton *>())
        button->setTheme(theme);
}

} // namespace tav::update::ui
