/*
 * Draws and drives a floating navigator that is either a narrow rail of buttons or a wide panel
 * with a searchable list. Area and collapse buttons only change the shared sidebar state; its
 * changed signal comes back to onStateChanged, which refreshes the selection, cross-fades the two
 * forms and animates the frame's size. Both forms live as long as the widget and overlap, so the
 * hidden one is kept from the mouse by an attribute and from Tab by an event filter. The target
 * size depends on the page area, which the owner passes in through placeIn.
 */
#include "app/shell/sidebar.h"

#include "app/file_exchange_services.h"

#include "app/app_state.h"
#include "app/shell/app_router.h"
#include "app/shell/sidebar_state.h"
#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_dialogs.h"
#include "settings/window/settings_dialog.h"
#include "ui/motion/curves.h"
#include "ui/navigation/sidebar_rows.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/logic/calendar_layout.h"
#include "week/logic/week_planner_state.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tav::app {

namespace {

constexpr char32_t kPlusGlyph = 0xF45E;

constexpr int kMargin = 12;
constexpr int kRailWidth = 56;
constexpr int kRailHeight = 203;
constexpr int kPanelWidth = 280;
constexpr char32_t kGearGlyph = 0xF4B9;
constexpr char32_t kCollapseGlyph = 0xF201;

// The sidebar frame a view lies in, or none.
const QWidget *parentFrame(const QWidget *view)
{
    // The name is the one Sidebar gives itself in its constructor; the two have to stay the same,
    // or the Settings row loses its rounded hover fill.
    for (const QWidget *w = view; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("sidebar"))
            return w;
    return nullptr;
}

// A form of the sidebar fades in and out over 140 ms; a hidden form takes no pointer events.
void fadeTo(QWidget *form, bool shown)
{
    // The first call creates the effect at its target opacity, so building the sidebar shows no
    // fade: the animation then runs from 1 to 1 or from 0 to 0.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(form->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(form);
        effect->setOpacity(shown ? 1 : 0);
        form->setGraphicsEffect(effect);
    }
    // This holds at once, not when the fade ends, so a click during the 140 ms already passes the
    // outgoing form by.
    form->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // No start value is set, so the fade begins at the opacity the effect has now and a reversal
    // in mid-fade does not jump. Qt stops an older animation that still runs on the same property.
    auto *animation = new QPropertyAnimation(effect, "opacity", form);
    animation->setDuration(140);
    animation->setEndValue(shown ? 1.0 : 0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QString colorCss(const QColor &color)
{
    // HexArgb gives #AARRGGBB, which carries the alpha into the style sheet: black at alpha 128
    // becomes #80000000.
    return color.name(QColor::HexArgb);
}

// The search field of the panel: 34 px, filled, a leading search icon, an outline that takes the
// accent while focused.
class SidebarSearchField : public QLineEdit
{
public:
    explicit SidebarSearchField(QWidget *parent)
        : QLineEdit(parent)
    {
        setFixedHeight(34);
        setPlaceholderText(QStringLiteral("Search files"));
        setFont(ui::bodyFont(12));
        // The field takes the focus on a click, and Tab passes it by.
        setFocusPolicy(Qt::ClickFocus);
        // The left margin keeps the typed text clear of the icon that paintEvent draws there.
        setTextMargins(28, 0, 8, 0);
        restyle();
    }

    void restyle()
    {
        // The colours go into the style sheet as text, so a new theme does not reach them until
        // this runs again; Sidebar::updateSelection calls it for that.
        const ui::AppTheme theme = ui::appThemeOf(this);
        setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 8px; padding: 8px 0; }"
                           "QLineEdit:focus { border-color: %4; }")
                .arg(colorCss(theme.palette.inputFill), colorCss(theme.palette.text),
                    colorCss(theme.palette.border), colorCss(ui::effectiveAccentColor(theme))));
        QPalette p = palette();
        p.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The field paints itself first, since its background would otherwise cover the icon.
        QLineEdit::paintEvent(event);
        QPainter painter(this);
        ui::drawGlyph(painter, QRectF(0, 0, 32, height()), 0xF4AD, 14,
            ui::appThemeOf(this).palette.textMuted);
    }
};

} // namespace

