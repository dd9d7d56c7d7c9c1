/*
 * Builds a small card with a question and two answers and decides when it is visible. evaluate()
 * asks the feedback rules whether the profile is due and caches the result in m_asks; follow()
 * combines that with the update phase and the presence of a parent. Controller changes and
 * reparenting run follow() alone, while an answer is recorded first and then goes through
 * evaluate() again. The controller and the clock are held by reference, so both must outlive the
 * card.
 */
#include "services/update/ui/feedback_prompt.h"

#include "services/update/ui/floating_card_shadow.h"
#include "services/update/ui/update_button.h"
#include "services/update/ui/update_view_rules.h"
#include "services/update/update_controller.h"
#include "store/value.h"
#include "ui/text/text_block.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tav::update::ui {

namespace {

constexpr int kWidth = 320;
constexpr double kRadius = 12;

} // namespace

FeedbackPrompt::FeedbackPrompt(const UpdateController &updates, UiStateAccess uiState,
    const Clock &clock, OpenDialog openDialog, QWidget *parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_uiState(std::move(uiState))
    , m_clock(clock)
    , m_openDialog(std::move(openDialog))
{
    setObjectName(QStringLiteral("feedbackPrompt"));
    setFixedWidth(kWidth);
    // Clicks beside the buttons stop at the card instead of being passed on to the page it floats
    // over.
    setAttribute(Qt::WA_NoMousePropagation);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 12, 16);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(QString::fromUcs4(&kFeedbackIcon, 1), this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFont(::tav::ui::iconFont(16));
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto *title = new ::tav::ui::TextBlock(
        QStringLiteral("How is Tavrino working out?"), ::tav::ui::bodyFont(13, 700), 1.3,
        [](const ::tav::ui::AppTheme &theme) { return theme.palette.text; }, Qt::AlignLeft, this);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1, Qt::AlignVCenter);
    auto *notNow = new UpdateButton(
        QStringLiteral("Not now"), UpdateButton::Style::plain, [this] { answer(false); }, this,
        UpdateButton::Size::small, kCloseIcon);
    notNow->setObjectName(QStringLiteral("notNow"));
    header->addWidget(notNow, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *share = new UpdateButton(
        QStringLiteral("Share your thoughts"), UpdateButton::Style::primary,
        [this] { answer(true); }, this);
    share->setObjectName(QStringLiteral("share"));
    auto *row = new QHBoxLayout;
    row->addWidget(share);
    row->addStretch(1);
    column->addLayout(row);

    new FloatingCardShadow(this, kRadius);
    connect(&updates, &NotifierBase::changed, this, &FeedbackPrompt::follow);
    // m_evaluated starts at -1 and m_refresh at 0, so this first call does consult the rules.
    evaluate();
}

QSize FeedbackPrompt::sizeHint() const
{
    // The layout reports a height for a width only when an item in it depends on its width;
    // otherwise the value is not positive and the plain size hint decides.
    return {kWidth,
        layout()->heightForWidth(kWidth) > 0 ? layout()->heightForWidth(kWidth)
                                             : layout()->sizeHint().height()};
}

void FeedbackPrompt::evaluate()
{
    // The condition follows the refresh counter only, not the passing of time.
    if (m_evaluated != m_refresh) {
        m_evaluated = m_refresh;
        m_asks = shouldAskForFeedback(m_uiState, m_clock);
    }
    follow();
}

void FeedbackPrompt::follow()
{
    const bool shown = m_asks && m_updates.value().phase.kind == UpdatePhase::Kind::idle;
    // Never a window of its own: without a parent it waits, hidden, until it is placed.
    setVisible(shown && parentWidget());
    // This tests shown without the parent, so a card still waiting to be placed already has its
    // size.
    if (shown)
        adjustSize();
}

bool FeedbackPrompt::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Placed into the page area after it was made: shown once the move is over (a widget
    // shown while it changes its parent keeps a hidden flag that a later hide then skips).
    if (event->type() == QEvent::ParentChange)
        QMetaObject::invokeMethod(this, &FeedbackPrompt::follow, Qt::QueuedConnection);
    return handled;
}

void FeedbackPrompt::answer(bool write)
{
    // The answer has to be stored before evaluate() runs, because the rules read the same UI state
    // again.
    markFeedbackAsked(m_uiState);
    // Moves the counter past m_evaluated, for example 1 against 0. Without this step evaluate()
    // would keep the old m_asks and the card would stay.
    ++m_refresh;
    // The window the dialog opens over, before the card hides.
    QPointer<QWidget> context(window());
    evaluate();
    if (write && m_openDialog && context)
        m_openDialog(context);
}

void FeedbackPrompt::paintEvent(QPaintEvent *)
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the 1-pixel border on whole pixels: at a width of 320 the path
    // runs from 0.5 to 319.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(card, theme.palette.bar);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(card);
    if (auto *icon = findChild<QLabel *>(QStringLiteral("icon"))) {
        QPalette palette = icon->palette();
        const QColor accent = ::tav::ui::effectiveAccentColor(theme);
        // Setting a palette schedules another repaint of the label, so it is done only when the
        // accent really differs.
        if (palette.color(QPalette::WindowText) != accent) {
            palette.setColor(QPalette::WindowText, accent);
            icon->setPalette(palette);
        }
    }
}

} // namespace tav::update::ui
