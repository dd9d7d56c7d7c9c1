/*
 * Lets the user choose, add, recolour and delete event categories inside the event editor. The
 * chips are a snapshot: rebuild makes them anew from the store and the editor state, both when the
 * store changes and after an action here. Actions go through the planner's commands, adjust the
 * editor state, rebuild the chips and then call onStateChanged. One routine, placeChips, both
 * measures and places the wrapped chips and the row for a new category, so the height reported
 * always matches the layout.
 */
#include "week/editor/category_section.h"

#include "model/repositories/stores.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_swatch_button.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"
#include "week/logic/event_editor_state.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"
#include "week/week_icons.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tav::week {

namespace {

constexpr int kChipGap = 8;
constexpr int kChipHeight = 30;
constexpr int kRowGap = 12;
constexpr int kFieldHeight = 36;
constexpr double kSwatch = 14;
constexpr double kCross = 12;

QFont chipFont(bool chosen)
{
    return ui::bodyFont(12, chosen ? 600 : 400);
}

// The square accent button with a plus.
class AddCategoryButton : public ui::TapTarget
{
public:
    AddCategoryButton(std::function<void()> onTap, QWidget *parent)
        : TapTarget(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("addCategoryButton"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kFieldHeight, kFieldHeight);
        setToolTip(QStringLiteral("Add category"));
    }

protected:
    // Refuses taps while disabled, in line with the faded look below.
    bool acceptsTaps() const override { return isEnabled(); }
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.4);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, ui::effectiveAccentColor(theme));
        ui::drawGlyph(painter, rect(), icons::plus, 16, ui::onAccentColor(theme));
    }
};

} // namespace

CategoryChip::CategoryChip(const EventCategory &category, bool chosen, bool editable,
    std::function<void()> onChoose, std::function<void(qint64)> onRecolor,
    std::function<void()> onDelete, QWidget *parent)
    : TapTarget(std::move(onChoose), parent)
    , m_category(category)
    , m_chosen(chosen)
    , m_editable(editable)
    , m_onDelete(std::move(onDelete))
    , m_swatch(new ui::ColorSwatchButton(
          category.colorIndex, std::move(onRecolor), std::nullopt, kSwatch, this))
{
    setCursor(Qt::PointingHandCursor);
    m_swatch->setEnabled(editable);
    m_swatch->setFocusPolicy(Qt::NoFocus);
    setToolTip(QString());
    // Named with its class because a virtual call in a constructor would not reach a subclass
    // anyway. The name does not change during a chip's life, so the size can be fixed here.
    setFixedSize(CategoryChip::sizeHint());
}

QSize CategoryChip::sizeHint() const
{
    // Measured in the heavier font of a chosen chip, whatever the current state, so that choosing
    // a category does not shift the chips after it. The cross has its room even while it is not
    // drawn: a name 40 px wide gives 58 + 40 = 98.
    const QFontMetricsF metrics(chipFont(true));
    const double width
        = 10 + kSwatch + 6 + metrics.horizontalAdvance(m_category.name) + 6 + kCross + 10;
    return QSize(qCeil(width), kChipHeight);
}

QRectF CategoryChip::crossRect() const
{
    return QRectF(width() - 10 - kCross, (height() - kCross) / 2, kCross, kCross);
}

void CategoryChip::resizeEvent(QResizeEvent *event)
{
    TapTarget::resizeEvent(event);
    const QSize swatch = m_swatch->sizeHint();
    m_swatch->setGeometry(10, (height() - swatch.height()) / 2, swatch.width(), swatch.height());
}

void CategoryChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A release on the cross, with 4 px of slack around it, deletes and does not reach the base
    // class, which would choose the category. Without edit rights the same spot counts as part of
    // the chip.
    if (event->button() == Qt::LeftButton && isPressed() && m_editable
        && crossRect().adjusted(-4, -4, 4, 4).contains(event->position()) && m_onDelete) {
        event->accept();
        auto onDelete = m_onDelete; // the chip goes with the rebuild
        onDelete();
        return;
    }
    TapTarget::mouseReleaseEvent(event);
}

void CategoryChip::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor color = ui::paletteColor(m_category.colorIndex);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (m_chosen) {
        // The inset is half the pen's width, 1 here and 0.5 below, so that the border is not
        // clipped at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        painter.fillPath(path, ui::withOpacity(color, 0.2));
        painter.setPen(QPen(color, 2));
    } else {
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, theme.palette.panel);
        if (isHovered())
            painter.fillPath(path, theme.palette.highlight);
        painter.setPen(QPen(theme.palette.border, 1));
    }
    painter.drawPath(path);
    painter.setFont(chipFont(m_chosen));
    painter.setPen(m_chosen ? color : theme.palette.textSecondary);
    // Starts after the swatch that resizeEvent places at 10. In a chip 98 wide the text runs from
    // 30 to 70 and the cross from 76 to 88.
    const double left = 10 + kSwatch + 6;
    painter.drawText(QRectF(left, 0, crossRect().left() - 6 - left, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_category.name);
    if (isHovered() && m_editable)
        ui::drawGlyph(painter, crossRect(), icons::x, kCross, theme.palette.textMuted);
}