SidebarIconButton::SidebarIconButton(char32_t icon, const QString &tooltip, bool selected, int size,
    std::function<void()> onTap, QWidget *parent)
    : ui::TapTarget(std::move(onTap), parent)
    , m_icon(icon)
    , m_selected(selected)
    , m_size(size)
    , m_background(this, 120)
    , m_tooltipTimer(new QTimer(this))
{
    setFixedSize(size, size);
    setToolTip(tooltip);
    setToolTipDuration(-1);
    setCursor(Qt::PointingHandCursor);
    m_background.setTarget(targetBackground(), false);
    // The toolkit's own delay is longer: the button shows its tooltip itself.
    m_tooltipTimer->setSingleShot(true);
    m_tooltipTimer->setInterval(kTooltipDelayMs);
    // The tooltip text is read when the timer fires, so a text set after construction, as for the
    // New button, is the one shown. The pointer is checked again because it may be elsewhere by
    // then.
    connect(m_tooltipTimer, &QTimer::timeout, this, [this] {
        if (underMouse())
            QToolTip::showText(QCursor::pos(), toolTip(), this);
    });
}

bool SidebarIconButton::isTooltipPending() const
{
    return m_tooltipTimer->isActive();
}

int SidebarIconButton::tooltipDelay() const
{
    return m_tooltipTimer->interval();
}

bool SidebarIconButton::event(QEvent *event)
{
    // The toolkit's tooltip event comes later than ours; it is answered by the timer instead.
    if (event->type() == QEvent::ToolTip) {
        // Returning before the base class call keeps QWidget from showing the same text a second
        // time.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::Enter)
        m_tooltipTimer->start();
    else if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress
        || event->type() == QEvent::Hide) {
        m_tooltipTimer->stop();
        // Qt has one tooltip for the whole application, so it is hidden only while it shows this
        // button's text and not when another control has taken it over.
        if (QToolTip::isVisible() && QToolTip::text() == toolTip())
            QToolTip::hideText();
    }
    return ui::TapTarget::event(event);
}

void SidebarIconButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_background.setTarget(targetBackground());
    update();
}

QColor SidebarIconButton::targetBackground() const
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    // Selection wins over hover: a selected button keeps its tint under the pointer.
    if (m_selected)
        return ui::accentTint(theme);
    if (isHovered())
        return theme.palette.hover;
    // The resting colour is the hover colour at zero opacity and not plain transparent, which is
    // transparent black. A tween to or from hover so changes the alpha alone and does not darken
    // on the way.
    return ui::withOpacity(theme.palette.hover, 0);
}

QColor SidebarIconButton::iconColor() const
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    return m_selected ? ui::effectiveAccentColor(theme) : theme.palette.textSecondary;
}

void SidebarIconButton::hoverChanged()
{
    m_background.setTarget(targetBackground());
}

void SidebarIconButton::changeEvent(QEvent *event)
{
    // The tween holds a colour taken from the theme earlier, so it has to be given the new one.
    // The icon colour is read at each paint and needs no such step.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_background.setTarget(targetBackground(), false);
    ui::TapTarget::changeEvent(event);
}

void SidebarIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, m_background.value());
    ui::drawGlyph(painter, QRectF(rect()), m_icon, iconPixels(), iconColor());
}

SidebarSettingsRow::SidebarSettingsRow(std::function<void()> onTap, QWidget *parent)
    : ui::TapTarget(std::move(onTap), parent)
{
    setFixedHeight(38);
    setCursor(Qt::PointingHandCursor);
}

