/*
 * Shows the controls for one canvas node in a row that scrolls sideways, with a small stepper for
 * sizes that also takes typed numbers. setNode turns the node into a list of elements, rebuilds
 * the widgets if the shape of that list changed, and then writes the values into them. Input goes
 * the other way: a control works out a set of changes from the stored node and hands it to the
 * owner's callback. The stored node is not altered by this, so it stays as it was until setNode is
 * called again.
 */
#include "brainstorm/panels/node_panel.h"

#include "brainstorm/panels/panel_slider.h"
#include "ui/buttons/hover_icon_button.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tav::brainstorm {

namespace {

// Used for the bar's height in the style sheet and for the room rebuildRow adds under the row, so
// the two always agree.
constexpr int kScrollBarThickness = 4;
constexpr int kRowSpace = 8; // around the row inside the scrolling area (left, right, below)

QString colorStyle(const QColor &c)
{
    return QStringLiteral("color:%1;background:transparent").arg(c.name(QColor::HexArgb));
}

// A vertical 1 × 40 px line in the outline colour with 12 px on each side.
class InspectorDivider : public QWidget
{
public:
    explicit InspectorDivider(QWidget *parent)
        : QWidget(parent)
    {
        // 12 px of space, the 1 px line and 12 px of space make 25.
        setFixedSize(25, 40);
    }
    // A plain field: whoever sets it must also call update(), as NodeInspector::themeChanged does.
    ui::AppTheme theme = ui::defaultAppTheme();

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(12, 0, 1, 40), theme.palette.border);
    }
};

// The scrolled row: presses on its empty parts drag it sideways.
class DragScrollRow : public QWidget
{
public:
    DragScrollRow(QScrollArea *area, QWidget *parent)
        : QWidget(parent)
        , m_area(area)
    { }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        m_last = event->position().x() + pos().x();
        // Pressing another button during a drag stops the drag, since this is set anew on each
        // press.
        m_dragging = event->button() == Qt::LeftButton;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        if (!m_dragging)
            return;
        // In the area's coordinates, which do not move with the scrolling.
        const double x = event->position().x() + pos().x();
        QScrollBar *bar = m_area->horizontalScrollBar();
        bar->setValue(bar->value() - static_cast<int>(std::lround(x - m_last)));
        m_last = event->position().x() + pos().x();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        m_dragging = false;
    }

private:
    QScrollArea *m_area;
    double m_last = 0;
    bool m_dragging = false;
};

} // namespace

// --- SizeStepper ----------------------------------------------------------------------------

SizeStepper::SizeStepper(const QString &caption, std::function<void(int)> onStep,
    std::function<void(double)> onTyped, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_onStep(std::move(onStep))
    , m_onTyped(std::move(onTyped))
    , m_theme(ui::defaultAppTheme())
{
    // The width is the caption rounded up, a gap of 4 and the number box of 50: a caption 8.3 px
    // wide gives 9 + 4 + 50 = 63. paintEvent and boxRect count back from the right edge with the
    // same 54 and 50, so these numbers must change together.
    const double captionWidth = QFontMetricsF(ui::bodyFont(10)).horizontalAdvance(caption);
    setFixedSize(static_cast<int>(std::ceil(captionWidth)) + 4 + 50, 28);
}

void SizeStepper::setValue(double value)
{
    // An open field keeps the text being typed; the new value shows once typing has ended.
    m_value = value;
    update();
}

void SizeStepper::setTheme(const ui::AppTheme &theme)
{
    m_theme = theme;
    styleField();
    update();
}

void SizeStepper::setEditable(bool editable)
{
    m_editable = editable;
    // Losing the right to edit drops the typed text instead of committing it, and hands the focus
    // back.
    if (!editable && isTyping())
        endTyping(false, true);
    update();
}

bool SizeStepper::isTyping() const
{
    // There is no separate flag for typing: the visible field is the state. isVisible() is also
    // false while a parent is hidden.
    return m_field && m_field->isVisible();
}

QRect SizeStepper::numberRect() const
{
    const QRectF b = boxRect();
    // Leaves 1 px for the border on each side and 16 px more on the right for the arrow column, so
    // the field is 32 × 26 in the 50 × 28 box.
    return b.adjusted(1, 1, -17, -1).toRect();
}

void SizeStepper::startTyping()
{
    if (!m_editable || isTyping())
        return;
    // The field is made at the first use and then kept hidden between uses.
    if (!m_field) {
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("sizeField"));
        m_field->setFrame(false);
        m_field->setAlignment(Qt::AlignCenter);
        m_field->setTextMargins(0, 0, 0, 0);
        m_field->setContextMenuPolicy(Qt::NoContextMenu);
        m_field->setMaxLength(8);
        m_field->installEventFilter(this);
        connect(m_field, &QLineEdit::returnPressed, this, [this] { endTyping(true, true); });
        styleField();
    }
    QWidget *focus = QApplication::focusWidget();
    // Remembered so that endTyping can return the keys. The field itself is left out, as it is
    // about to be hidden again.
    m_focusBefore = focus && focus != m_field ? focus : nullptr;
    m_field->setGeometry(numberRect());
    m_field->setText(valueText());
    // With the whole number selected, the first key typed replaces it.
    m_field->selectAll();
    m_field->show();
    m_field->setFocus(Qt::MouseFocusReason);
    update();
}

