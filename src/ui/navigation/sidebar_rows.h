#pragma once

#include "ui/buttons/tap_target.h"

#include <QColor>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace tav::ui {

// A row of a sidebar list: icon, label and an optional trailing view; selected rows carry the
// accent tint, hovered ones the hover colour.
class SidebarItemRow : public TapTarget
{
    Q_OBJECT
public:
    SidebarItemRow(char32_t icon, const QString &label, bool selected, double indent,
        std::function<void()> onTap, std::function<void(QPoint globalPos)> onSecondary = {},
        QWidget *trailing = nullptr, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    QColor backgroundColor() const;
    QColor iconColor() const;
    QColor labelColor() const;
    // Space before the icon: the indent plus the row's own 10 px.
    double leadingPadding() const { return m_indent + 10; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    char32_t m_icon;
    QString m_label;
    bool m_selected;
    double m_indent;
    std::function<void(QPoint)> m_onSecondary;
    QWidget *m_trailing;
};

// The look of the entries of the shell's and the lists' popup menus.
enum class MenuEntryStyle {
    newMenu, // icon 15, gap 9, label 12
    sidebar, // icon 14, gap 10, label 13
    folderRow, // as sidebar, red when dangerous
    library, // icon 16, gap 8, label 12, red when dangerous, on the raised surface colour
    libraryNew, // as library with 15 px icons
    board, // icon 16, gap 8, label 12, red when dangerous, on the bar colour (board menus)
    detail, // icon 15, gap 8, label 12 with a hint of 10, on the bar colour (task dialog)
    eventCard, // icon 16, gap 10, label 12, red when dangerous, on the bar (dialog) colour
};

struct MenuEntryMetrics
{
    double icon;
    double gap;
    double label; // points
    bool redWhenDangerous;
    bool raisedSurface; // the menu's fill: the raised surface colour, else the bar colour
    int entryHeight = 48;
    bool cardSurface = false; // the menu's fill: the card colour
};
MenuEntryMetrics menuEntryMetrics(MenuEntryStyle style);

struct MenuEntry
{
    char32_t icon;
    QString label;
    QString value;
    bool danger = false;
    // A divider line between groups of entries (16 px high); it has no icon, label or value.
    bool divider = false;
    // The icon's colour when it is not the style's (a green check, say).
    std::optional<QColor> iconColor {};
    // A muted word after the label, and whether the entry can be chosen (a disabled one is
    // drawn muted and takes no tap).
    QString hint {};
    // A shortcut label right-aligned in size 10, muted ("Ctrl+C"); none when empty.
    QString shortcut {};
    bool enabled = true;
};

inline MenuEntry menuDivider()
{
    MenuEntry entry {0, {}, {}};
    entry.divider = true;
    return entry;
}

// The height of an entry (unless its style says otherwise) and of a divider.
inline constexpr int kMenuEntryHeight = 48;
inline constexpr int kMenuDividerHeight = 16;

// Opens a popup menu of the entries at the global position (its top-left corner) and calls the
// choice with the chosen entry's value; a dismissed menu calls nothing. The menu deletes itself
// when closed.
QMenu *showEntryMenu(QWidget *context, const QPoint &globalTopLeft, const QList<MenuEntry> &entries,
    MenuEntryStyle style, const std::function<void(const QString &)> &choice);

// Asks for a name in a small modal dialog; the answer is the field's text trimmed, or none
// when the dialog was cancelled or closed any other way.
void promptForName(QWidget *context, const QString &confirmLabel, const QString &title,
    const QString &initialText, const std::function<void(std::optional<QString>)> &answer);

// The answer of the name prompt for a confirmed text.
inline QString trimmedName(const QString &text)
{
    return text.trimmed();
}

} // namespace tav::ui
