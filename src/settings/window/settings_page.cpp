/*
 * Builds the common layout that the settings pages fill: a header, a line for save failures and a
 * scrolling column of blocks. Header actions and blocks are inserted at tracked positions, so the
 * close button stays last in the header and the stretch stays last in the column. A saveFailed
 * signal from the notifier shows the notice and starts a timer that hides it again. The close
 * button measures its own text, and its size and painting must use the same numbers.
 */
#include "settings/window/settings_page.h"

#include "settings/logic/settings_notifier.h"
#include "settings/window/settings_blocks.h"
#include "ui/notices/notice_line.h"
#include "ui/text/text_block.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tav::settings {

SettingsCloseButton::SettingsCloseButton(std::function<void()> onTap, QWidget *parent)
    : TapTarget(std::move(onTap), parent)
{
    setToolTip(QStringLiteral("Close"));
    setCursor(Qt::PointingHandCursor);
    // The class is named because a virtual call in a constructor would not reach an override in a
    // derived class anyway.
    setFixedSize(SettingsCloseButton::sizeHint());
}

QSize SettingsCloseButton::sizeHint() const
{
    const double esc = QFontMetricsF(ui::bodyFont(11)).horizontalAdvance(QStringLiteral("esc"));
    // Padding 10, the text, a gap of 6, the cross 14, padding 10. A text 17.3 wide gives 57.3,
    // rounded up to 58 so that nothing is cut off. paintEvent repeats these offsets: change both
    // together.
    return QSize(static_cast<int>(std::ceil(10 + esc + 6 + 14 + 10)), 30);
}

void SettingsCloseButton::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.setBrush(isHovered() ? theme.palette.hover : QColor(Qt::transparent));
    // Moved in by half a pixel, so that the 1 px line falls on whole pixels and stays inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QFont font = ui::bodyFont(11);
    const double esc = QFontMetricsF(font).horizontalAdvance(QStringLiteral("esc"));
    painter.setFont(font);
    painter.setPen(theme.palette.textMuted);
    painter.drawText(
        QRectF(10, 0, esc + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("esc"));
    ui::drawGlyph(painter, QRectF(10 + esc + 6, 0, 14, height()), ui::icons::x, 14,
        theme.palette.textSecondary);
}

SettingsPage::SettingsPage(const QString &title, const QString &description,
    SettingsNotifier *settings, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_header(new QHBoxLayout)
    , m_blocks(new QVBoxLayout)
    , m_scroll(new QScrollArea(this))
    , m_notice(new ui::NoticeLine(
          QString(), [](const ui::AppTheme &) { return kDangerRed; }, ui::icons::alert, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 20, 0);
    column->setSpacing(0);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *titleText = new ui::TextBlock(
        title, ui::headingFont(20, 700), 1.25, [](const ui::AppTheme &t) { return t.palette.text; },
        Qt::AlignLeft, this);
    titleText->setMaxLines(2);
    titles->addWidget(titleText);
    titles->addWidget(new ui::TextBlock(
        description, ui::bodyFont(12.5), 1.4,
        [](const ui::AppTheme &t) { return t.palette.textSecondary; }, Qt::AlignLeft, this));
    m_header->setContentsMargins(0, 0, 8, 0);
    m_header->setSpacing(12);
    m_header->addLayout(titles, 1);
    // Place 0 of the header holds the titles. Actions go in from place 1 on: with two of them the
    // order is titles, first, second, close button.
    m_actionsAt = 1;
    if (close) {
        m_close = new SettingsCloseButton(std::move(close), this);
        m_header->addWidget(m_close, 0, Qt::AlignTop);
    }
    column->addLayout(m_header);

    column->addSpacing(12);
    // A hidden widget takes no room in the layout, so the gap between header and blocks is 12 + 10
    // = 22 until a save fails.
    m_notice->hide();
    column->addWidget(m_notice);
    column->addSpacing(10);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    content->setLayout(m_blocks);
    // The right margin of 8 and the page's own 20 make 28, equal to the left margin. The header
    // has the same 8, so both end at one line.
    m_blocks->setContentsMargins(0, 4, 8, 28);
    m_blocks->setSpacing(24);
    // Takes the height the blocks leave over, so a short page keeps them at the top. addBlock
    // counts on this being the last item.
    m_blocks->addStretch(1);
    // The scroll area takes ownership of the content, which needs its layout before this call to
    // be shown properly.
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The blocks stand on the card colour of the frame.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                           "{ background: transparent; }"));
    column->addWidget(m_scroll, 1);

    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kSaveNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
    // Without a notifier the page works but reports no failed saves. Qt drops the connection when
    // the page is destroyed.
    if (settings)
        connect(settings, &SettingsNotifier::saveFailed, this, &SettingsPage::showSaveFailure);
}

void SettingsPage::addHeaderAction(QWidget *action)
{
    action->setParent(this);
    m_header->insertWidget(m_actionsAt++, action, 0, Qt::AlignTop);
}

void SettingsPage::addBlock(QWidget *block)
{
    // Before the closing stretch.
    m_blocks->insertWidget(m_blocks->count() - 1, block);
}

void SettingsPage::showSaveFailure(const QString &reason)
{
    m_notice->setText(saveFailureText(reason));
    m_notice->show();
    // Starting a running timer begins its interval anew: a second failure after 3 s keeps the
    // notice until 7 s after the first.
    m_noticeTimer.start();
}

} // namespace tav::settings