// Closes the field. With commit the text is taken as a new size, without it the text is dropped;
// giveFocusBack is false when the focus has already moved to another widget.
void SizeStepper::endTyping(bool commit, bool giveFocusBack)
{
    if (!isTyping() || m_ending)
        return;
    // Moving the focus and hiding the field can send a FocusOut to eventFilter, which calls
    // endTyping again with commit set. The flag makes that inner call return at once, so Escape
    // does not commit and Enter does not send the value twice.
    m_ending = true;
    const QString text = m_field->text();
    // The keys go back to where they were before the click on the number.
    if (giveFocusBack && m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    else if (giveFocusBack)
        m_field->clearFocus();
    m_field->hide();
    m_focusBefore = nullptr;
    m_ending = false;
    update();
    if (!commit || !m_onTyped)
        return;
    // The callback runs last, when the field is already closed, so it may set a new value or theme
    // on this stepper. Text that typedSize gives no value for is dropped, and the old number shows
    // again.
    const auto value = typedSize(text);
    // Compared as shown text, so a typed number that would look the same as the present one sends
    // no change.
    if (value && roundedValueText(*value) != valueText())
        m_onTyped(*value);
}

void SizeStepper::styleField()
{
    // Called by setTheme before the field may exist; startTyping calls it again once the field is
    // made.
    if (!m_field)
        return;
    m_field->setFont(ui::bodyFont(11));
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;"
                                          "padding:0;margin:0;color:%1;selection-color:%2;"
                                          "selection-background-color:%3}")
                               .arg(m_theme.palette.text.name(QColor::HexArgb),
                                   m_theme.palette.page.name(QColor::HexArgb),
                                   ui::effectiveAccentColor(m_theme).name(QColor::HexArgb)));
}

bool SizeStepper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Returning true ends the key here, so neither the field nor its parents see this
            // Escape.
            endTyping(false, true);
            return true;
        }
        // A click elsewhere takes the focus: the typed number counts. (Another window coming to
        // the front, or a menu, only borrows the focus; typing goes on when it comes back.)
        if (event->type() == QEvent::FocusOut && isTyping()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                endTyping(true, false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString SizeStepper::valueText() const
{
    return roundedValueText(m_value);
}

QRectF SizeStepper::boxRect() const
{
    // The box sits at the right end of the widget, and the caption has the rest.
    return QRectF(width() - 50, 0, 50, 28);
}

QRect SizeStepper::upArrowRect() const
{
    const QRectF b = boxRect();
    // Measured from the box's left edge, the up arrow covers x 36–48 and y 2–14, and the down
    // arrow y 14–26. They meet at y 14, the middle of the box, where mousePressEvent divides up
    // from down.
    return QRectF(b.right() - 14, b.top() + 2, 12, 12).toRect();
}

QRect SizeStepper::downArrowRect() const
{
    const QRectF b = boxRect();
    return QRectF(b.right() - 14, b.bottom() - 14, 12, 12).toRect();
}

void SizeStepper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &pal = m_theme.palette;
    p.setFont(ui::bodyFont(10));
    p.setPen(pal.textMuted);
    p.drawText(QRectF(0, 0, width() - 54, height()), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    const QRectF box = boxRect();
    p.setPen(QPen(pal.border, 1));
    // The inset of half a pixel puts the 1 px pen on whole pixels, so the straight sides stay
    // sharp.
    p.setBrush(pal.inputFill);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The field has a transparent background, so a number painted here would show through the
    // typed one.
    if (!isTyping()) {
        p.setFont(ui::bodyFont(11));
        p.setPen(pal.text);
        p.drawText(box.adjusted(0, 0, -10, 0), Qt::AlignCenter, valueText());
    }
    const QColor arrows = m_editable ? pal.textMuted : ui::withOpacity(pal.textMuted, 0.4);
    ui::drawGlyph(p, upArrowRect(), 0xF1FD, 12, arrows);
    ui::drawGlyph(p, downArrowRect(), 0xF1F5, 12, arrows);
}

void SizeStepper::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_editable || event->button() != Qt::LeftButton || !m_onStep)
        return;
    const QPointF p = event->position();
    const QRectF box = boxRect();
    if (!box.contains(p))
        return;
    // The arrow column at the box's right edge: its upper half steps up, its lower half down;
    // the number takes a typed value.
    if (p.x() < box.right() - 16) {
        startTyping();
        return;
    }
    // In the 28 px high box a press at y 13 gives +1 and one at y 14 gives −1. The stepper does
    // not change its own value; it waits for setValue.
    m_onStep(p.y() < box.center().y() ? +1 : -1);
}

