/*
 * Supplies the sidebar's rows, popup menus built from entry lists, and a dialog that asks for a
 * name. showEntryMenu wraps each entry in a MenuEntryView or a MenuDividerView; a tap stores its
 * value in a shared slot and closes the menu, and hiding the menu then queues the caller's choice.
 * Neither showEntryMenu nor promptForName waits for the user: both return at once and answer
 * through a callback. Rows and entries read the theme at each paint, whereas the menu and dialog
 * backgrounds are fixed when they are built.
 */
#include "ui/navigation/sidebar_rows.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tav::ui {

namespace {

// A row widget is 35 px high but paints only the upper 34; the last pixel is the gap to the next
// row.
constexpr double kRowHeight = 34;
constexpr double kRowGap = 1;

// One entry of a popup menu, 48 px high, painted in the theme's colours.
class MenuEntryView : public TapTarget
{
public:
    MenuEntryView(
        const MenuEntry &entry, MenuEntryStyle style, std::function<void()> onTap, QWidget *parent)
        : TapTarget(std::move(onTap), parent)
        , m_entry(entry)
        , m_style(style)
    {
        setCursor(entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setEnabled(entry.enabled);
        setFixedHeight(menuEntryMetrics(style).entryHeight);
    }

    // Adds up what paintEvent lays out, so the two must change together. With an icon of 16, a gap
    // of 8 and a label 60 wide it is 16 + 16 + 8 + 60 + 24 = 124; a shortcut 30 wide adds 24 + 30
    // and makes 178.
    QSize sizeHint() const override
    {
        const MenuEntryMetrics m = menuEntryMetrics(m_style);
        const QFontMetricsF metrics(bodyFont(m.label));
        double width = 16 + m.icon + m.gap + metrics.horizontalAdvance(m_entry.label) + 24;
        if (!m_entry.hint.isEmpty())
            width += 12 + QFontMetricsF(bodyFont(10)).horizontalAdvance(m_entry.hint);
        if (!m_entry.shortcut.isEmpty())
            width += 24 + QFontMetricsF(bodyFont(kHintSize)).horizontalAdvance(m_entry.shortcut);
        return QSize(qCeil(width), m.entryHeight);
    }

protected:
    bool acceptsTaps() const override { return m_entry.enabled; }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme theme = appThemeOf(this);
        const MenuEntryMetrics m = menuEntryMetrics(m_style);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered() && m_entry.enabled)
            painter.fillRect(rect(), theme.palette.hover);
        // Danger shows in red only in styles that ask for it, and there it also overrides the
        // entry's own icon colour.
        const bool danger = m.redWhenDangerous && m_entry.danger;
        const QColor red = argb(0xFFEF4444);
        QColor iconColor = danger ? red : m_entry.iconColor.value_or(theme.palette.textSecondary);
        QColor labelColor = danger ? red : theme.palette.text;
        // Disabled wins over red: every such entry turns muted, and one that would have been red
        // is set to half opacity as well.
        if (!m_entry.enabled) {
            iconColor = theme.palette.textMuted;
            labelColor = theme.palette.textMuted;
            if (danger) {
                iconColor.setAlphaF(0.5);
                labelColor.setAlphaF(0.5);
            }
        }
        const QRectF iconRect(16, 0, m.icon, height());
        drawGlyph(painter, iconRect, m_entry.icon, m.icon, iconColor);
        const QFont font = bodyFont(m.label);
        painter.setFont(font);
        painter.setPen(labelColor);
        const double labelLeft = iconRect.right() + m.gap;
        // Only the left edge of this rect matters to left-aligned text. Nothing here is elided, so
        // sizeHint has to ask for enough width.
        painter.drawText(QRectF(labelLeft, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
            m_entry.label);
        if (!m_entry.hint.isEmpty()) {
            painter.setFont(bodyFont(10));
            painter.setPen(theme.palette.textMuted);
            painter.drawText(
                QRectF(labelLeft + QFontMetricsF(font).horizontalAdvance(m_entry.label) + 12, 0,
                    width(), height()),
                Qt::AlignLeft | Qt::AlignVCenter, m_entry.hint);
        }
        if (!m_entry.shortcut.isEmpty()) {
            painter.setFont(bodyFont(kHintSize));
            painter.setPen(theme.palette.textMuted);
            painter.drawText(QRectF(0, 0, width() - 16, height()),
                Qt::AlignRight | Qt::AlignVCenter, m_entry.shortcut);
        }
    }

private:
    static constexpr double kHintSize = 10;
    MenuEntry m_entry;
    MenuEntryStyle m_style;
};

// The line between two groups of entries: 1 px, centred in 16 px. On the raised surface the
// plain border colour would vanish, so it takes the strong one there.
class MenuDividerView : public QWidget
{
public:
    MenuDividerView(bool onRaised, QWidget *parent)
        : QWidget(parent)
        , m_onRaised(onRaised)
    {
        setFixedHeight(kMenuDividerHeight);
    }
    // A menu leaves out entries of no width: the divider asks for a little.
    QSize sizeHint() const override { return QSize(16, kMenuDividerHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const ThemePalette palette = appThemeOf(this).palette;
        painter.fillRect(QRectF(0, kMenuDividerHeight / 2.0 - 0.5, width(), 1),
            m_onRaised ? palette.borderStrong : palette.border);
    }

private:
    bool m_onRaised;
};

} // namespace

// The values fill MenuEntryMetrics in the order of its fields, so reordering the struct would
// shift them; styles that list fewer leave the rest at the defaults.
MenuEntryMetrics menuEntryMetrics(MenuEntryStyle style)
{
    switch (style) {
    case MenuEntryStyle::newMenu:
        return {15, 9, 12, false, false};
    case MenuEntryStyle::sidebar:
        return {14, 10, 13, false, false, 36, true};
    case MenuEntryStyle::folderRow:
        return {14, 10, 13, true, false, 36};
    case MenuEntryStyle::library:
        return {16, 8, 12, true, true};
    case MenuEntryStyle::libraryNew:
        return {15, 8, 12, true, true};
    case MenuEntryStyle::board:
        return {16, 8, 12, true, false};
    case MenuEntryStyle::detail:
        return {15, 8, 12, false, false};
    case MenuEntryStyle::eventCard:
        return {16, 10, 12, true, false};
    }
    // Reached only by a value outside the enumerators above. With no default label, compilers can
    // warn about a style the switch does not handle.
    return {14, 10, 13, false, false};
}

SidebarItemRow::SidebarItemRow(char32_t icon, const QString &label, bool selected, double indent,
    std::function<void()> onTap, std::function<void(QPoint)> onSecondary, QWidget *trailing,
    QWidget *parent)
    : TapTarget(std::move(onTap), parent)
    , m_icon(icon)
    , m_label(label)
    , m_selected(selected)
    , m_indent(indent)
    , m_onSecondary(std::move(onSecondary))
    , m_trailing(trailing)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(static_cast<int>(kRowHeight + kRowGap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row becomes the parent, so it owns the widget and resizeEvent can place it in the row's
    // coordinates.
    if (m_trailing)
        m_trailing->setParent(this);
}

// Selection wins over hover. Transparent means no background, and paintEvent then skips the fill.
QColor SidebarItemRow::backgroundColor() const
{
    const AppTheme theme = appThemeOf(this);
    if (m_selected)
        return accentTint(theme);
    if (isHovered())
        return theme.palette.hover;
    return Qt::transparent;
}

QColor SidebarItemRow::iconColor() const
{
    const AppTheme theme = appThemeOf(this);
    if (m_selected)
        return effectiveAccentColor(theme);
    return isHovered() ? theme.palette.text : theme.palette.textSecondary;
}

QColor SidebarItemRow::labelColor() const
{
    const AppTheme theme = appThemeOf(this);
    return m_selected || isHovered() ? theme.palette.text : theme.palette.textSecondary;
}

QSize SidebarItemRow::sizeHint() const
{
    return QSize(200, static_cast<int>(kRowHeight + kRowGap));
}

// A right press never reaches TapTarget, so it cannot count as a tap. It is accepted even without
// a handler, which keeps it from passing to the parent widget.
void SidebarItemRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (m_onSecondary)
            m_onSecondary(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    TapTarget::mousePressEvent(event);
}

// Places the trailing widget at its hinted size, 8 px from the right and centred in the 34 px
// painted part. In a row 240 wide, a 24 by 20 widget goes to x = 208, y = 7.
void SidebarItemRow::resizeEvent(QResizeEvent *)
{
    if (!m_trailing)
        return;
    const QSize hint = m_trailing->sizeHint();
    m_trailing->setGeometry(width() - 8 - hint.width(),
        static_cast<int>((kRowHeight - hint.height()) / 2), hint.width(), hint.height());
}

void SidebarItemRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF row(0, 0, width(), kRowHeight);
    const QColor background = backgroundColor();
    if (background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(row, 7, 7);
        painter.fillPath(path, background);
    }
    const double left = leadingPadding();
    drawGlyph(painter, QRectF(left, 0, 15, kRowHeight), m_icon, 15, iconColor());
    const double labelLeft = left + 15 + 9;
    // In that same row the label has to end at 240 - 8 - 24 - 6 = 202, 6 px clear of the widget.
    double right = width() - 8;
    if (m_trailing)
        right -= m_trailing->sizeHint().width() + 6;
    const QFont font = bodyFont(13);
    painter.setFont(font);
    painter.setPen(labelColor());
    // The width is held at 0 or more, as a narrow row can put labelLeft past right.
    const QRectF labelRect(labelLeft, 0, std::max(0.0, right - labelLeft), kRowHeight);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, labelRect.width()));
}

