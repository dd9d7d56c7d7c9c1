#pragma once

#include "settings/logic/search_item.h"
#include "settings/logic/switcher_rules.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tav::settings {

// The quick switcher's panel under its field, in a rounded card: the ranked results of a query
// with the footer of key hints; "Nothing named “q” yet." with the two create rows (when the
// current space may be edited); the recent items under "RECENT"; or "Type to find a file or
// space.". It never takes the keyboard: the field keeps it, and the panel only shows the
// selection. Moving the mouse onto a row selects it; a click opens it.
class SearchResultsPanel : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString text;
        QList<SearchItem> results;
        int selection = 0;
        bool canCreate = true;
    };

    SearchResultsPanel(std::function<void(int)> onHover, std::function<void(int)> onOpen,
        QWidget *parent = nullptr);

    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    SwitcherPanelContent kind() const;
    // The height the content needs.
    int contentHeight() const;
    // The row under the point, or -1.
    int rowAt(const QPoint &point) const;
    // The box of the row in the panel.
    QRect rowRect(int row) const;

    static constexpr int kResultRowHeight = 42;
    static constexpr int kCreateRowHeight = 40;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Layout
    {
        int top = 0; // where the first row starts
        int rowHeight = kResultRowHeight;
        int rows = 0;
        int footerTop = -1; // none when -1
        int height = 0;
    };
    Layout layoutOf() const;
    void paintResultRow(QPainter &painter, const QRect &box, const SearchItem &item, bool selected);
    void paintCreateRow(QPainter &painter, const QRect &box, int row, bool selected);

    Content m_content;
    std::function<void(int)> m_onHover;
    std::function<void(int)> m_onOpen;
    int m_pressedRow = -1;
};

} // namespace tav::settings
