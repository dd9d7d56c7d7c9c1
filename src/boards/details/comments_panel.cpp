/*
 * Shows the comments of a task as a scrolled list, each editable in place, above an input that
 * suggests members for a mention. setComments stores the list and buildViews gives it views, the
 * first ones at once and the others in batches from a zero timer, with m_viewLimit as the bound
 * reached so far. Typing runs through updateMentionQuery into rebuildSuggestions, and Enter takes
 * the first candidate or submits. Adding, editing and deleting leave through the Actions
 * callbacks; each first clears m_shownTheme, so the next setComments refreshes the views even if
 * its list is equal to the one shown.
 */
#include "boards/details/comments_panel.h"

#include "boards/details/detail_parts.h"
#include "boards/details/mention_text.h"
#include "boards/logic/mentions.h"
#include "ui/buttons/tap_target.h"
#include "ui/buttons/text_link_button.h"
#include "ui/motion/color_tween.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tav::boards {

namespace {

// Changes one role in a copy of the widget's palette, so its other colours stay. WindowText is the
// role a QLabel draws its text with.
void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// The upper-cased first letters of the first two words: "first second third" gives "FS", a single
// word gives one letter, an empty name gives an empty string. SkipEmptyParts drops the empty words
// that double spaces would leave, so at(0) has a letter to read.
QString initialsOf(const QString &name)
{
    QString initials;
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        initials += word.at(0).toUpper();
        if (initials.size() == 2)
            break;
    }
    return initials;
}

// The author's 16 px avatar: the initials of the author's name on the neutral avatar colour.
class AuthorAvatar : public QWidget
{
public:
    explicit AuthorAvatar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }
    void setName(const QString &name)
    {
        m_initials = initialsOf(name);
        update();
    }
    void setColor(const std::optional<QColor> &color)
    {
        m_color = color;
        update();
    }
    const std::optional<QColor> &color() const { return m_color; }

protected:
    // The theme is looked up at each paint, so a repaint is enough to follow a new one. With a
    // member colour the initials are white; without one both the disc and the letters take neutral
    // theme colours.
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color ? *m_color : theme.palette.raised);
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(ui::bodyFont(7, 600));
        painter.setPen(m_color ? QColor(Qt::white) : theme.palette.textSecondary);
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
    std::optional<QColor> m_color;
};

// The send button: a bordered box with the send icon, the accent while hovered.
class CommentSendButton : public ui::TapTarget
{
public:
    // The final aim(false) gives both tweens their resting colours without an animation, so the
    // button does not fade in when it first appears.
    CommentSendButton(std::function<void()> onTap, QWidget *parent)
        : TapTarget(std::move(onTap), parent)
        , m_fill(this, 150)
        , m_icon(this, 150)
    {
        setObjectName(QStringLiteral("commentSendButton"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
        aim(false);
    }

protected:
    void hoverChanged() override { aim(true); }
    void paintEvent(QPaintEvent *) override
    {
        // aim otherwise runs only at construction and when the hover changes, so after a change of
        // theme the fill would keep its old colour. A tween at rest away from its target is
        // therefore put there at once; a running one is left to finish.
        if (!m_fill.isRunning() && m_fill.value() != fillTarget())
            aim(false);
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(isHovered() ? m_fill.value() : theme.palette.border, 1));
        painter.setBrush(m_fill.value());
        // The half-pixel inset puts the middle of the 1 px pen on pixel centres: the 36 px box is
        // outlined from 0.5 to 35.5, which keeps the straight edges sharp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        ui::drawGlyph(painter, QRectF(rect()), 0xF4B2, 16, m_icon.value());
    }

private:
    // Shared by aim and by the check in paintEvent. Both have to work from the same rule, or the
    // paint would keep finding the tween off its target.
    QColor fillTarget() const
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        return isHovered() ? ui::effectiveAccentColor(theme) : theme.palette.raised;
    }
    void aim(bool animate)
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        m_fill.setTarget(fillTarget(), animate);
        m_icon.setTarget(
            isHovered() ? ui::onAccentColor(theme) : theme.palette.textSecondary, animate);
    }
    ui::ColorTween m_fill;
    ui::ColorTween m_icon;
};

