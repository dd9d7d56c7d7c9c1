/*
 * Lets the user name a board, pick its columns from a row of chips and write it to the stores. The
 * chips keep no choice of their own making: a click or arrow key reports a name,
 * NewBoardDialog::chooseTemplate stores it, and only then are the chips and the preview line told.
 * The button and Enter both end in createBoardFromDialog, which closes the dialog through the
 * callback it was given. Chip rectangles are computed afresh for painting, hit testing and height,
 * so these agree at any width.
 */
#include "boards/dialogs/new_board_dialog.h"

#include "boards/logic/board_commands.h"
#include "boards/logic/board_templates.h"
#include "model/repositories/stores.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/notices/snack_bar.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tav::boards {

namespace {

constexpr double kChipGap = 8;
constexpr double kChipPadX = 12;
constexpr double kChipHeight = 28;

// Measuring in layOut and drawing in paintEvent both take this font; if they differed, names would
// no longer fit their chips.
QFont chipFont()
{
    return ui::bodyFont(12);
}

} // namespace

TemplateChips::TemplateChips(std::function<void(const QString &)> onChoose, QWidget *parent)
    : QWidget(parent)
    , m_onChoose(std::move(onChoose))
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chips but a click does not focus them, so choosing with the mouse leaves the
    // cursor in the name field.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A narrower row wraps into more lines, so the layout has to ask heightForWidth instead of
    // using one fixed height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TemplateChips::setChosen(const QString &name)
{
    // Only shows the choice and does not call m_onChoose, so the dialog can call this from
    // chooseTemplate without going round in a circle.
    m_chosen = name;
    update();
}

// Gives one rectangle per template in the order of columnTemplates(). Callers pair the two lists
// by index, so no template may be skipped here.
QList<QRectF> TemplateChips::layOut(double width) const
{
    QList<QRectF> rects;
    const QFontMetricsF fm(chipFont());
    double x = 0, y = 0;
    for (const ColumnTemplate &t : columnTemplates()) {
        const double w = std::ceil(fm.horizontalAdvance(t.name) + 2 * kChipPadX);
        // With a width of 200 and chips 90, 90 and 60 wide, the second starts at 98 and ends at
        // 188, which fits; the third would end at 196 + 60 = 256, so it moves to x = 0, y = 36.
        // The x > 0 test keeps a chip wider than the whole row on its line instead of leaving an
        // empty line above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        rects.append(QRectF(x, y, w, kChipHeight));
        x += w + kChipGap;
    }
    return rects;
}

int TemplateChips::heightForWidth(int width) const
{
    const QList<QRectF> rects = layOut(width);
    // The last chip is on the lowest line, so its bottom is the height of all: two lines give 28 +
    // 8 + 28 = 64.
    return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
}

QSize TemplateChips::sizeHint() const
{
    // 372 is 420 - 2 * 24, from the two sizes NewBoardDialog passes to its card.
    return QSize(372, heightForWidth(372));
}

QRectF TemplateChips::chipRect(const QString &name) const
{
    const QList<QRectF> rects = layOut(width());
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (columnTemplates()[i].name == name)
            return rects[i];
    // An unknown name gives a null rectangle.
    return {};
}

void TemplateChips::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    const QList<QRectF> rects = layOut(width());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QString &name = columnTemplates()[i].name;
        const bool chosen = name == m_chosen;
        QPainterPath path;
        path.addRoundedRect(rects[i].adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, chosen ? ui::withOpacity(accent, 0.12) : theme.palette.raised);
        // The thicker border is the only sign of keyboard focus, and it shows on the chosen chip
        // alone.
        painter.setPen(QPen(chosen ? accent : theme.palette.border, chosen && hasFocus() ? 2 : 1));
        painter.drawPath(path);
        painter.setPen(chosen ? accent : theme.palette.textSecondary);
        painter.drawText(rects[i], Qt::AlignCenter, name);
    }
}

void TemplateChips::mouseReleaseEvent(QMouseEvent *event)
{
    const QList<QRectF> rects = layOut(width());
    // The gaps between chips belong to no rectangle, so a release there chooses nothing.
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position()) && m_onChoose) {
            m_onChoose(columnTemplates()[i].name);
            return;
        }
}

void TemplateChips::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up ? -1
        : event->key() == Qt::Key_Right || event->key() == Qt::Key_Down         ? 1
                                                                                : 0;
    if (step == 0) {
        // The base class ignores the key, which lets it travel up to the parent; this is how Enter
        // on the chips reaches NewBoardDialog::keyPressEvent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const QList<ColumnTemplate> &templates = columnTemplates();
    qsizetype at = 0;
    // Stops at templates.size() when no template has the chosen name; the clamp below then lands
    // on the last one for either direction.
    while (at < templates.size() && templates[at].name != m_chosen)
        ++at;
    // The ends do not wrap: on the first chip, Left gives clamp(-1) = 0, which equals the current
    // place, so nothing is reported.
    const qsizetype to = std::clamp<qsizetype>(at + step, 0, templates.size() - 1);
    if (to != at && m_onChoose)
        m_onChoose(templates[to].name);
}

void TemplateChips::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The border width depends on the focus, so both focus events have to repaint.
    update();
}

void TemplateChips::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

DialogButton::DialogButton(
    const QString &label, bool primary, std::function<void()> onTap, QWidget *parent)
    : ui::TapTarget(std::move(onTap), parent)
    , m_label(label)
    , m_primary(primary)
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(label);
}

QSize DialogButton::sizeHint() const
{
    // The weight must match the one in paintEvent, as semibold text runs wider. The 32 px added
    // leave 16 on each side of the label.
    const QFontMetricsF fm(ui::bodyFont(13, m_primary ? 600 : 400));
    return QSize(int(std::ceil(fm.horizontalAdvance(m_label) + 32)), 34);
}