// Opens the menu at a global position and returns while it is still open. The menu deletes itself
// once closed, so the returned pointer must not be used after that; choice runs only if an entry
// was tapped.
QMenu *showEntryMenu(QWidget *context, const QPoint &globalTopLeft, const QList<MenuEntry> &entries,
    MenuEntryStyle style, const std::function<void(const QString &)> &choice)
{
    const AppTheme theme = appThemeOf(context);
    auto *menu = new QMenu(context);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const MenuEntryMetrics metrics = menuEntryMetrics(style);
    // cardSurface is tested first and so wins if a style also sets raisedSurface.
    const QColor fill = metrics.cardSurface ? theme.palette.card
        : metrics.raisedSurface             ? theme.palette.raised
                                            : theme.palette.bar;
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; padding: 4px 0; }")
            .arg(fill.name(QColor::HexArgb), theme.palette.border.name(QColor::HexArgb)));
    // Outlives this call: the tap handlers and the aboutToHide handler share it, and it stays
    // empty if the menu is dismissed without a tap.
    auto chosen = std::make_shared<std::optional<QString>>();
    QPointer<QMenu> guard(menu);
    for (const MenuEntry &entry : entries) {
        auto *action = new QWidgetAction(menu);
        if (entry.divider) {
            action->setDefaultWidget(
                new MenuDividerView(menuEntryMetrics(style).raisedSurface, menu));
            action->setEnabled(false);
            menu->addAction(action);
            continue;
        }
        auto *view = new MenuEntryView(entry, style, nullptr, menu);
        action->setEnabled(entry.enabled);
        // The value is copied because entries may be gone by the time of the tap. It must be
        // stored before close, which emits aboutToHide, where it is read.
        view->setOnTap([guard, chosen, value = entry.value] {
            *chosen = value;
            if (guard)
                guard->close();
        });
        action->setDefaultWidget(view);
        menu->addAction(action);
    }
    QObject::connect(menu, &QMenu::aboutToHide, context, [chosen, choice] {
        // The choice runs after the menu has gone, so a dialog it opens is not under it.
        if (*chosen && choice) {
            const QString value = **chosen;
            QMetaObject::invokeMethod(
                qApp, [choice, value] { choice(value); }, Qt::QueuedConnection);
        }
    });
    menu->popup(globalTopLeft);
    return menu;
}

