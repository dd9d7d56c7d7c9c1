#pragma once

#include "model/records/enums.h"

#include <QObject>
#include <QString>

namespace tav::app {

// Which form the sidebar shows and which area its panel lists. In memory only: every start
// begins with the rail and the brainstorm area.
class SidebarState : public QObject
{
    Q_OBJECT
public:
    explicit SidebarState(QObject *parent = nullptr);

    bool expanded() const { return m_expanded; }
    model::SidebarArea area() const { return m_area; }

    void setExpanded(bool expanded);
    void setArea(model::SidebarArea area);
    void toggleExpanded() { setExpanded(!m_expanded); }

    // A rail button opens the panel at its area, a header button switches the area, and the
    // header button of the area already shown folds the panel away.
    void selectArea(model::SidebarArea area);

signals:
    void changed();

private:
    bool m_expanded = false;
    model::SidebarArea m_area = model::SidebarArea::brainstorm;
};

struct SidebarAreaInfo
{
    model::SidebarArea area;
    const char *title; // also the tooltip
    char32_t icon; // Lucide code point
    const char *route;
};

// The three areas in the order of their buttons.
const SidebarAreaInfo (&sidebarAreas())[3];
const SidebarAreaInfo &sidebarAreaInfo(model::SidebarArea area);

// Whether a rail button shows as selected: its route is the one shown.
bool railButtonSelected(model::SidebarArea area, const QString &currentPath);

// The collapsed and expanded sizes of the sidebar frame; the collapsed frame never exceeds the
// height available.
struct SidebarFrameSize
{
    double width;
    double height;
};
SidebarFrameSize sidebarFrameSize(bool expanded, double availableHeight);

} // namespace tav::app
