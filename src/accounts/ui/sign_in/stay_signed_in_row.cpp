/*
 * A tappable row whose value is decided outside: a tap reports the opposite of m_value through the
 * callback, and row and box change only when setValue is called. The box mirrors both that value
 * and the keyboard focus, which the row itself holds.
 */
#include "accounts/ui/sign_in/stay_signed_in_row.h"

#include "ui/inputs/small_checkbox.h"
#include "ui/text/text_block.h"
#include "ui/theme/typography.h"

#include <QHBoxLayout>

namespace tav::accounts::ui {

StaySignedInRow::StaySignedInRow(bool value, std::function<void(bool)> onChange, QWidget *parent)
    : TapTarget({}, parent)
    , m_value(value)
    , m_onChange(std::move(onChange))
    , m_box(new tav::ui::SmallCheckbox(value, this))
{
    setOnTap([this] {
        if (m_onChange)
            m_onChange(!m_value);
    });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_box, 0, Qt::AlignVCenter);
    auto *label = new tav::ui::TextBlock(QStringLiteral("Stay signed in"), tav::ui::bodyFont(12),
        1.2, [](const tav::ui::AppTheme &theme) { return theme.palette.textSecondary; });
    // Mouse events pass through the label to the row, so a tap on the words counts as a tap on the
    // row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void StaySignedInRow::setValue(bool value)
{
    m_value = value;
    m_box->setTicked(value);
}

void StaySignedInRow::focusInEvent(QFocusEvent *event)
{
    TapTarget::focusInEvent(event);
    m_box->setFocusShown(true);
}

void StaySignedInRow::focusOutEvent(QFocusEvent *event)
{
    TapTarget::focusOutEvent(event);
    m_box->setFocusShown(false);
}

} // namespace tav::accounts::ui