// A row of the mention suggestions: avatar, name and on the first row the hint "enter".
class SuggestionRow : public ui::TapTarget
{
public:
    explicit SuggestionRow(QWidget *parent)
        : TapTarget({}, parent)
    {
        setObjectName(QStringLiteral("mentionSuggestion"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
    }
    // The row shows the member (the rows are kept while the suggestions change).
    void set(const model::SpaceMember &member, bool first, std::optional<QColor> color,
        std::function<void()> onTap)
    {
        // The handler is replaced before the early return: a std::function cannot be compared, and
        // the new one may carry a name that differs from the shown one only in its outer spaces.
        setOnTap(std::move(onTap));
        const QString name = member.name.trimmed();
        if (name == m_name && first == m_first && color == m_color)
            return;
        m_name = name;
        m_first = first;
        m_color = color;
        update();
    }
    const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered() || m_first)
            painter.fillRect(rect(), theme.palette.hover);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color ? *m_color : theme.palette.raised);
        // In the 32 px row the avatar sits at y = 6 and spans x = 10 to 30. The name starts at 38
        // and ends 52 px before the right edge, which leaves room for the hint: in a row 300 px
        // wide the name has 38 to 248, and the hint ends at 290.
        const QRectF avatar(10, (height() - 20) / 2.0, 20, 20);
        painter.drawEllipse(avatar);
        painter.setFont(ui::bodyFont(8, 600));
        painter.setPen(m_color ? QColor(Qt::white) : theme.palette.textSecondary);
        painter.drawText(avatar, Qt::AlignCenter, initialsOf(m_name));
        painter.setFont(ui::bodyFont(12));
        painter.setPen(theme.palette.text);
        painter.drawText(QRectF(38, 0, width() - 90, height()), Qt::AlignVCenter, m_name);
        if (m_first) {
            painter.setFont(ui::bodyFont(10));
            painter.setPen(theme.palette.textMuted);
            painter.drawText(QRectF(0, 0, width() - 10, height()),
                Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("enter"));
        }
    }

private:
    QString m_name;
    bool m_first = false;
    std::optional<QColor> m_color;
};

} // namespace

// CommentComposer

CommentComposer::CommentComposer(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("commentInput"));
    setPlaceholderText(QStringLiteral("Write a comment…  @ to mention"));
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Connected before the first fitHeight, so from then on typing, pasting and clearing all adapt
    // the height.
    connect(document(), &QTextDocument::contentsChanged, this, &CommentComposer::fitHeight);
    fitHeight();
}

// The width is only a starting wish, as the layout stretches the input. The height is the one
// fitHeight has fixed.
QSize CommentComposer::sizeHint() const
{
    return {200, height()};
}

void CommentComposer::fitHeight()
{
    // One to four lines, then it scrolls. While it is empty it is as high as its hint wrapped
    // into its width (the hint is longer than the panel's input is wide).
    const QFontMetrics metrics(font());
    // The document of a QPlainTextEdit gives its height in lines, not in pixels, so the value can
    // be clamped as a line count.
    int lines = std::clamp(int(document()->size().height()), 1, 4);
    if (document()->isEmpty())
        lines = std::max(lines, hintLines());
    // Adds the document margin above and below and 10 px for the frame and padding around the
    // text. With a line spacing of 16 and a margin of 4, three lines give 48 + 8 + 10 = 66.
    const int h = lines * metrics.lineSpacing() + 2 * int(document()->documentMargin()) + 10;
    if (h != height())
        setFixedHeight(h);
}

// Counts the lines the placeholder needs at the current width, from 1 to 4. Before the input has a
// usable width, or without a placeholder, it answers 1. The rectangle's height of 100000 only
// keeps the wrapped text from being limited.
int CommentComposer::hintLines() const
{
    const int width = viewport()->width() - 2 * int(document()->documentMargin());
    if (placeholderText().isEmpty() || width <= 0)
        return 1;
    const QFontMetrics metrics(font());
    const QRect hint = metrics.boundingRect(QRect(0, 0, width, 100000),
        Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, placeholderText());
    // Rounds up, so a partly used line counts as a whole one: at a spacing of 16, a height of 33
    // gives (33 + 15) / 16 = 3.
    return std::clamp((hint.height() + metrics.lineSpacing() - 1) / metrics.lineSpacing(), 1, 4);
}