void SidebarSettingsRow::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) {
        // At the foot of the frame: the fill keeps to the frame's rounded corners.
        QPainterPath clip(QPointF(0, 0));
        if (const QWidget *frame = window() ? parentFrame(this) : nullptr) {
            // The outline is moved into the row's own coordinates. In a frame 600 px high the 38
            // px row starts at y = 562, so the path moves up by 562 and its bottom corners fall on
            // the row.
            clip = sidebarFramePath(frame->size()).translated(-mapTo(frame, QPoint(0, 0)));
            // The outline covers the whole frame; cutting it down to the row's rectangle leaves
            // straight edges at the top and the frame's curve at the foot.
            clip = clip.intersected([this] {
                QPainterPath own;
                own.addRect(QRectF(rect()));
                return own;
            }());
            painter.fillPath(clip, theme.palette.hover);
        } else {
            painter.fillRect(rect(), theme.palette.hover);
        }
    }
    ui::drawGlyph(
        painter, QRectF(12, 0, 15, height()), kGearGlyph, 15, theme.palette.textSecondary);
    painter.setFont(ui::bodyFont(12.5));
    painter.setPen(isHovered() ? theme.palette.text : theme.palette.textSecondary);
    // The text starts at x = 37: the 12 px inset, the 15 px icon box and a gap of 10 px.
    painter.drawText(QRectF(12 + 15 + 10, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Settings"));
}

SidebarAreaList::SidebarAreaList(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(8, 0, 8, 8);
    m_layout->setSpacing(0);
    model::Stores &stores = m_state.stores();
    // A change of the records or of a selected id lays the list out again. The rebuild below fills
    // it for the first time, with the default brainstorm area, before the owner sets one.
    for (const NotifierBase *source :
        std::initializer_list<const NotifierBase *> {&stores.brainstorms(), &stores.boards(),
            &stores.selectedBrainstormId(), &m_state.selectedBoardId()})
        connect(source, &NotifierBase::changed, this, &SidebarAreaList::rebuild);
    rebuild();
}

void SidebarAreaList::setArea(model::SidebarArea area)
{
    // Sidebar::updateSelection calls this on each state or path change, so the early return keeps
    // an unchanged area from rebuilding its rows.
    if (m_area == area)
        return;
    m_area = area;
    rebuild();
}

void SidebarAreaList::setSearchText(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    rebuild();
}

void SidebarAreaList::open(const std::function<void()> &action, const QString &route)
{
    // The selection is set before the route changes, so the page can find the new item already
    // selected. The action may change a selected id and so run rebuild while the tapped row's
    // handler is still on the stack, which is why rebuild defers its deletions.
    action();
    // For an item of the page already shown only the selection changes, without a second
    // navigation.
    if (m_state.router().currentPath() != route)
        m_state.router().go(route);
    // This comes also when the route stayed the same, so the panel folds after each opened item.
    emit opened();
}

void SidebarAreaList::rebuild()
{
    // takeAt removes the layout item alone, and the widget stays a child of this list. A row
    // therefore has to be deleted separately, while a kept tree or board list is added to the
    // layout again further down.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // A row may be running its own tap right now: it goes once that has returned. The
        // brainstorm tree stays while its area is shown; it follows its sources itself.
        QWidget *w = item->widget();
        if (w && w == m_tree) {
            if (m_area == model::SidebarArea::brainstorm) {
                delete item;
                continue;
            }
            // Clearing the pointer now makes brainstormTree() return null at once, although the
            // tree itself lives until the event loop deletes it. The next visit to the area then
            // builds a new one.
            m_tree = nullptr;
        }
        if (w && w == m_boardList) {
            if (m_area == model::SidebarArea::boards) {
                delete item;
                continue;
            }
            m_boardList = nullptr;
        }
        if (w) {
            // The deletion waits for the event loop; without hiding, the old row would still be
            // drawn among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    model::Stores &stores = m_state.stores();
    switch (m_area) {
    case model::SidebarArea::brainstorm: {
        // A tree kept by the loop above is used again, so typing in the search field or a changed
        // record does not replace it.
        if (!m_tree) {
            m_tree = new brainstorm::BrainstormTree(stores,
                {[this](const QString &id) {
                     open([this, id] { m_state.stores().setSelectedBrainstormId(id); },
                         QStringLiteral("/brainstorm"));
                 },
                    [this](const std::optional<QString> &folderId) {
                        brainstorm::openNewBrainstormDialog(this, m_state.stores(), folderId);
                    }},
                this);
            m_tree->setFileExchange(&m_state.fileExchange().library());
        }
        // The filter is set on each pass, because a new tree does not know the text typed while
        // another area was shown.
        m_tree->setFilter(m_search);
        m_layout->addWidget(m_tree);
        m_tree->show();
        break;
    }
    case model::SidebarArea::boards: {
        if (!m_boardList) {
            m_boardList = new boards::SidebarBoardList(
                stores, m_state.selectedBoardId(),
                [this](const QString &id) {
                    open([this, id] { m_state.setSelectedBoardId(id); }, QStringLiteral("/tasks"));
                },
                this);
        }
        m_boardList->setFilter(m_search);
        m_layout->addWidget(m_boardList);
        m_boardList->show();
        break;
    }
    case model::SidebarArea::weekplan: {
        for (const week::PeriodEntry &period : week::weekPlanSidebarEntries(m_search)) {
            // The callback outlives the loop's reference to the period, so it captures a copy of
            // the index.
            const int index = period.index;
            m_layout->addWidget(new ui::SidebarItemRow(
                period.icon, period.label, false, 0,
                [this, index] {
                    open([this, index] { m_state.weekPlanner().pendingCalendarZoom().set(index); },
                        QStringLiteral("/home"));
                },
                {}, nullptr, this));
        }
        break;
    }
    }
    // The loop above took the old stretch out with the rows; a new one is needed to hold the rows
    // at the top.
    m_layout->addStretch(1);
    emit listsRebuilt();
}

Sidebar::Sidebar(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_sizeAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sidebar"));
    // updateSelection reaches into the buttons, the title, the search field and the list, so both
    // forms have to be built before the signals below are connected.
    m_rail = buildRail();
    m_panel = buildPanel();
    m_rail->setParent(this);
    m_panel->setParent(this);
    m_rail->setGeometry(0, 0, kRailWidth, kRailHeight);
    m_expandedShown = m_state.sidebar().expanded();
    fadeTo(m_rail, !m_expandedShown);
    fadeTo(m_panel, m_expandedShown);

    m_sizeAnimation->setDuration(180);
    m_sizeAnimation->setEasingCurve(ui::easeOutCubicCurve());
    // Each step resizes the widget itself, which gives the frame a new mask through resizeEvent.
    // frameMoved follows the resize, so its listeners read the new geometry.
    connect(m_sizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        resize(v.toSize());
        emit frameMoved();
    });
    connect(&m_state.sidebar(), &SidebarState::changed, this, &Sidebar::onStateChanged);
    // An event filter sees only the events of the object it is installed on, so the two forms and
    // each widget inside them need it separately.
    m_rail->installEventFilter(this);
    m_panel->installEventFilter(this);
    for (QWidget *form : {m_rail, m_panel})
        for (QWidget *child : form->findChildren<QWidget *>())
            child->installEventFilter(this);
    connect(&m_state.router(), &AppRouter::pathChanged, this, &Sidebar::updateSelection);
    // The New button is shown only while canEdit holds, so a change of the role runs that check
    // again.
    connect(&m_state.stores().currentSpaceRole(), &NotifierBase::changed, this,
        &Sidebar::updateSelection);
    // This size serves until placeIn brings the page area. An expanded panel starts at the rail's
    // height of 203, because the room available is not known yet.
    resize(m_expandedShown ? QSize(kPanelWidth, kRailHeight) : QSize(kRailWidth, kRailHeight));
    updateSelection();
}

QWidget *Sidebar::buildRail()
{
    auto *rail = new QWidget;
    rail->setObjectName(QStringLiteral("sidebarRail"));
    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    for (const SidebarAreaInfo &info : sidebarAreas()) {
        const model::SidebarArea area = info.area;
        auto *button = new SidebarIconButton(
            info.icon, QString::fromLatin1(info.title), false, 40,
            [this, area] { m_state.sidebar().selectArea(area); }, rail);
        // The buttons are stored in the order of sidebarAreas(). updateSelection uses one index
        // for this list, the header list and the areas, so all three must keep the same order and
        // length.
        m_railButtons.append(button);
        column->addWidget(button);
        column->addSpacing(4);
    }
    column->addSpacing(6);
    auto *divider = new QWidget(rail);
    divider->setFixedSize(24, 1);
    divider->setObjectName(QStringLiteral("railDivider"));
    column->addWidget(divider, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(new SidebarIconButton(
        kGearGlyph, QStringLiteral("Settings"), false, 40, [this] { openSettings(); }, rail));
    column->addStretch(1);
    return rail;
}

QWidget *Sidebar::buildPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("sidebarPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 4);
    header->setSpacing(0);
    for (const SidebarAreaInfo &info : sidebarAreas()) {
        const model::SidebarArea area = info.area;
        auto *button = new SidebarIconButton(
            info.icon, QString::fromLatin1(info.title), false, 40,
            [this, area] { m_state.sidebar().selectArea(area); }, panel);
        m_headerButtons.append(button);
        header->addWidget(button);
        header->addSpacing(4);
    }
    header->addStretch(1);
    header->addWidget(new SidebarIconButton(
        kCollapseGlyph, QStringLiteral("Collapse"), false, 32,
        [this] { m_state.sidebar().setExpanded(false); }, panel));
    column->addLayout(header);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 4, 8, 6);
    auto *title = new QLabel(panel);
    title->setFont(ui::headingFont(13, 700));
    m_titleLabel = title;
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto *newButton = new SidebarIconButton(
        kPlusGlyph, QString(), false, 28,
        [this] {
            // One button serves all areas, so the area is read at the tap and not when the button
            // is built.
            const model::SidebarArea area = m_state.sidebar().area();
            if (area == model::SidebarArea::brainstorm && m_list->brainstormTree()) {
                m_list->brainstormTree()->showBrainstormNewMenu(m_newButton);
                return;
            }
            if (area == model::SidebarArea::boards && m_list->boardList()) {
                m_list->boardList()->showNewBoardMenu(m_newButton);
                return;
            }
            // This is the way taken when the list has no tree or board list to show a menu. Every
            // area but boards asks for a brainstorm here; for the week plan the button is hidden.
            m_state.newItemRequested(area == model::SidebarArea::boards
                    ? QStringLiteral("board")
                    : QStringLiteral("brainstorm"),
                this);
        },
        panel);
    // The callback above reads this member when it is tapped, by which time it has been set.
    m_newButton = newButton;
    titleRow->addWidget(newButton);
    column->addLayout(titleRow);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 8);
    auto *search = new SidebarSearchField(panel);
    m_search = search;
    searchRow->addWidget(search);
    column->addLayout(searchRow);

    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area stays transparent so that the fill painted by Sidebar shows behind the rows.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    m_list = new SidebarAreaList(m_state, scroll);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    connect(search, &QLineEdit::textChanged, m_list, &SidebarAreaList::setSearchText);
    connect(m_list, &SidebarAreaList::opened, this, [this] {
        // Folds away after the next frame, when the panel is still there.
        QTimer::singleShot(0, this, [this] { m_state.sidebar().setExpanded(false); });
    });

    auto *divider = new QWidget(panel);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("panelDivider"));
    column->addWidget(divider);
    column->addWidget(new SidebarSettingsRow(
        [this] {
            m_state.sidebar().setExpanded(false);
            openSettings();
        },
        panel));
    return panel;
}

