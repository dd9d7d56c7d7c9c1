#pragma once

#include "boards/sidebar/sidebar_board_list.h"
#include "brainstorm/library/brainstorm_tree.h"
#include "model/records/enums.h"
#include "ui/buttons/tap_target.h"
#include "ui/motion/color_tween.h"

#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace tav::app {

class AppState;

// The frame's outline (the rounded box it fills and strokes, radius 14) and its mask: every
// pixel the outline's anti-aliased edge touches, nothing of the corners beyond.
QPainterPath sidebarFramePath(const QSizeF &size);
QRegion sidebarFrameMask(const QSize &size);

// A square icon button of the sidebar: accent tint when selected, hover colour under the
// pointer (the change animated over 120 ms), an 18 px icon above size 32, else 15 px.
class SidebarIconButton : public ui::TapTarget
{
    Q_OBJECT
public:
    SidebarIconButton(char32_t icon, const QString &tooltip, bool selected, int size,
        std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    double iconPixels() const { return m_size > 32 ? 18 : 15; }
    QColor targetBackground() const;
    QColor iconColor() const;
    // The tooltip shows after the pointer has rested this long on the button.
    static constexpr int kTooltipDelayMs = 400;
    bool isTooltipPending() const;
    int tooltipDelay() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged() override;
    void changeEvent(QEvent *event) override;

private:
    char32_t m_icon;
    bool m_selected;
    int m_size;
    ui::ColorTween m_background;
    QTimer *m_tooltipTimer;
};

// The full-width "Settings" row at the foot of the panel.
class SidebarSettingsRow : public ui::TapTarget
{
    Q_OBJECT
public:
    SidebarSettingsRow(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The list of one area, rebuilt from the records and the search text.
class SidebarAreaList : public QWidget
{
    Q_OBJECT
public:
    SidebarAreaList(AppState &state, QWidget *parent = nullptr);
    void setArea(model::SidebarArea area);
    void setSearchText(const QString &text);
    void rebuild();
    // The tree of the brainstorm area while that area is shown.
    brainstorm::BrainstormTree *brainstormTree() const { return m_tree; }
    // The board list of the boards area while that area is shown.
    boards::SidebarBoardList *boardList() const { return m_boardList; }

signals:
    // An item was opened: the sidebar folds away after the next frame.
    void opened();
    // The lists were laid out anew (the tree or the board list may be new).
    void listsRebuilt();

private:
    void open(const std::function<void()> &action, const QString &route);

    AppState &m_state;
    model::SidebarArea m_area = model::SidebarArea::brainstorm;
    QString m_search;
    QVBoxLayout *m_layout;
    QPointer<brainstorm::BrainstormTree> m_tree;
    QPointer<boards::SidebarBoardList> m_boardList;
};

// The floating navigator: a rail of area buttons when collapsed, a panel with the area's list
// when expanded; its size animates between the two over 180 ms.
class Sidebar : public QWidget
{
    Q_OBJECT
public:
    Sidebar(AppState &state, QWidget *parent = nullptr);

    // Places the frame in the page area (12 px margin) for the available size.
    void placeIn(const QSize &pageArea);
    // The frame's target size without animation (tests and the gallery).
    void finishAnimation();
    QRect frameRect() const { return geometry(); }

    QWidget *rail() const { return m_rail; }
    QWidget *panel() const { return m_panel; }
    QLineEdit *searchField() const { return m_search; }
    SidebarAreaList *areaList() const { return m_list; }

    // The rail's Settings button and the panel's Settings row open the settings dialog.
    void openSettings();

signals:
    void frameMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Tab passes the controls of the hidden form by.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onStateChanged();
    void updateSelection();
    void animateTo(const QSize &size);
    QSize targetSize() const;
    QWidget *buildRail();
    QWidget *buildPanel();

    AppState &m_state;
    QSize m_pageArea;
    QWidget *m_rail;
    QWidget *m_panel;
    QLineEdit *m_search = nullptr;
    SidebarAreaList *m_list = nullptr;
    QList<SidebarIconButton *> m_railButtons;
    QList<SidebarIconButton *> m_headerButtons;
    QWidget *m_newButton = nullptr;
    QWidget *m_titleLabel = nullptr;
    QVariantAnimation *m_sizeAnimation;
    bool m_expandedShown = false;
};

// Folds the expanded sidebar away on a press anywhere in the page area outside its frame (the
// press still reaches what is under it). Escape reaches the control with the keyboard first;
// the shell folds the sidebar on an Escape that nothing took.
class SidebarDismisser : public QObject
{
    Q_OBJECT
public:
    SidebarDismisser(AppState &state, QWidget *pageArea, Sidebar *sidebar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppState &m_state;
    QPointer<QWidget> m_pageArea;
    QPointer<Sidebar> m_sidebar;
};

} // namespace tav::app
