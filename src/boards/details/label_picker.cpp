/*
 * Shows a modal box with two faces, a searchable list of labels with ticks and an editor for one
 * label, and reports each change of the selection. m_creating and m_editing decide the face and
 * rebuild() switches to it, so code that changes either one calls rebuild() afterwards. For the
 * list, rebuildList() reads the offered labels, makeRows() turns them into widgets in batches and
 * applyQuery() hides those the search doesn't find. These steps share one invariant: row k of the
 * layout stands for m_labels[k], and labels from m_rowsMade on are present only as the height of a
 * spacer.
 */
#include "boards/details/label_picker.h"

#include "boards/cards/label_colors.h"
#include "boards/details/detail_parts.h"
#include "boards/details/label_editor.h"
#include "boards/logic/label_picker_rules.h"
#include "model/repositories/stores.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/inputs/search_field.h"
#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace tav::boards {

namespace {

constexpr int kWidth = 340;
constexpr int kMaxHeight = 620;

// The label itself in a row: its colour with its name; a click ticks it.
class LabelPill : public QWidget
{
public:
    LabelPill(const model::Tag &label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_label(label)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("labelPill"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        // The colour is worked out at each paint, so the next repaint follows a changed theme.
        const QColor fill = labelColor(ui::appThemeOf(this), m_label);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        painter.setFont(ui::bodyFont(12, 500));
        painter.setPen(ui::readableTextColor(fill));
        // The elision uses the same 10 px margins as the text, so a long name ends in an ellipsis
        // before the rounded edge.
        const QRect inner = rect().adjusted(10, 0, -10, 0);
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
            painter.fontMetrics().elidedText(m_label.name, Qt::ElideRight, inner.width()));
    }

private:
    model::Tag m_label;
    std::function<void()> m_onTap;
};

} // namespace

// Members are initialised in the order the class declares them. m_listMode must stay declared
// ahead of m_search, m_scroll, m_empty and m_create, which take it as their parent here.
LabelPicker::LabelPicker(model::Stores &stores, QStringList selectedIds, QString boardId,
    std::function<void(const LabelChange &)> onChanged, std::function<void()> onClose,
    QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_selection(std::move(selectedIds))
    , m_boardId(std::move(boardId))
    , m_onChanged(std::move(onChanged))
    , m_onClose(std::move(onClose))
    , m_title(new QLabel(this))
    , m_back(new DetailIconButton(
          0xF1F9, QStringLiteral("Back"), [this] { backToList(); }, this))
    , m_listMode(new QWidget(this))
    , m_search(new ui::SearchField(QStringLiteral("Search labels…"), m_listMode))
    , m_scroll(new QScrollArea(m_listMode))
    , m_rows(new QVBoxLayout)
    , m_empty(new QLabel(m_listMode))
    , m_create(new PickerButton(
          QStringLiteral("Create a new label"), false, [this] { openCreate(); }, m_listMode))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("labelPicker"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_column->setContentsMargins(0, 12, 0, 12);
    m_column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 12, 8);
    header->setSpacing(8);
    m_back->setObjectName(QStringLiteral("labelPickerBack"));
    header->addWidget(m_back);
    m_title->setObjectName(QStringLiteral("labelPickerTitle"));
    m_title->setFont(ui::bodyFont(12));
    header->addWidget(m_title, 1);
    auto *close = new DetailIconButton(
        0xF59E, QStringLiteral("Close"),
        [this] {
            if (m_onClose)
                m_onClose();
        },
        this);
    close->setObjectName(QStringLiteral("labelPickerClose"));
    header->addWidget(close);
    m_column->addLayout(header);

    auto *list = new QVBoxLayout(m_listMode);
    list->setContentsMargins(16, 0, 16, 0);
    list->setSpacing(8);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->addWidget(m_search);
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &LabelPicker::applyQuery);
    auto *rowsHost = new QWidget;
    rowsHost->setLayout(m_rows);
    rowsHost->setAutoFillBackground(false);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(6);
    // The spacer is a child of rowsHost, so it survives while rebuildList() has it out of the
    // layout.
    m_waiting = new QWidget(rowsHost);
    m_waiting->setObjectName(QStringLiteral("labelRowsWaiting"));
    m_waiting->hide();
    m_scroll->setWidget(rowsHost);
    // QScrollArea::setWidget() switches the automatic background on, so it is switched off again
    // here; otherwise the host would paint over the box behind it.
    rowsHost->setAutoFillBackground(false);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    list->addWidget(m_scroll, 1);
    m_empty->setObjectName(QStringLiteral("labelListEmpty"));
    m_empty->setFont(ui::bodyFont(12));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(48);
    list->addWidget(m_empty);
    list->addWidget(m_create);
    m_column->addWidget(m_listMode, 1);

    // This also runs while the editor covers the list, so the rows are current when the user comes
    // back.
    connect(&stores.tags(), &NotifierBase::changed, this, &LabelPicker::rebuildList);
    rebuild();
}