CategorySection::CategorySection(WeekPlannerState &planner, EventEditorState &state,
    std::function<void()> onStateChanged, QWidget *parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_state(state)
    , m_onStateChanged(std::move(onStateChanged))
    , m_name(new QLineEdit(this))
{
    m_name->setObjectName(QStringLiteral("newCategoryField"));
    m_name->setPlaceholderText(QStringLiteral("New category..."));
    m_name->setFont(ui::bodyFont(13));
    m_name->setFixedHeight(kFieldHeight);
    // The toolkit's 12 px above and below the text leave no room for it in a 36 px field; the
    // text is centred in the field's height instead, as in the title field.
    m_name->setStyleSheet(QStringLiteral("QLineEdit { padding: 0 16px; }"));
    // The state holds the typed name, and addCategory reads it from there rather than from the
    // field.
    connect(m_name, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_state.newCategoryName = text; });
    m_newColor = new ui::ColorSwatchButton(
        m_state.newCategoryColorIndex,
        [this](qint64 value) {
            m_state.newCategoryColorIndex = value;
            // Hands the picked value back to the button so that it shows the colour the state now
            // holds.
            m_newColor->setValue(value);
        },
        std::nullopt, 24, this);
    m_add = new AddCategoryButton([this] { addCategory(); }, this);
    connect(
        &m_planner.stores().categories(), &NotifierBase::changed, this, &CategorySection::rebuild);
    // Needs the name field, the colour button and the add button to exist, since it enables and
    // places them.
    rebuild();
}

void CategorySection::rebuild()
{
    for (CategoryChip *chip : m_chips) {
        // A chip's own callback can lead here, so the chip must outlive this call: it is hidden at
        // once and deleted later by the event loop.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    const bool editable = m_planner.stores().canEdit();
    for (const EventCategory &category : m_planner.stores().categories().value()) {
        auto *chip = new CategoryChip(
            category, m_state.category == category.id, editable,
            [this, category] {
                // The chosen look is fixed when a chip is constructed, so a new choice needs a
                // rebuild to show.
                m_state.chooseCategory(category);
                rebuild();
                if (m_onStateChanged)
                    m_onStateChanged();
            },
            [this, category](qint64 value) { recolorCategory(category, value); },
            [this, id = category.id] { deleteCategory(id); }, this);
        // A child created after its parent is already visible stays hidden until shown.
        chip->show();
        m_chips.append(chip);
    }
    m_name->setEnabled(editable);
    m_newColor->setEnabled(editable);
    m_add->setEnabled(editable);
    placeChips(width(), true);
    // Another number of chip rows changes the height this section asks for, so the surrounding
    // layout is told.
    updateGeometry();
}

void CategorySection::addCategory()
{
    const std::optional<QString> name = m_state.newCategoryTrimmed();
    if (!name)
        return;
    const std::optional<EventCategory> made
        = m_planner.commands().createCategory(*name, m_state.newCategoryColorIndex);
    // When nothing was created, the typed name stays in the field and the choice is left alone.
    if (!made)
        return;
    m_state.chooseCategory(*made);
    // Also empties the name in the state, through textChanged.
    m_name->clear();
    rebuild();
    if (m_onStateChanged)
        m_onStateChanged();
}

void CategorySection::recolorCategory(const EventCategory &category, qint64 colorIndex)
{
    // Changes a copy, so the other fields are written back as they were when the chip was built.
    EventCategory changed = category;
    changed.colorIndex = colorIndex;
    m_planner.commands().updateCategory(changed);
    m_state.categoryRecoloured(category.id, colorIndex);
    rebuild();
    if (m_onStateChanged)
        m_onStateChanged();
}

void CategorySection::deleteCategory(const QString &id)
{
    // Runs before the delete command, so the list passed here is the one from before the removal.
    m_state.categoryDeleted(id, m_planner.stores().categories().value());
    m_planner.commands().deleteCategory(id);
    rebuild();
    if (m_onStateChanged)
        m_onStateChanged();
}

int CategorySection::placeChips(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    for (CategoryChip *chip : m_chips) {
        const QSize size = chip->sizeHint();
        // Wraps a chip that does not fit, unless it is first in its row; one wider than the
        // section thus gets a row to itself without an empty row above. At width 200, chips of 90,
        // 90 and 60 start at 0, 98 and, on the next row at y 38, 0.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        if (apply)
            chip->setGeometry(x, y, size.width(), size.height());
        x += size.width() + kChipGap;
    }
    // Here height is the top of the input row: 0 without chips, 38 + 30 + 12 = 80 for two rows of
    // them.
    int height = m_chips.isEmpty() ? 0 : y + kChipHeight + kRowGap;
    if (apply) {
        const int colorWidth = m_newColor->sizeHint().width();
        m_name->setGeometry(
            0, height, std::max(0, width - colorWidth - kFieldHeight - 16), kFieldHeight);
        // QRect::right() is one less than the true edge, so adding 9 leaves a gap of 8. At width
        // 472 with a swatch 24 wide, the field ends at 396, the swatch spans 404 to 428 and the
        // button starts at 436.
        m_newColor->setGeometry(m_name->geometry().right() + 9,
            height + (kFieldHeight - m_newColor->sizeHint().height()) / 2, colorWidth,
            m_newColor->sizeHint().height());
        m_add->setGeometry(width - kFieldHeight, height, kFieldHeight, kFieldHeight);
    }
    return height + kFieldHeight;
}

int CategorySection::heightForWidth(int width) const
{
    // A dry run: the same wrapping, with no widget moved.
    return placeChips(width, false);
}

QSize CategorySection::sizeHint() const
{
    return QSize(472, heightForWidth(472));
}

void CategorySection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChips(width(), true);
}

} // namespace tav::week
