#pragma once

// The right-hand side of the task dialog: the task's comments, oldest first, and the composer
// with mention suggestions. Comment views are kept by comment id, so a new list (an own write, a
// co-worker's comment by sync) updates them in place: an open comment edit and the composer's
// text, cursor and focus stay. Typing in the composer redraws only the suggestions.

#include "model/records/space.h"
#include "model/records/task.h"
#include "ui/theme/app_theme.h"

#include <QColor>
#include <QHash>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tav::ui {
class TextLinkButton;
}

namespace tav::boards {

class DetailIconButton;
class MentionText;

// The comment input: Enter sends (or inserts the first suggestion), Shift+Enter breaks the line,
// Enter while an input method composes only commits the composition.
class CommentComposer : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CommentComposer(QWidget *parent = nullptr);
    // Called for a plain Enter; answers whether the key was used.
    std::function<bool()> onEnter;
    bool isComposing() const { return !m_preedit.isEmpty(); }
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    // The lines of the hint wrapped into the input's width.
    int hintLines() const;
    QString m_preedit;
};

// One comment: author, time, the text with its mentions, and on hover "Edit" and "Delete".
class CommentView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &commentId, const QString &typed)> edit;
        std::function<void(const QString &commentId)> remove;
    };
    CommentView(const model::Comment &comment, Actions actions, QWidget *parent = nullptr);
    void setComment(const model::Comment &comment, const QString &timeLabel,
        const QList<model::SpaceMember> &members);
    // The same in the theme given (a list looks its theme up once for all its comments).
    void setComment(const model::Comment &comment, const QString &timeLabel,
        const QList<model::SpaceMember> &members, const ui::AppTheme &theme);
    // The colour behind the author's white initials (none: the neutral avatar colours).
    void setAuthorColor(const std::optional<QColor> &color);
    std::optional<QColor> authorColor() const;
    const model::Comment &comment() const { return m_comment; }

    bool isEditing() const { return m_editing; }
    void beginEdit();
    void commitEdit();
    void cancelEdit();

    QLabel *authorLabel() const { return m_author; }
    // The editor's parts, none before the first edit.
    QLabel *timeLabel() const { return m_time; }
    MentionText *body() const { return m_body; }
    QPlainTextEdit *editInput() const { return m_editInput; }
    DetailIconButton *editButton() const { return m_editButton; }
    DetailIconButton *deleteButton() const { return m_deleteButton; }
    ui::TextLinkButton *saveLink() const { return m_save; }
    ui::TextLinkButton *cancelLink() const { return m_cancel; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showParts();
    void makeEditor();

    model::Comment m_comment;
    Actions m_actions;
    bool m_hovered = false;
    bool m_editing = false;
    bool m_shown = false;
    QWidget *m_avatar;
    QLabel *m_author;
    QLabel *m_time;
    DetailIconButton *m_editButton;
    DetailIconButton *m_deleteButton;
    MentionText *m_body;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_editor = nullptr;
    QPlainTextEdit *m_editInput = nullptr;
    ui::TextLinkButton *m_save = nullptr;
    ui::TextLinkButton *m_cancel = nullptr;
};

class CommentsPanel : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        // Sends the composer's text; answers whether a comment was written.
        std::function<bool(const QString &typed)> add;
        std::function<void(const QString &commentId, const QString &typed)> edit;
        std::function<void(const QString &commentId)> remove;
        std::function<QString(const DateTime &)> timeLabel;
        // The colour behind a member's white initials in the avatars (none: the neutral ones).
        std::function<std::optional<QColor>(const QString &memberId)> memberColor;
    };
    explicit CommentsPanel(Actions actions, QWidget *parent = nullptr);

    // The comments as stored and the space whose members can be mentioned.
    void setComments(const QList<model::Comment> &comments);
    void setSpace(
        const std::optional<model::Space> &space, const std::optional<QString> &ownMemberId);

    CommentComposer *composer() const { return m_composer; }
    QWidget *sendButton() const { return m_send; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyLabel() const { return m_empty; }
    QScrollArea *commentScroll() const { return m_scroll; }
    // The views of the comments (every comment's view made first).
    CommentView *commentView(const QString &commentId);
    QList<CommentView *> commentViews();
    // Makes the views still waiting for their turn after the first frame.
    void finishBuilding();
    // The suggested members, in order (the first is what Enter inserts).
    const QList<model::SpaceMember> &candidates() const { return m_candidates; }
    // The colour behind a member's initials (none: the neutral avatar colours).
    std::optional<QColor> memberColor(const QString &memberId) const;
    QWidget *suggestionList() const { return m_suggestions; }

    // Sends the composer's text as a comment.
    void submit();
    // Completes the mention under the composer's cursor with the member's first name.
    void insertMentionOf(const QString &name);
    // The suggestions for the composer's text and cursor now.
    void updateMentionQuery();

private:
    // Comment views made in the first frame, and per later turn of the event loop.
    static constexpr qsizetype kFirstViews = 12;
    static constexpr qsizetype kViewBatch = 24;
    // The room held for a comment whose view is not made yet (a comment of two lines).
    static constexpr int kWaitingHeight = 74;

    QList<CommentView *> shownViews() const;
    void buildViews();
    void buildMore();
    void applyTheme();
    void rebuildSuggestions();
    void scrollToEnd();
    void showComment(CommentView *view, const model::Comment &comment, const ui::AppTheme &theme);

    Actions m_actions;
    QList<model::Comment> m_comments;
    std::optional<ui::AppTheme> m_shownTheme; // the theme the views were last given
    QList<model::SpaceMember> m_members;
    std::optional<QString> m_ownMemberId;
    std::optional<QString> m_query;
    QList<model::SpaceMember> m_candidates;
    QHash<QString, CommentView *> m_views;
    // How many of the comments have views (from the first); none before the first list.
    qsizetype m_viewLimit = -1;
    bool m_buildQueued = false;
    QWidget *m_unbuilt = nullptr;
    QLabel *m_count;
    QStackedWidget *m_area;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_list;
    QWidget *m_suggestions;
    QVBoxLayout *m_suggestionRows;
    CommentComposer *m_composer;
    QWidget *m_send;
};

} // namespace tav::boards