// The fixed parts add up to 136 px. Ten listed rows give 10 * 34 + 8 = 348, so 484 in all; an
// empty list takes the least height of 56, so 192; from 14 rows on the box stays at 620 and the
// list scrolls. rowIds() also counts rows not made yet, so the height doesn't jump as batches
// arrive.
QSize LabelPicker::sizeHint() const
{
    if (isEditorMode())
        return {kWidth, kMaxHeight};
    const int rows = int(rowIds().size());
    const int listHeight = std::clamp(rows * 34 + 8, 56, kMaxHeight);
    return {kWidth, std::min(kMaxHeight, 12 + 28 + 34 + 8 + listHeight + 8 + 34 + 12)};
}

QString LabelPicker::titleText() const
{
    // The two states exclude each other, as openCreate() and openEdit() each clear the other one.
    if (m_creating)
        return QStringLiteral("// new label");
    if (m_editing)
        return QStringLiteral("// edit label");
    return QStringLiteral("// labels");
}

QString LabelPicker::query() const
{
    return m_search->text();
}

// Brings the box in line with m_creating and m_editing. An editor from before is dropped even if
// the mode stays the same, so each opening starts with fresh fields.
void LabelPicker::rebuild()
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    m_title->setText(titleText());
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, theme.palette.textMuted);
    m_title->setPalette(p);
    m_empty->setPalette(p);
    m_back->setVisible(isEditorMode());
    if (m_editor) {
        // This can run inside one of the editor's own callbacks, so the editor is only hidden now
        // and deleted later by the event loop.
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (isEditorMode()) {
        m_listMode->hide();
        LabelEditor::Callbacks callbacks;
        callbacks.onClose = [this] { backToList(); };
        callbacks.onCreated = [this](const QString &id) {
            // report() finds the added and removed ids by comparing with this copy, so it has to
            // be taken before the selection changes. A created label is ticked at once.
            const QStringList before = m_selection;
            m_selection << id;
            m_creating = false;
            report(before);
            rebuild();
        };
        callbacks.onDeleted = [this](const QString &id) {
            const QStringList before = m_selection;
            m_selection.removeOne(id);
            // Cleared before rebuild(), which would otherwise open an editor for the deleted label
            // again.
            m_editing.reset();
            report(before);
            rebuild();
        };
        // The runner is read when an editor opens; one set while an editor is open counts from the
        // next editor on.
        callbacks.write = m_write;
        m_editor = new LabelEditor(m_stores, m_editing, m_boardId, callbacks, this);
        m_column->addWidget(m_editor, 1);
    } else {
        m_listMode->show();
        rebuildList();
    }
    updateGeometry();
    // showLabelPicker() builds the picker without a parent, and the box resizes itself only once
    // it has one.
    if (parentWidget())
        adjustSize();
}

void LabelPicker::rebuildList()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *child = row->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        // Only the layout item of the spacer goes, and the widget is added again below. The
        // stretch has no widget, and deleting null does nothing.
        if (item->widget() != m_waiting)
            delete item->widget();
        delete item;
    }
    // The query is left empty on purpose: rows stand for the unfiltered offer, and the search
    // merely hides some of them.
    m_labels = offeredLabels(m_stores.tags().value(), m_boardId, {});
    // The first frame lists the rows at the top; the others are made after it, a batch per turn
    // of the event loop, while their room is held.
    m_rowsMade = 0;
    // The spacer and the stretch come first, and makeRows() inserts its rows ahead of them. The
    // stretch keeps a short list at the top.
    m_rows->addWidget(m_waiting);
    m_rows->addStretch(1);
    makeRows(kFirstRows);
    // The rows just made were shown or hidden by the ids found earlier; this corrects them for the
    // labels read now.
    applyQuery();
}