void DialogButton::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QColor text;
    if (m_primary) {
        painter.fillPath(path, accent);
        painter.setPen(QPen(accent, 1));
        // A light accent gets near-black text and a dark one white, so the label stays readable on
        // whichever accent is set.
        text = ui::relativeLuminance(accent) > 0.5 ? ui::argb(0xFF111111) : QColor(Qt::white);
    } else if (isHovered()) {
        painter.fillPath(path, ui::withOpacity(accent, 0.12));
        painter.setPen(QPen(accent, 1));
        text = accent;
    } else {
        painter.setPen(QPen(theme.palette.border, 1));
        text = theme.palette.textSecondary;
    }
    painter.drawPath(path);
    painter.setFont(ui::bodyFont(13, m_primary ? 600 : 400));
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

NewBoardDialog::NewBoardDialog(
    model::Stores &stores, std::function<void()> close, const QString &initialName, QWidget *parent)
    : ui::DialogCard(420, 24, parent)
    , m_stores(stores)
    , m_close(std::move(close))
    , m_name(new QLineEdit(initialName))
    , m_chips(new TemplateChips([this](const QString &name) { chooseTemplate(name); }))
    , m_preview(new QLabel)
{
    setObjectName(QStringLiteral("newBoardDialog"));
    const ui::AppTheme theme = ui::appThemeOf(this);
    QVBoxLayout *column = this->column();
    column->setSpacing(0);
    m_name->setObjectName(QStringLiteral("boardNameField"));
    m_name->setPlaceholderText(QStringLiteral("Board name"));
    m_name->setFont(ui::bodyFont(16, 600));
    m_name->setFrame(false);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; "
                                         "border: none; padding: 2px 0; font-size: 16px; "
                                         "font-weight: 600; }")
                              .arg(theme.palette.text.name(QColor::HexArgb)));
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
    m_name->setPalette(palette);
    // Enter in the field reaches keyPressEvent: the line edit passes Return on to its parent.
    column->addWidget(m_name);
    column->addSpacing(20);
    auto *label = new QLabel(QStringLiteral("// columns"));
    label->setFont(ui::bodyFont(12));
    label->setStyleSheet(
        QStringLiteral("color: %1").arg(theme.palette.textMuted.name(QColor::HexArgb)));
    column->addWidget(label);
    column->addSpacing(8);
    column->addWidget(m_chips);
    column->addSpacing(12);
    m_preview->setObjectName(QStringLiteral("templatePreview"));
    m_preview->setFont(ui::bodyFont(12));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setStyleSheet(
        QStringLiteral("color: %1").arg(theme.palette.textMuted.name(QColor::HexArgb)));
    column->addWidget(m_preview);
    column->addSpacing(24);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(new DialogButton(QStringLiteral("cancel"), false, [this] {
        if (m_close)
            m_close();
    }));
    buttons->addWidget(new DialogButton(
        QStringLiteral("create board"), true, [this] { createBoardFromDialog(); }));
    column->addLayout(buttons);
    // Goes through the same path as a click, so the stored name, the marked chip and the preview
    // agree from the start. It has to come after m_chips and m_preview are made, as it writes to
    // both.
    chooseTemplate(QStringLiteral("kanban"));
    // Focus given to the dialog as a whole goes to the name field.
    setFocusProxy(m_name);
}

void NewBoardDialog::keyPressEvent(QKeyEvent *event)
{
    // Ignoring key repeats keeps a held Enter from starting the creation more than once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !event->isAutoRepeat()) {
        event->accept();
        createBoardFromDialog();
        return;
    }
    ui::DialogCard::keyPressEvent(event);
}

void NewBoardDialog::chooseTemplate(const QString &name)
{
    // Keeps the name of the template that was found, not the argument, so the chips and the
    // preview work from the same entry.
    m_template = columnTemplate(name).name;
    m_chips->setChosen(m_template);
    m_preview->setText(previewText());
}

QString NewBoardDialog::previewText() const
{
    return templatePreview(columnTemplate(m_template));
}

void NewBoardDialog::createBoardFromDialog()
{
    const std::optional<QString> name = newBoardName(m_name->text());
    // Without a usable name nothing is written and the dialog stays open.
    if (!name)
        return;
    // A viewer's board is refused by the store; the dialog closes all the same. A failed write
    // keeps it open with the name typed.
    const QStringList columns = columnTemplate(m_template).columns;
    if (!writeOrTell(
            m_stores, [&] { m_stores.boards().createBoard(*name, columns); },
            [this](const QString &text) { ui::showSnackBar(this, text); }))
        return;
    // Kept as the last step, since closing may end this dialog's life and no member should be
    // touched afterwards.
    if (m_close)
        m_close();
}

ui::BlurredDialog *NewBoardDialog::open(
    QWidget *context, model::Stores &stores, const QString &initialName)
{
    // The stores are captured by reference and the dialog keeps that reference, so they must
    // outlive it. The name is copied, because the caller's string may be a temporary.
    return ui::showBlurredDialog(
        context, [&stores, initialName](ui::BlurredDialog &dialog) -> QWidget * {
            QPointer<ui::BlurredDialog> presenter(&dialog);
            auto *content = new NewBoardDialog(
                stores,
                [presenter] {
                    if (presenter)
                        presenter->close();
                },
                initialName);
            // Focus is set one event loop turn later, once the content has been handed to the
            // dialog; the timer is dropped if the content is deleted before that.
            QTimer::singleShot(
                0, content, [content] { content->nameField()->setFocus(Qt::OtherFocusReason); });
            return content;
        });
}

} // namespace tav::boards
