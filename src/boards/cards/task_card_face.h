#pragma once

// The face of a task card: label bars, the title row with the done check and the grip, the
// description and the meta row (priority, due date, comments, checklist progress), in a rounded
// frame. Used for the cards in a column, the picture under the pointer while a card is dragged,
// the ghost in a drop slot and co-workers' drag previews. A face is laid out once for its inputs
// and a width, then painted as often as needed.

#include "boards/cards/wrapped_text.h"
#include "model/records/task.h"
#include "ui/theme/app_theme.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace tav::boards {

// The sizes of a card face.
namespace cardface {
inline constexpr double kPadding = 12;
inline constexpr double kRadius = 8;
inline constexpr double kMarginBelow = 8; // between a card and what follows (not in the drag image)
inline constexpr double kCheck = 15;
inline constexpr double kCheckGap = 8;
inline constexpr double kGrip = 14;
inline constexpr double kBarWidth = 28;
inline constexpr double kBarHeight = 6;
inline constexpr double kBarGap = 4;
inline constexpr double kDragTilt = 0.04; // radians
} // namespace cardface

// What a face shows besides the task: the label colours in order, whether it is hovered, the
// animated levels of the done check's reveal (0 hidden .. 1 shown) and of the done look (0 .. 1),
// the border colour, and whether it is the drag image.
struct CardFaceState
{
    QList<QColor> labelColors;
    bool hovered = false;
    bool isFeedback = false;
    double checkReveal = 0;
    double doneLevel = 0;
    std::optional<QColor> presenceBorder;

    friend bool operator==(const CardFaceState &, const CardFaceState &) = default;
};

class TaskCardFace
{
public:
    TaskCardFace() = default;
    // Lays the face out at the width (the card's whole width).
    TaskCardFace(const model::Task &task, const CardFaceState &state, double width);
    // A face standing in for one not laid out yet: about as high as the laid-out face (its texts
    // measured by their length alone), painted without its title and description.
    static TaskCardFace estimate(const model::Task &task, const CardFaceState &state, double width);
    bool isEstimate() const { return m_estimate; }

    // The card's own height, without the margin below it.
    double height() const { return m_height; }
    double width() const { return m_width; }
    const CardFaceState &state() const { return m_state; }
    // Whether the face was laid out for these inputs (and can be painted for them as it is): the
    // same state and width, and a task that shows the same (its texts, priority, due date, done
    // or not, comment count and checklist progress); never for an estimate.
    bool isLaidOutFor(const model::Task &task, const CardFaceState &state, double width) const;
    // Where the done check sits, relative to the card's top-left corner; empty when it is hidden.
    QRectF checkRect() const;

    // Paints the card (shadows of a light palette included) with its top-left corner at origin.
    // The border colour is taken as given (animated by the owner).
    void paint(QPainter &painter, const QPointF &origin, const ui::AppTheme &theme,
        const QColor &border, bool paintCheck = true) const;

    // The border a card shows: a co-worker's colour, else the strong border while hovered, else
    // the card border.
    static QColor borderColor(const ui::AppTheme &theme, const CardFaceState &state);
    // The title's colour at a done level: text colour moving to the muted text colour.
    static QColor titleColor(const ui::AppTheme &theme, double doneLevel);

private:
    model::Task m_task;
    CardFaceState m_state;
    double m_width = 0;
    double m_height = 0;
    // Layout, in card coordinates.
    QList<QRectF> m_bars;
    double m_titleTop = 0;
    double m_titleLeft = 0;
    WrappedText m_title;
    double m_descriptionTop = 0;
    WrappedText m_description;
    double m_metaTop = 0;
    double m_metaHeight = 0;
    bool m_estimate = false;
};

// The ghost of the dragged card in an active drop slot: its label bars and at most two lines of
// its title, 45 % opaque.
class CardGhost
{
public:
    CardGhost() = default;
    CardGhost(const model::Task &task, const QList<QColor> &labelColors, double width);
    double height() const { return m_height; }
    void paint(QPainter &painter, const QPointF &origin, const ui::AppTheme &theme) const;

private:
    QList<QColor> m_labels;
    QList<QRectF> m_bars;
    WrappedText m_title;
    double m_titleTop = 0;
    double m_width = 0;
    double m_height = 0;
};

// The card shadows of a light palette under a box, cached by size.
void paintCardShadows(
    QPainter &painter, const QRectF &box, bool dragImage, const ui::AppTheme &theme);

} // namespace tav::boards