void Sidebar::openSettings()
{
    settings::openSettingsDialog(this, m_state.settingsServices());
}

// Brings all that depends on the area, the path, the role or the theme up to date in one pass.
// Both forms must exist by then. The colours are written into style sheets as text, so they stay
// as they are until the next call.
void Sidebar::updateSelection()
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QString path = m_state.router().currentPath();
    const model::SidebarArea area = m_state.sidebar().area();
    for (int i = 0; i < m_railButtons.size(); ++i) {
        // The two sets of buttons follow different things: the rail goes by the current path, the
        // header by the area whose list the panel shows. Browsing another area's list without
        // opening an item can therefore mark different buttons in the two.
        m_railButtons[i]->setSelected(railButtonSelected(sidebarAreas()[i].area, path));
        m_headerButtons[i]->setSelected(sidebarAreas()[i].area == area);
    }
    const SidebarAreaInfo &info = sidebarAreaInfo(area);
    // The member is declared as a plain QWidget; the cast holds because buildPanel stores a QLabel
    // in it. The search field's cast below rests on buildPanel in the same way.
    auto *title = static_cast<QLabel *>(m_titleLabel);
    title->setText(QString::fromLatin1(info.title));
    title->setStyleSheet(QStringLiteral("color: %1").arg(colorCss(theme.palette.text)));
    m_newButton->setVisible(area != model::SidebarArea::weekplan && m_state.stores().canEdit());
    m_newButton->setToolTip(QStringLiteral("New…"));
    m_list->setArea(area);
    for (QWidget *divider : findChildren<QWidget *>(QStringLiteral("railDivider")))
        divider->setStyleSheet(
            QStringLiteral("background: %1").arg(colorCss(theme.palette.border)));
    for (QWidget *divider : findChildren<QWidget *>(QStringLiteral("panelDivider")))
        divider->setStyleSheet(
            QStringLiteral("background: %1").arg(colorCss(theme.palette.border)));
    static_cast<SidebarSearchField *>(m_search)->restyle();
    update();
}