// fitHeight changes the height, and that resize arrives here again. Following only a changed width
// keeps the two from calling each other in turn.
void CommentComposer::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // The hint wraps anew at another width.
    if (event->size().width() != event->oldSize().width())
        fitHeight();
}

// Shift+Enter goes to the base class and breaks the line. A plain Enter is kept from it in both
// branches below, so it adds no line break.
void CommentComposer::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & Qt::ShiftModifier)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (isComposing()) {
        // The composition is committed as typed; nothing is sent.
        QTextCursor cursor = textCursor();
        // m_preedit is the text inputMethodEvent saw last. It is not part of the document yet, so
        // it has to be inserted here to be kept.
        cursor.insertText(m_preedit);
        m_preedit.clear();
        event->accept();
        return;
    }
    // The result of onEnter is not read: the key counts as handled whatever the callback did, and
    // also when none is set.
    if (onEnter)
        onEnter();
    event->accept();
}

void CommentComposer::inputMethodEvent(QInputMethodEvent *event)
{
    // Stored as it comes, also when empty: an event with an empty preedit string means that
    // nothing is being composed any more.
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

// CommentView

CommentView::CommentView(const model::Comment &comment, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_comment(comment)
    , m_actions(std::move(actions))
    , m_avatar(new AuthorAvatar(this))
    , m_author(new QLabel(this))
    , m_time(new QLabel(this))
    , m_editButton(new DetailIconButton(0xF291, QStringLiteral("Edit"), {}, this))
    , m_deleteButton(new DetailIconButton(0xF59E, QStringLiteral("Delete"), {}, this))
    , m_body(new MentionText(this))
{
    setObjectName(QStringLiteral("commentView"));
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    // Kept for makeEditor, which adds the editor below the body when the first edit starts.
    m_column = column;
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(m_avatar);
    header->addSpacing(6);
    m_author->setTextFormat(Qt::PlainText);
    m_author->setFont(ui::bodyFont(10.5, 600));
    header->addWidget(m_author);
    header->addSpacing(8);
    m_time->setFont(ui::bodyFont(10));
    header->addWidget(m_time);
    header->addStretch(1);
    header->addWidget(m_editButton);
    header->addWidget(m_deleteButton);
    column->addLayout(header);
    column->addSpacing(4);
    column->addWidget(m_body);
    // The buttons were made with an empty handler and get the real one here. Both handlers read
    // the members when tapped, so a comment handed in later is the one they act on.
    m_editButton->setOnTap([this] { beginEdit(); });
    m_deleteButton->setOnTap([this] {
        if (m_actions.remove)
            m_actions.remove(m_comment.id);
    });
    showParts();
}

void CommentView::makeEditor()
{
    // A list holds hundreds of comments and few are ever edited: the editor is made on the first
    // edit.
    if (m_editor)
        return;
    // m_editor also tells whether m_editInput, m_save and m_cancel exist, as all four are made
    // together. Code that can run before the first edit has to test it, as showParts and
    // commitEdit do.
    m_editor = new QWidget(this);
    m_editInput = new QPlainTextEdit(m_editor);
    m_save = new ui::TextLinkButton(
        QStringLiteral("save"), [this] { commitEdit(); }, m_editor);
    m_cancel = new ui::TextLinkButton(
        QStringLiteral("cancel"), [this] { cancelEdit(); }, m_editor);
    auto *editColumn = new QVBoxLayout(m_editor);
    editColumn->setContentsMargins(0, 0, 0, 0);
    editColumn->setSpacing(6);
    m_editInput->setObjectName(QStringLiteral("commentEditInput"));
    m_editInput->setTabChangesFocus(true);
    editColumn->addWidget(m_editInput);
    auto *links = new QHBoxLayout;
    links->setSpacing(12);
    links->addWidget(m_save);
    links->addWidget(m_cancel);
    links->addStretch(1);
    editColumn->addLayout(links);
    // The editor goes under the body in the same column. showParts shows only one of the two, so
    // the editor appears in the body's place.
    m_column->addWidget(m_editor);
    m_cancel->setColorRole([](const ui::AppTheme &theme) { return theme.palette.textMuted; });
    styleDetailInput(m_editInput, 13, 400, 8);
    // One to six lines, then it scrolls.
    m_editInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The same sum as for the composer, but up to six lines: at a line spacing of 17 and a margin
    // of 4, two lines give 34 + 8 + 10 = 52, and nine lines get the height of six. It also runs
    // when beginEdit fills the input.
    connect(m_editInput->document(), &QTextDocument::contentsChanged, this, [this] {
        const int lineHeight = QFontMetrics(m_editInput->font()).lineSpacing();
        const int lines = std::clamp(int(m_editInput->document()->size().height()), 1, 6);
        m_editInput->setFixedHeight(
            lines * lineHeight + 2 * int(m_editInput->document()->documentMargin()) + 10);
    });
    m_editor->hide();
}

void CommentView::setAuthorColor(const std::optional<QColor> &color)
{
    // The member holds the avatar as a plain widget, since its class is local to this source. The
    // constructor puts nothing but an AuthorAvatar there, so the cast holds.
    auto *avatar = static_cast<AuthorAvatar *>(m_avatar);
    if (avatar->color() != color)
        avatar->setColor(color);
}

std::optional<QColor> CommentView::authorColor() const
{
    return static_cast<AuthorAvatar *>(m_avatar)->color();
}

void CommentView::setComment(const model::Comment &comment, const QString &timeLabel,
    const QList<model::SpaceMember> &members)
{
    // Looks the theme up for a single comment. A caller that goes through a whole list passes its
    // own to the overload below and saves the look-up per view.
    setComment(comment, timeLabel, members, ui::appThemeOf(this));
}

void CommentView::setComment(const model::Comment &comment, const QString &timeLabel,
    const QList<model::SpaceMember> &members, const ui::AppTheme &theme)
{
    // A new value of the task hands every comment in again: only what changed is touched (a
    // palette or text set anew would lay the whole list out again).
    const bool first = !m_shown;
    m_shown = true;
    // The constructor has already stored the comment in m_comment, so on the first call the names
    // compare equal. Without the test of first, the avatar and the author label would stay
    // unfilled.
    if (first || comment.authorName != m_comment.authorName) {
        // A missing and an empty name are treated alike: avatar and label are hidden, not left as
        // a blank disc.
        const bool named = comment.authorName && !comment.authorName->isEmpty();
        m_avatar->setVisible(named);
        m_author->setVisible(named);
        static_cast<AuthorAvatar *>(m_avatar)->setName(comment.authorName.value_or(QString()));
        m_author->setText(comment.authorName.value_or(QString()));
    }
    // Assigned only after the author names were compared, which needs the old value. A running
    // edit is not touched: m_editInput keeps its text, and commitEdit will compare it with the
    // comment stored here.
    m_comment = comment;
    if (m_author->palette().color(QPalette::WindowText) != theme.palette.textSecondary)
        setTextColor(m_author, theme.palette.textSecondary);
    if (m_time->text() != timeLabel)
        m_time->setText(timeLabel);
    if (m_time->palette().color(QPalette::WindowText) != theme.palette.textMuted)
        setTextColor(m_time, theme.palette.textMuted);
    m_body->setContent(comment.text, members);
}

void CommentView::beginEdit()
{
    makeEditor();
    m_editing = true;
    // Starts from the stored text, so whatever an earlier cancelled edit left in the input is
    // replaced.
    m_editInput->setPlainText(m_comment.text);
    m_editInput->moveCursor(QTextCursor::End);
    // The input has to be visible before it is given the focus, as a hidden widget cannot hold it.
    showParts();
    m_editInput->setFocus(Qt::OtherFocusReason);
}

void CommentView::commitEdit()
{
    if (!m_editor)
        return;
    // The text is read and the editor closed before the action runs, because the action may lead
    // to a new list and so back into this view. The body shows the old text until setComment
    // brings the new one.
    const QString typed = m_editInput->toPlainText();
    m_editing = false;
    showParts();
    const QString text = typed.trimmed();
    // An edit that is blank or equal to the stored text ends without an action: typing "  done "
    // over "done" changes nothing, and emptying the input does not delete the comment.
    if (!text.isEmpty() && text != m_comment.text && m_actions.edit)
        m_actions.edit(m_comment.id, text);
}

// The typed text stays in the hidden input until the next beginEdit. Calling this before an editor
// was made is harmless, as showParts tests for it.
void CommentView::cancelEdit()
{
    m_editing = false;
    showParts();
}

// Derives the visibility of all parts from m_editing and m_hovered, so each change of either flag
// has to be followed by a call. While editing, the edit and delete buttons stay hidden even under
// the mouse.
void CommentView::showParts()
{
    m_body->setVisible(!m_editing);
    if (m_editor)
        m_editor->setVisible(m_editing);
    m_editButton->setVisible(m_hovered && !m_editing);
    m_deleteButton->setVisible(m_hovered && !m_editing);
}

void CommentView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    showParts();
}

void CommentView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    showParts();
}