// Asks without blocking: answer gets the field's text through trimmedName when the dialog is
// accepted, and nullopt when it is cancelled or closed, so a caller has to handle both.
void promptForName(QWidget *context, const QString &confirmLabel, const QString &title,
    const QString &initialText, const std::function<void(std::optional<QString>)> &answer)
{
    const AppTheme theme = appThemeOf(context);
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; } QLineEdit { color: %2; }")
                              .arg(theme.palette.bar.name(QColor::HexArgb),
                                  theme.palette.text.name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    heading->setFont(headingFont(16, 600));
    heading->setStyleSheet(
        QStringLiteral("color: %1").arg(theme.palette.text.name(QColor::HexArgb)));
    auto *field = new QLineEdit(initialText, dialog);
    field->setObjectName(QStringLiteral("nameField"));
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel
        = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    // Otherwise Cancel would become the default button when focused, and Enter there would reject.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    layout->addWidget(heading);
    layout->addWidget(field);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // finished covers both buttons, Enter and Escape. Deletion on close is deferred to the event
    // loop, so field can still be read here.
    QObject::connect(dialog, &QDialog::finished, dialog, [field, answer](int result) {
        if (!answer)
            return;
        if (result == QDialog::Accepted)
            answer(trimmedName(field->text()));
        else
            answer(std::nullopt);
    });
    dialog->open();
    field->setFocus();
    // With the initial text selected, the first character typed replaces it.
    field->selectAll();
}

} // namespace tav::ui