void Sidebar::onStateChanged()
{
    updateSelection();
    const bool expanded = m_state.sidebar().expanded();
    // The state's signal does not say what changed. Comparing with the form now shown keeps a mere
    // change of area from starting the fades again.
    if (expanded != m_expandedShown) {
        m_expandedShown = expanded;
        fadeTo(m_rail, !expanded);
        fadeTo(m_panel, expanded);
    }
    animateTo(targetSize());
}

QSize Sidebar::targetSize() const
{
    // The frame keeps 12 px above and below: a page 800 px high leaves 776, and one under 24 px
    // leaves 0 instead of a negative height.
    const double available = std::max(0, m_pageArea.height() - 2 * kMargin);
    const SidebarFrameSize size = sidebarFrameSize(m_state.sidebar().expanded(), available);
    return QSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

void Sidebar::animateTo(const QSize &size)
{
    // A running animation may pass through the wanted size on its way to another, so an equal size
    // ends the matter only when nothing runs.
    if (size == this->size() && m_sizeAnimation->state() != QAbstractAnimation::Running)
        return;
    m_sizeAnimation->stop();
    // Starting from the present size lets a reversal go on from where the frame is, again over the
    // full 180 ms.
    m_sizeAnimation->setStartValue(this->size());
    m_sizeAnimation->setEndValue(size);
    m_sizeAnimation->start();
}

void Sidebar::finishAnimation()
{
    // Stopping leaves the frame at the size of the last step, so the target size is set directly
    // afterwards.
    m_sizeAnimation->stop();
    resize(targetSize());
    for (QWidget *form : {m_rail, m_panel}) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(form->graphicsEffect())) {
            // The fades are children of their form. The search is recursive, so property
            // animations of widgets inside the form stop as well. A stopped fade is deleted later
            // by the event loop, which keeps the list being walked valid.
            for (auto *animation : form->findChildren<QPropertyAnimation *>())
                animation->stop();
            // The opacity is set after the fades have stopped, since a running one would overwrite
            // it. Expanded gives the panel 1 and the rail 0, collapsed the reverse.
            effect->setOpacity(
                form == m_panel ? (m_expandedShown ? 1 : 0) : (m_expandedShown ? 0 : 1));
        }
    }
    emit frameMoved();
}