// CommentsPanel

CommentsPanel::CommentsPanel(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_count(new QLabel(this))
    , m_area(new QStackedWidget(this))
    , m_empty(new QLabel(QStringLiteral("No comments yet"), m_area))
    , m_scroll(new QScrollArea(m_area))
    , m_list(new QVBoxLayout)
    , m_suggestions(new QWidget(this))
    , m_suggestionRows(new QVBoxLayout(m_suggestions))
    , m_composer(new CommentComposer(this))
    , m_send(new CommentSendButton([this] { submit(); }, this))
{
    setObjectName(QStringLiteral("commentsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *icon = new QLabel(ui::iconGlyph(0xF3CE), this);
    icon->setObjectName(QStringLiteral("commentsIcon"));
    icon->setFont(ui::iconFont(14));
    header->addWidget(icon);
    header->addSpacing(8);
    auto *title = new QLabel(QStringLiteral("// comments"), this);
    title->setObjectName(QStringLiteral("commentsTitle"));
    title->setFont(ui::bodyFont(12));
    header->addWidget(title);
    header->addSpacing(8);
    m_count->setObjectName(QStringLiteral("commentCount"));
    m_count->setFont(ui::bodyFont(12));
    header->addWidget(m_count);
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(12);

    m_empty->setObjectName(QStringLiteral("noComments"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ui::bodyFont(12));
    m_area->addWidget(m_empty);
    // Made without a parent: the scroll area takes ownership in setWidget. The layout is set
    // before that, so the scroll area gets a host that already has its layout.
    auto *listHost = new QWidget;
    listHost->setObjectName(QStringLiteral("commentList"));
    listHost->setLayout(m_list);
    m_list->setContentsMargins(0, 0, 4, 0);
    m_list->setSpacing(0);
    m_unbuilt = new QWidget(listHost);
    m_unbuilt->setObjectName(QStringLiteral("commentsWaiting"));
    m_unbuilt->hide();
    m_list->addWidget(m_unbuilt);
    // This stretch stays the last item and keeps a short list at the top. buildViews relies on it
    // having no widget: that is how it is spared when the list is emptied.
    m_list->addStretch(1);
    m_scroll->setWidget(listHost);
    // The scroll area fills what it is given; the panel's colour shows through.
    listHost->setAutoFillBackground(false);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_area->addWidget(m_scroll);
    column->addWidget(m_area, 1);

    m_suggestions->setObjectName(QStringLiteral("mentionSuggestions"));
    m_suggestionRows->setContentsMargins(0, 4, 0, 4);
    m_suggestionRows->setSpacing(0);
    // Room for five rows: 5 * 32 px plus the margins of 4 px above and below make 168.
    m_suggestions->setMaximumHeight(168);
    m_suggestions->hide();
    column->addWidget(m_suggestions);

    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("composerLine"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    column->addSpacing(8);
    column->addWidget(line);
    column->addSpacing(12);
    auto *composerRow = new QHBoxLayout;
    composerRow->setSpacing(8);
    // Both are aligned to the bottom, so the send button stays beside the last line while the
    // input grows to four lines.
    composerRow->addWidget(m_composer, 1, Qt::AlignBottom);
    composerRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(composerRow);

    m_composer->onEnter = [this] {
        // While suggestions are open, Enter belongs to them and takes the first, the row that
        // carries the "enter" hint. Only without candidates does it send the comment.
        if (!m_candidates.isEmpty()) {
            insertMentionOf(m_candidates.first().name);
            return true;
        }
        submit();
        return true;
    };
    connect(m_composer, &QPlainTextEdit::textChanged, this, &CommentsPanel::updateMentionQuery);
    applyTheme();
    setComments({});
}

QList<CommentView *> CommentsPanel::commentViews()
{
    // Makes the waiting views first, so the result does not depend on how many batches have run.
    finishBuilding();
    return shownViews();
}

CommentView *CommentsPanel::commentView(const QString &commentId)
{
    finishBuilding();
    // An id without a view gives a null pointer.
    return m_views.value(commentId);
}

QList<CommentView *> CommentsPanel::shownViews() const
{
    QList<CommentView *> views;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *view = qobject_cast<CommentView *>(m_list->itemAt(i)->widget()))
            views << view;
    return views;
}

void CommentsPanel::setComments(const QList<model::Comment> &comments)
{
    // A change elsewhere in the task (a tick, a label) hands the comments over again: when they
    // are the ones shown, in the theme they were shown in, the views are left as they are.
    if (m_viewLimit >= 0 && m_shownTheme && comments == m_comments
        && *m_shownTheme == ui::appThemeOf(this))
        return;
    m_comments = comments;
    m_count->setText(QString::number(comments.size()));
    m_count->setVisible(!comments.isEmpty());
    // The cast gives both branches of the conditional one type, as a QLabel and a QScrollArea
    // pointer have none in common by themselves.
    m_area->setCurrentWidget(comments.isEmpty() ? static_cast<QWidget *>(m_empty) : m_scroll);
    // The panel's first list shows its first comments at once and makes the views of the others
    // after that frame, a batch at a time (a task can have hundreds of comments, and the list
    // shows its top few).
    if (m_viewLimit < 0)
        m_viewLimit = kFirstViews;
    buildViews();
}

void CommentsPanel::buildViews()
{
    // The theme is looked up once for all comments: the look-up climbs the parents' properties.
    const ui::AppTheme theme = ui::appThemeOf(this);
    m_shownTheme = theme;
    // A comment that has its view keeps it, also when comments arrived above it meanwhile.
    qsizetype built = std::min(m_comments.size(), m_viewLimit);
    // Extends the range to the last comment that already has a view. With a limit of 10 and 10
    // views shown, three comments arriving on top move the old ones to places 3 to 12, so built
    // becomes 13 and no view is lost.
    for (qsizetype k = built; k < m_comments.size(); ++k)
        if (m_views.contains(m_comments[k].id))
            built = k + 1;
    // The same comments in the same order (a change elsewhere in the task): each view takes its
    // comment as stored, and the list keeps its layout.
    const QList<CommentView *> shown = shownViews();
    // The sizes are compared first because std::equal reads as many comments as there are views.
    if (shown.size() == built
        && std::equal(shown.begin(), shown.end(), m_comments.begin(),
            [](const CommentView *view, const model::Comment &comment) {
                return view->comment().id == comment.id;
            })) {
        for (qsizetype i = 0; i < built; ++i)
            showComment(shown[i], m_comments[i], theme);
    } else {
        // Views are kept by comment id; their order follows the stored list.
        QHash<QString, CommentView *> old = m_views;
        m_views.clear();
        // Empties the layout but not the list: deleting a layout item leaves its widget alive, so
        // the views in old can be put back with their state, such as an open edit. Going from the
        // end keeps the remaining indexes valid.
        for (int i = m_list->count() - 1; i >= 0; --i)
            if (m_list->itemAt(i)->widget())
                delete m_list->takeAt(i);
        int index = 0;
        for (qsizetype k = 0; k < built; ++k) {
            const model::Comment &comment = m_comments[k];
            // A repeated id gets no second view, since m_views holds one view per id. This is also
            // why index is counted apart from k.
            if (m_views.contains(comment.id))
                continue;
            // take removes the view from old, so what remains there after the loop are the views
            // whose comments are gone.
            CommentView *view = old.take(comment.id);
            if (!view) {
                view = new CommentView(comment,
                    {[this](const QString &id, const QString &typed) {
                         m_shownTheme.reset();
                         if (m_actions.edit)
                             m_actions.edit(id, typed);
                     },
                        [this](const QString &id) {
                            m_shownTheme.reset();
                            if (m_actions.remove)
                                m_actions.remove(id);
                        }},
                    m_scroll->widget());
            }
            showComment(view, comment, theme);
            m_list->insertWidget(index++, view);
            view->show();
            m_views.insert(comment.id, view);
        }
        m_list->insertWidget(index, m_unbuilt);
        // Deleted later, not at once: this may run inside the callback of a view's own delete
        // button, which still has to return into that view.
        for (CommentView *gone : std::as_const(old))
            gone->deleteLater();
    }
    // The comments still without a view hold about their room until their views are made.
    const qsizetype waiting = m_comments.size() - built;
    // The product is capped at 1 << 20, that is 1048576 px, which fits an int and stays below the
    // largest height a QWidget accepts.
    m_unbuilt->setFixedHeight(int(std::min<qsizetype>(waiting * kWaitingHeight, 1 << 20)));
    m_unbuilt->setVisible(waiting > 0);
    // The flag keeps one timer pending at a time, however often the list is set before it fires.
    if (waiting > 0 && !m_buildQueued) {
        m_buildQueued = true;
        QTimer::singleShot(0, this, &CommentsPanel::buildMore);
    }
}

void CommentsPanel::buildMore()
{
    // Cleared before buildViews, which otherwise would not queue the next batch.
    m_buildQueued = false;
    // finishBuilding may have raised the limit to its maximum since the timer was started. Leaving
    // here then also keeps the addition below from overflowing.
    if (m_viewLimit >= m_comments.size())
        return;
    m_viewLimit += kViewBatch;
    buildViews();
}

void CommentsPanel::finishBuilding()
{
    if (m_viewLimit >= m_comments.size())
        return;
    // With the limit at its maximum, lists set later get all their views at once as well.
    m_viewLimit = std::numeric_limits<qsizetype>::max();
    buildViews();
}

void CommentsPanel::setSpace(
    const std::optional<model::Space> &space, const std::optional<QString> &ownMemberId)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QList<model::SpaceMember> members = mentionMembers(space);
    if (members == m_members && ownMemberId == m_ownMemberId)
        return;
    m_members = members;
    m_ownMemberId = ownMemberId;
    // Comments still waiting for a view are passed over; they get the new members from showComment
    // when their view is made.
    for (const model::Comment &comment : std::as_const(m_comments))
        if (CommentView *view = m_views.value(comment.id))
            showComment(view, comment, theme);
    rebuildSuggestions();
}

std::optional<QColor> CommentsPanel::memberColor(const QString &memberId) const
{
    return m_actions.memberColor ? m_actions.memberColor(memberId) : std::nullopt;
}

void CommentsPanel::showComment(
    CommentView *view, const model::Comment &comment, const ui::AppTheme &theme)
{
    // The time label is asked for again on each call, so a label that depends on the current time
    // is renewed even when the comment is the same.
    view->setComment(comment,
        m_actions.timeLabel ? m_actions.timeLabel(comment.createdAt) : QString(), m_members, theme);
    // A comment without an author id, or a panel without a memberColor callback, leaves the avatar
    // neutral.
    view->setAuthorColor(comment.authorId ? memberColor(*comment.authorId) : std::nullopt);
}

void CommentsPanel::submit()
{
    // Copied before the input is cleared. The trimmed text only decides whether there is anything
    // to send; the action gets the text as typed.
    const QString typed = m_composer->toPlainText();
    if (typed.trimmed().isEmpty())
        return;
    // Clearing fires textChanged, so the mention query is worked out again for the empty input.
    m_composer->clear();
    m_shownTheme.reset();
    if (m_actions.add)
        m_actions.add(typed);
    // Waits for the event loop, so that a list the add action sets right away is in place before
    // the scrolling.
    QTimer::singleShot(0, this, &CommentsPanel::scrollToEnd);
}

void CommentsPanel::scrollToEnd()
{
    finishBuilding();
    // Once the list is laid out it jumps to the end of its range.
    if (QWidget *host = m_scroll->widget())
        host->adjustSize();
    // Lays the list out now instead of at the next layout event, so that the maximum read below
    // includes the newest comment.
    m_scroll->widget()->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

void CommentsPanel::insertMentionOf(const QString &name)
{
    const QString text = m_composer->toPlainText();
    const int cursorAt = m_composer->textCursor().position();
    // name may refer into m_candidates, and the insertText below replaces that list through
    // textChanged. It is therefore read here and not after the insertion.
    const std::optional<TextAndCursor> result = insertMention(text, cursorAt, name);
    if (!result)
        return;
    // Only the stretch from the "@" to the cursor is replaced, so the rest of the text and the
    // undo history stay. For "hi @an" with the cursor at 6, "@" is at 3; if the result is "hi
    // @Anna " with its cursor at 9, then mid(3, 6) puts "@Anna " over "@an".
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), cursorAt - 1);
    QTextCursor cursor = m_composer->textCursor();
    cursor.setPosition(int(at));
    cursor.setPosition(cursorAt, QTextCursor::KeepAnchor);
    cursor.insertText(result->text.mid(at, result->cursor - at));
    cursor.setPosition(int(result->cursor));
    m_composer->setTextCursor(cursor);
    // Dropped by hand so that the suggestions are worked out without a query once the name is in.
    m_query.reset();
    m_candidates.clear();
    rebuildSuggestions();
}

void CommentsPanel::updateMentionQuery()
{
    m_query = mentionQueryAt(m_composer->toPlainText(), m_composer->textCursor().position());
    rebuildSuggestions();
}

void CommentsPanel::rebuildSuggestions()
{
    const QList<model::SpaceMember> candidates
        = mentionCandidates(m_query, m_members, m_ownMemberId);
    // Equal lists alone are not enough to stop: insertMentionOf empties m_candidates while the
    // rows are still on screen, and the visibility test lets that call go on and close them.
    if (candidates == m_candidates && m_suggestions->isVisible() == !candidates.isEmpty())
        return;
    m_candidates = candidates;
    // The rows are kept and given the new candidates; rows beyond them go.
    while (m_suggestionRows->count() > candidates.size()) {
        QLayoutItem *item = m_suggestionRows->takeAt(m_suggestionRows->count() - 1);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const model::SpaceMember &member = candidates[i];
        SuggestionRow *row = nullptr;
        if (i < m_suggestionRows->count()) {
            // The layout holds nothing but SuggestionRows, added a few lines below, so the cast
            // holds.
            row = static_cast<SuggestionRow *>(m_suggestionRows->itemAt(int(i))->widget());
        } else {
            row = new SuggestionRow(m_suggestions);
            m_suggestionRows->addWidget(row);
        }
        const QString name = member.name;
        row->set(member, i == 0, memberColor(member.id), [this, name] {
            insertMentionOf(name);
            m_composer->setFocus(Qt::OtherFocusReason);
        });
    }
    m_suggestions->setVisible(!candidates.isEmpty());
}

// Colours the panel's own parts only; the comment views get the theme through showComment. The
// icon, the title and the line are not kept as members and are found by object name, so those
// names must match the constructor's.
void CommentsPanel::applyTheme()
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    if (auto *icon = findChild<QLabel *>(QStringLiteral("commentsIcon")))
        setTextColor(icon, theme.palette.textMuted);
    if (auto *title = findChild<QLabel *>(QStringLiteral("commentsTitle")))
        setTextColor(title, theme.palette.textMuted);
    setTextColor(m_count, theme.palette.textSecondary);
    // HexArgb writes the colour with its alpha, so a translucent muted colour is not turned into
    // an opaque one.
    m_empty->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(theme.palette.textMuted.name(QColor::HexArgb)));
    if (auto *line = findChild<QWidget *>(QStringLiteral("composerLine"))) {
        QPalette p = line->palette();
        p.setColor(QPalette::Window, theme.palette.border);
        line->setPalette(p);
    }
    styleDetailInput(m_composer, 13, 400, 8);
}

} // namespace tav::boards