// --- NodeInspector --------------------------------------------------------------------------

NodeInspector::NodeInspector(Callbacks callbacks, QWidget *parent)
    : CanvasPanel(CanvasPanelLook {10, QMargins(8, 10, 8, 10), true}, parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("nodeInspector"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(look().padding);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the panel's height the same whether or not the row fits its
    // width, and matches the fixed height set in rebuildRow.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the panel leaves the keys with the canvas.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, because setWidget below hands the row to the scroll area, which then
    // owns it.
    m_content = new DragScrollRow(m_scroll, nullptr);
    m_content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(kRowSpace, 0, kRowSpace, kRowSpace);
    m_row->setSpacing(0);
    // The row takes exactly the size its layout asks for. Together with setWidgetResizable(false)
    // this makes a narrow panel scroll instead of squeezing the controls.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);
    // Named with its class because a virtual call in a constructor does not reach a subclass.
    // There are no controls yet, so this sets up the scroll area's style.
    NodeInspector::themeChanged();
}

void NodeInspector::setNode(const BrainstormNode &node, bool canEdit)
{
    // Must be compared before m_node is replaced. Another node always gets new controls, even when
    // its elements are the same.
    const bool sameNode = node.id == m_node.id;
    m_node = node;
    m_canEdit = canEdit;
    const auto next = nodeInspectorElements(node);
    // The controls stay while only values change, so a slider drag is never cut short.
    bool sameShape = sameNode && next.size() == m_elements.size();
    for (int i = 0; sameShape && i < next.size(); ++i) {
        const auto &a = next[i];
        const auto &b = m_elements[i];
        // A slider takes its caption and range when it is built, so a change in them needs a new
        // row. Values are left out on purpose, as refreshValues writes those into the existing
        // controls.
        sameShape = a.kind == b.kind && a.control == b.control && a.label == b.label
            && a.slider.caption == b.slider.caption && a.slider.minimum == b.slider.minimum
            && a.slider.maximum == b.slider.maximum;
    }
    m_elements = next;
    if (!sameShape)
        rebuildRow();
    // Needed after a rebuild too: new steppers have no value yet, and no new control knows whether
    // it may be edited.
    refreshValues();
}

void NodeInspector::rebuildRow()
{
    while (QLayoutItem *item = m_row->takeAt(0)) {
        // takeAt gives up both the layout item and its widget, so both are deleted here. Deleting
        // a box also deletes the caption and control inside it.
        delete item->widget();
        delete item;
    }
    // These hold pointers to the widgets just deleted and must be emptied before themeChanged
    // walks through them.
    m_sliders.clear();
    m_sliderTexts.clear();
    m_captions.clear();
    m_buttons.clear();
    m_steppers.clear();
    m_dividers.clear();

    // Puts a control under its small caption in a box of its own and files the caption under the
    // key. The control becomes a child of the box, so it can be made without a parent.
    auto captioned = [this](int key, const QString &text, QWidget *control) {
        auto *box = new QWidget(m_content);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        auto *caption = new QLabel(text, box);
        caption->setFont(ui::bodyFont(9));
        control->setParent(box);
        col->addWidget(caption, 0, Qt::AlignLeft);
        col->addWidget(control, 0, Qt::AlignLeft);
        m_captions.insert(key, caption);
        return box;
    };

    for (const InspectorElement &e : m_elements) {
        // −1 stands for an element without a control. The slider and button cases read e.control
        // without a test, so elements of those kinds must carry one.
        const int key = e.control ? static_cast<int>(*e.control) : -1;
        switch (e.kind) {
        case InspectorElement::Kind::divider: {
            auto *d = new InspectorDivider(m_content);
            m_dividers.append(d);
            m_row->addWidget(d, 0, Qt::AlignVCenter);
            break;
        }
        case InspectorElement::Kind::slider: {
            const InspectorControl control = *e.control;
            auto *line = new QWidget;
            line->setFixedWidth(static_cast<int>(e.slider.width));
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            auto *text = new QLabel(line);
            auto *slider
                = new PanelSlider(e.slider.value, e.slider.minimum, e.slider.maximum, {3, 6, 12},
                    {[this, control, text](double v) {
                         // The number follows the slider at once, without waiting for the owner to
                         // send the changed node back.
                         text->setText(roundedValueText(v));
                         change(sliderChange(control, v));
                     },
                        [this] {
                            if (m_callbacks.onSlideStart)
                                m_callbacks.onSlideStart();
                        },
                        [this] {
                            if (m_callbacks.onSlideEnd)
                                m_callbacks.onSlideEnd();
                        }},
                    line);
            text->setFixedWidth(24);
            text->setFont(ui::bodyFont(10));
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(slider, 1);
            h->addWidget(text);
            m_sliders.insert(key, slider);
            m_sliderTexts.insert(key, text);
            m_row->addWidget(captioned(key, e.slider.caption, line), 0, Qt::AlignVCenter);
            break;
        }
        case InspectorElement::Kind::size: {
            auto *pair = new QWidget;
            auto *h = new QHBoxLayout(pair);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            // The callbacks of both steppers read m_node when they run, not when they are built.
            // The row can therefore stay while the size changes, and each step starts from the
            // node last set.
            auto *w = new SizeStepper(
                QStringLiteral("W"),
                [this](int direction) { change(widthStep(m_node, direction)); },
                [this](double value) { change(widthTyped(m_node, value)); }, pair);
            auto *hh = new SizeStepper(
                QStringLiteral("H"),
                [this](int direction) { change(heightStep(m_node, direction)); },
                [this](double value) { change(heightTyped(m_node, value)); }, pair);
            h->addWidget(w);
            h->addWidget(hh);
            m_steppers << w << hh;
            m_row->addWidget(captioned(key, e.label, pair), 0, Qt::AlignVCenter);
            break;
        }
        case InspectorElement::Kind::button: {
            const InspectorControl control = *e.control;
            auto *b = new ui::HoverIconButton(
                e.icon, e.label,
                [this, control] {
                    switch (control) {
                    case InspectorControl::fitToText:
                        // fitToTextChange may have nothing to offer, and then no change is sent.
                        if (const auto c = fitToTextChange(m_node))
                            change(*c);
                        break;
                    case InspectorControl::addImage:
                        // Adding an image and deleting the node call the owner directly and do not
                        // pass the m_canEdit test in change(); refreshValues disables the buttons
                        // when editing is not allowed.
                        if (m_callbacks.onAddImage)
                            m_callbacks.onAddImage();
                        break;
                    case InspectorControl::removeImage:
                        change(removeImageChange());
                        break;
                    case InspectorControl::deleteNode:
                        if (m_callbacks.onDelete)
                            m_callbacks.onDelete();
                        break;
                    default:
                        break;
                    }
                },
                e.destructive, m_content);
            m_buttons.insert(key, b);
            m_row->addWidget(b, 0, Qt::AlignVCenter);
            break;
        }
        }
    }
    // Shown now rather than at the next turn of the event loop, so that the row measures them.
    for (int i = 0; i < m_row->count(); ++i)
        if (QWidget *w = m_row->itemAt(i)->widget())
            w->show();
    // The new labels and controls get their styles before the row is measured. Then the layout is
    // worked out, the row takes its size, and the area's height is read from it: a row 60 high
    // gives an area of 64.
    themeChanged();
    m_row->activate();
    m_content->adjustSize();
    // The area is as tall as the row and its scroll bar.
    m_scroll->setFixedHeight(m_content->sizeHint().height() + kScrollBarThickness);
}

void NodeInspector::refreshValues()
{
    for (const InspectorElement &e : m_elements) {
        if (e.kind != InspectorElement::Kind::slider)
            continue;
        const int key = static_cast<int>(*e.control);
        PanelSlider *s = m_sliders.value(key);
        // A slider in the hand keeps its own position, so a node sent back during the slide cannot
        // pull the handle from under the pointer.
        if (!s->isSliding())
            s->setValue(e.slider.value);
        s->setEditable(m_canEdit);
        m_sliderTexts.value(key)->setText(roundedValueText(e.slider.value));
    }
    for (SizeStepper *s : m_steppers) {
        // The caption tells the two steppers apart, so it must stay the same as the one given in
        // rebuildRow.
        s->setValue(s->caption() == QLatin1String("W") ? m_node.width : m_node.height);
        s->setEditable(m_canEdit);
    }
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
        it.value()->setEnabled(m_canEdit);
}

void NodeInspector::change(const model::NodeChanges &changes)
{
    // The gate for steps, typed sizes, slides, fitting to the text and removing an image: without
    // the right to edit, or without a callback, they end here.
    if (m_canEdit && m_callbacks.onChanged)
        m_callbacks.onChanged(changes);
}

int NodeInspector::preferredHeight() const
{
    // Rests on the fixed height that rebuildRow gives the scroll area, so it is right once a
    // node's row has been built.
    return look().padding.top() + m_scroll->height() + look().padding.bottom();
}

bool NodeInspector::isSliding() const
{
    for (PanelSlider *s : m_sliders)
        if (s->isSliding())
            return true;
    return false;
}

PanelSlider *NodeInspector::slider(InspectorControl control) const
{
    // Gives null when the present row has no slider for this control. The pointer lasts until the
    // next rebuild, which deletes the widget; the same goes for the lookups below.
    return m_sliders.value(static_cast<int>(control));
}

QLabel *NodeInspector::sliderText(InspectorControl control) const
{
    return m_sliderTexts.value(static_cast<int>(control));
}

QLabel *NodeInspector::caption(InspectorControl control) const
{
    return m_captions.value(static_cast<int>(control));
}

QWidget *NodeInspector::button(InspectorControl control) const
{
    return m_buttons.value(static_cast<int>(control));
}

SizeStepper *NodeInspector::stepper(const QString &caption) const
{
    for (SizeStepper *s : m_steppers)
        if (s->caption() == caption)
            return s;
    return nullptr;
}

// Runs on a change of theme, in the constructor and at the end of each rebuild, so it must cope
// with empty lists. It touches looks and no values.
void NodeInspector::themeChanged()
{
    const auto &t = theme();
    const auto &p = t.palette;
    for (QLabel *l : m_captions)
        l->setStyleSheet(colorStyle(p.textMuted));
    for (QLabel *l : m_sliderTexts)
        l->setStyleSheet(colorStyle(p.textMuted));
    for (PanelSlider *s : m_sliders)
        s->setTheme(t);
    for (SizeStepper *s : m_steppers)
        s->setTheme(t);
    for (QWidget *d : m_dividers) {
        // The cast holds because rebuildRow puts nothing but InspectorDivider objects in this
        // list.
        static_cast<InspectorDivider *>(d)->theme = t;
        d->update();
    }
    const QString handle = ui::withOpacity(p.textMuted, 0.5).name(QColor::HexArgb);
    // The transparent backgrounds let the panel's own surface show behind the row. The arrow
    // buttons at the ends of the bar get no width, so the whole 4 px strip is left to the handle.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea{background:transparent;border:none}"
                       "QScrollArea>QWidget>QWidget{background:transparent}"
                       "QScrollBar:horizontal{height:%1px;background:transparent;margin:0}"
                       "QScrollBar::handle:horizontal{background:%2;border-radius:2px;"
                       "min-width:24px}"
                       "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal"
                       "{width:0;border:none;background:none}"
                       "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal"
                       "{background:none}")
            .arg(kScrollBarThickness)
            .arg(handle));
    update();
}

} // namespace tav::brainstorm