void Sidebar::placeIn(const QSize &pageArea)
{
    m_pageArea = pageArea;
    move(kMargin, kMargin);
    // The panel gets its full size at once, whatever the frame's size is. The growing frame
    // uncovers a finished layout instead of laying the panel out anew at each step.
    m_panel->setGeometry(0, 0, kPanelWidth, std::max(0, pageArea.height() - 2 * kMargin));
    // During an animation only its end value moves, so resizing the window does not cut it short;
    // otherwise the frame takes the new size at once.
    if (m_sizeAnimation->state() == QAbstractAnimation::Running)
        m_sizeAnimation->setEndValue(targetSize());
    else
        resize(targetSize());
    emit frameMoved();
}

QPainterPath sidebarFramePath(const QSizeF &size)
{
    QPainterPath path;
    // The half pixel inwards keeps the 1 px pen inside the widget, because a pen straddles its
    // path: the left edge at x = 0.5 covers 0 to 1.
    path.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    return path;
}

QRegion sidebarFrameMask(const QSize &size)
{
    // Every pixel the frame's edge touches, so that its anti-aliased rim is drawn whole; only
    // the corners beyond it let the pointer through to the page.
    QPainterPath outer;
    // For the rail of 56 by 203 the box runs from -1 to 57 and from -1 to 204; the intersection
    // below cuts the region back to 56 by 203.
    outer.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-1, -1, 1, 1), 15.5, 15.5);
    return QRegion(outer.toFillPolygon().toPolygon()).intersected(QRect(QPoint(0, 0), size));
}