// Makes rows from m_rowsMade on and queues the next batch if labels are left. With 150 labels,
// rebuildList() makes 20 rows, and the following turns bring the count to 80, 140 and 150.
void LabelPicker::makeRows(qsizetype count)
{
    const qsizetype until = std::min(m_labels.size(), m_rowsMade + count);
    for (; m_rowsMade < until; ++m_rowsMade) {
        const model::Tag &label = m_labels[m_rowsMade];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("labelRow"));
        row->setProperty("labelId", label.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("labelCheck"));
        box->setFixedSize(20, 20);
        box->setChecked(m_selection.contains(label.id));
        // The handlers outlive this pass and m_labels may be replaced meanwhile, so they hold
        // copies and no references.
        const QString id = label.id;
        // clicked() comes from the user and not from setChecked(), so toggleLabel() can set the
        // box without being called again.
        connect(box, &QCheckBox::clicked, this, [this, id] { toggleLabel(id); });
        line->addWidget(box);
        line->addWidget(new LabelPill(
                            label, [this, id] { toggleLabel(id); }, row),
            1);
        auto *edit = new DetailIconButton(
            0xF291, QStringLiteral("Edit"), [this, label] { openEdit(label); }, row);
        edit->setObjectName(QStringLiteral("labelEdit"));
        line->addWidget(edit);
        // Before the room of the rows still to come.
        m_rows->insertWidget(int(m_rowsMade), row);
        // On the very first pass no query has run, so the empty m_found says nothing yet and
        // m_foundKnown keeps the rows from being hidden.
        row->setHidden(!m_found.contains(label.id) && m_foundKnown);
    }
    // The flag allows one pending turn at a time, however often makeRows() is called.
    if (m_rowsMade < m_labels.size() && !m_rowsQueued) {
        m_rowsQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Reset before makeRows(), which queues the next turn itself.
            m_rowsQueued = false;
            // finishRows() or a rebuild with fewer labels may have left nothing to do.
            if (m_rowsMade >= m_labels.size())
                return;
            makeRows(kRowBatch);
            holdWaitingRoom();
        });
    }
}

// Makes the remaining rows at once for callers that need a certain row now. The count passed may
// exceed what is left, as makeRows() stops at the last label.
void LabelPicker::finishRows()
{
    if (m_rowsMade >= m_labels.size())
        return;
    makeRows(m_labels.size());
    holdWaitingRoom();
}

void LabelPicker::holdWaitingRoom()
{
    // The rows to come that the query lists, as high as they will stand (28 px rows, 6 px apart).
    int waiting = 0;
    for (qsizetype k = m_rowsMade; k < m_labels.size(); ++k)
        if (m_found.contains(m_labels[k].id))
            ++waiting;
    // Three waiting rows take 3 * 34 - 6 = 96 px, which is 28 + 6 + 28 + 6 + 28; the layout adds
    // the gap before the spacer itself.
    m_waiting->setFixedHeight(waiting > 0 ? waiting * 34 - 6 : 0);
    // A hidden widget takes no spacing in a box layout, so no gap is left behind once the rows are
    // complete.
    m_waiting->setVisible(waiting > 0);
}

void LabelPicker::applyQuery()
{
    const QList<model::Tag> labels = m_stores.tags().value();
    m_found.clear();
    for (const model::Tag &label : offeredLabels(labels, m_boardId, query()))
        m_found.insert(label.id);
    m_foundKnown = true;
    // Rows made later get the same treatment in makeRows(), which reads m_found.
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *row = m_rows->itemAt(i)->widget(); row && row != m_waiting)
            row->setHidden(!m_found.contains(row->property("labelId").toString()));
    holdWaitingRoom();
    m_scroll->setVisible(!m_found.isEmpty());
    m_empty->setVisible(m_found.isEmpty());
    m_empty->setText(emptyLabelListText(labels, m_boardId));
    // The size hint counts the found labels, so the box grows and shrinks with the search.
    updateGeometry();
    if (parentWidget())
        adjustSize();
}

void LabelPicker::toggleLabel(const QString &labelId)
{
    const QStringList before = m_selection;
    // The namespace is needed: the bare name would find this member function instead of the free
    // one.
    m_selection = boards::toggleLabel(m_selection, labelId);
    // A row not made yet takes the selection when it is made.
    if (QWidget *row = madeRow(labelId))
        if (auto *box = row->findChild<QCheckBox *>())
            box->setChecked(m_selection.contains(labelId));
    report(before);
}

void LabelPicker::report(const QStringList &before)
{
    const LabelChange change = selectionChange(before, m_selection);
    if (m_onChanged && (!change.added.isEmpty() || !change.removed.isEmpty()))
        m_onChanged(change);
}

void LabelPicker::openCreate()
{
    m_creating = true;
    m_editing.reset();
    rebuild();
}

// m_editing holds its own copy, so the editor's label stays when a change of the labels replaces
// the rows meanwhile.
void LabelPicker::openEdit(const model::Tag &label)
{
    m_editing = label;
    m_creating = false;
    rebuild();
}

void LabelPicker::backToList()
{
    m_creating = false;
    m_editing.reset();
    rebuild();
}

std::optional<QString> LabelPicker::emptyText() const
{
    // isVisibleTo() asks whether the text would show together with the picker, so the answer also
    // holds before the dialog is on screen.
    if (isEditorMode() || !m_empty->isVisibleTo(this))
        return std::nullopt;
    return m_empty->text();
}

QStringList LabelPicker::rowIds() const
{
    // The labels the list shows, also those whose rows are still to be made.
    QStringList ids;
    for (const model::Tag &label : m_labels)
        if (m_found.contains(label.id))
            ids << label.id;
    return ids;
}

QWidget *LabelPicker::listedRow(const QString &labelId)
{
    finishRows();
    return madeRow(labelId);
}

QWidget *LabelPicker::madeRow(const QString &labelId) const
{
    // isHidden() reads the row's own flag, which the query sets, so a row counts as listed even
    // while the editor covers the list.
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *row = m_rows->itemAt(i)->widget(); row && !row->isHidden())
            if (row->property("labelId").toString() == labelId)
                return row;
    return nullptr;
}

QCheckBox *LabelPicker::checkBoxOf(const QString &labelId)
{
    QWidget *row = listedRow(labelId);
    return row ? row->findChild<QCheckBox *>() : nullptr;
}

DetailIconButton *LabelPicker::editButtonOf(const QString &labelId)
{
    QWidget *row = listedRow(labelId);
    return row ? row->findChild<DetailIconButton *>(QStringLiteral("labelEdit")) : nullptr;
}

QWidget *LabelPicker::labelPillOf(const QString &labelId)
{
    QWidget *row = listedRow(labelId);
    return row ? row->findChild<QWidget *>(QStringLiteral("labelPill")) : nullptr;
}

void LabelPicker::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void LabelPicker::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the 1 px outline on pixel centres, wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(theme.palette.bar);
    painter.drawRoundedRect(box, 12, 12);
    ui::themedBorder(theme, 12).paint(painter, QRectF(rect()));
}

// The stores are captured by reference and must outlive the dialog; the ids and callbacks are
// copied.
ui::BlurredDialog *showLabelPicker(QWidget *context, model::Stores &stores,
    const QStringList &selectedIds, const QString &boardId,
    std::function<void(const LabelChange &)> onChanged, WriteRunner write)
{
    return ui::showBlurredDialog(
        context,
        [&stores, selectedIds, boardId, onChanged, write](ui::BlurredDialog &dialog) -> QWidget * {
            // The close callback may run when the dialog is already gone, and the guarded pointer
            // is null then.
            QPointer<ui::BlurredDialog> presenter(&dialog);
            auto *picker = new LabelPicker(stores, selectedIds, boardId, onChanged, [presenter] {
                if (presenter)
                    presenter->close();
            });
            picker->setWriteRunner(write);
            // Typing goes to the search at once, not to the dialog under the picker.
            QTimer::singleShot(0, picker->searchField()->lineEdit(),
                [picker] { picker->searchField()->lineEdit()->setFocus(Qt::OtherFocusReason); });
            return picker;
        },
        {}, true, ui::DialogBarrier {0.54, 0});
}

} // namespace tav::boards