bool Sidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        // Rows made later (the lists rebuild) are watched as well.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) {
            child->installEventFilter(this);
            // Children that the new widget brought along were added before the filter was on it,
            // so they are caught up here. Installing the filter twice on one object does not make
            // it run twice.
            for (QWidget *inner : child->findChildren<QWidget *>())
                inner->installEventFilter(this);
        }
        return false;
    }
    if (event->type() != QEvent::FocusIn)
        return false;
    // Only focus that came by Tab or Shift+Tab is passed on; focus from a click or set by code
    // stays where it is.
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only the opacity of this form is 0. To Qt its controls are still visible and can take the
    // focus, so Tab goes on reaching them.
    QWidget *hidden = m_expandedShown ? m_rail : m_panel;
    if (!widget || !(widget == hidden || hidden->isAncestorOf(widget)))
        return false;
    // The form is not seen: the keyboard goes on to the next control, as if Tab were pressed
    // again there.
    QPointer<QWidget> target(widget);
    // The focus change is still being delivered here, so the next step waits for the event loop.
    // By then the widget may be gone or may have lost the focus, and nothing is sent.
    QTimer::singleShot(0, this, [target, reason] {
        if (!target || !target->hasFocus())
            return;
        // The direction is kept: Shift+Tab goes on as Backtab with Shift. If the next control
        // belongs to the hidden form too, its FocusIn comes back to this filter, and the walk goes
        // on until it has left the form.
        QKeyEvent again(QEvent::KeyPress,
            reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab,
            reason == Qt::TabFocusReason ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::sendEvent(target, &again);
    });
    return false;
}

void Sidebar::resizeEvent(QResizeEvent *)
{
    // The mask limits both the painting and the pointer, so it has to follow each size, the steps
    // of the animation included.
    setMask(sidebarFrameMask(size()));
}

void Sidebar::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = sidebarFramePath(size());
    painter.fillPath(path, theme.palette.bar);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(path);
    ui::themedBorder(theme, 14).paint(painter, QRectF(rect()));
}

SidebarDismisser::SidebarDismisser(AppState &state, QWidget *pageArea, Sidebar *sidebar)
    : QObject(pageArea)
    , m_state(state)
    , m_pageArea(pageArea)
    , m_sidebar(sidebar)
{
    // On the application object the filter also sees presses that go to children of the page. Qt
    // drops the filter when this object is deleted, which happens with the page area, its parent.
    qApp->installEventFilter(this);
}

bool SidebarDismisser::eventFilter(QObject *watched, QEvent *event)
{
    // This runs for events throughout the application, so the collapsed state is tested first.
    // Both widget pointers turn null when their widget is deleted.
    if (!m_state.sidebar().expanded() || !m_pageArea || !m_sidebar)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // A press also passes through Qt's window object, which is not a widget and is skipped.
        // Presses in other windows, such as a dialog, leave the sidebar open.
        if (!widget || widget->window() != m_pageArea->window())
            return false;
        // Global coordinates make the press comparable with both rectangles, whichever widget
        // received it.
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const QRect pageRect(m_pageArea->mapToGlobal(QPoint(0, 0)), m_pageArea->size());
        // This is the full rectangle without the mask, so a press in a cut-off corner reaches the
        // page but does not fold the sidebar.
        const QRect frame(m_sidebar->mapToGlobal(QPoint(0, 0)), m_sidebar->size());
        if (pageRect.contains(global) && !frame.contains(global))
            m_state.sidebar().setExpanded(false);
    }
    return false;
}

} // namespace tav::app
