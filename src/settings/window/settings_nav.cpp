/*
 * Lays out a fixed-width column of entries and turns a click on one into a call of a function
 * given by the owner. The three section entries report their section through onSelect and do not
 * change the highlight themselves: the owner answers with setSelected. The sign-out entry stands
 * outside that exchange and runs its two actions in a row. The labels are small widgets that paint
 * their own text, looking up the theme at each paint.
 */
#include "settings/window/settings_nav.h"

#include "ui/navigation/nav_entry.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::settings {

using model::SettingsSection;

namespace {

// A group label, given as "Account" and shown upper-cased.
class GroupLabel : public QWidget
{
public:
    GroupLabel(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text.toUpper())
    {
        setFixedHeight(26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The text is 10 from the left and its box ends 4 above the bottom edge: in a label 26
        // high it rests at 22, nearer to the entries it heads than to what is above.
        QFont font = ui::bodyFont(10.5, 600);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter.setFont(font);
        painter.setPen(ui::appThemeOf(this).palette.textMuted);
        painter.drawText(
            QRectF(10, 0, width() - 10, height() - 4), Qt::AlignLeft | Qt::AlignBottom, m_text);
    }

private:
    QString m_text;
};

// "Settings" in bold.
class NavTitle : public QWidget
{
public:
    explicit NavTitle(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(ui::headingFont(15, 700));
        painter.setPen(ui::appThemeOf(this).palette.text);
        painter.drawText(QRectF(10, 0, width() - 10, height()), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Settings"));
    }
};

} // namespace

// Either of close and signOut may be empty and is then skipped. The entries get 212 of the 240
// width, as the margins take 14 on each side.
SettingsNav::SettingsNav(SettingsSection selected, std::function<void()> close,
    std::function<void()> signOut, std::function<void(SettingsSection)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(240);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 22, 14, 16);
    column->setSpacing(2);
    column->addWidget(new NavTitle(this));
    column->addSpacing(10);
    // The inner function takes its own copy of onSelect. A reference would dangle, since the
    // parameter is gone once the constructor returns while clicks come later.
    const auto entry = [this, &onSelect](const QString &label, char32_t icon, SettingsSection s) {
        return new ui::NavEntry(
            label, icon, std::nullopt, false, [onSelect, s] { onSelect(s); }, this);
    };
    column->addWidget(new GroupLabel(QStringLiteral("Account"), this));
    m_profile = entry(QStringLiteral("Profile"), ui::icons::user, SettingsSection::profile);
    column->addWidget(m_profile);
    column->addSpacing(8);
    column->addWidget(new GroupLabel(QStringLiteral("App"), this));
    m_appearance
        = entry(QStringLiteral("Appearance"), ui::icons::palette, SettingsSection::appearance);
    m_shortcuts
        = entry(QStringLiteral("Shortcuts"), ui::icons::keyboard, SettingsSection::shortcuts);
    column->addWidget(m_appearance);
    column->addWidget(m_shortcuts);
    // The stretch takes the spare height, which keeps the entry below it at the bottom.
    column->addStretch(1);
    m_signOut = new ui::NavEntry(
        QStringLiteral("Sign out"), ui::icons::logOut, std::nullopt, false,
        [close = std::move(close), signOut = std::move(signOut)] {
            // The dialog goes first; the sign-out is not waited for.
            if (close)
                close();
            if (signOut)
                signOut();
        },
        this);
    column->addWidget(m_signOut);
    // Comes last because setSelected uses all three section entries, which must exist by then.
    setSelected(selected);
}

void SettingsNav::setSelected(SettingsSection section)
{
    // Each entry is set on every call, so the old highlight goes as the new one comes. The section
    // space matches none of them and leaves all three plain.
    m_profile->setSelected(section == SettingsSection::profile);
    m_appearance->setSelected(section == SettingsSection::appearance);
    m_shortcuts->setSelected(section == SettingsSection::shortcuts);
}

ui::NavEntry *SettingsNav::entry(SettingsSection section) const
{
    switch (section) {
    case SettingsSection::profile:
        return m_profile;
    case SettingsSection::appearance:
        return m_appearance;
    case SettingsSection::shortcuts:
        return m_shortcuts;
    // No entry stands for this section, so callers must be ready for nullptr.
    case SettingsSection::space:
        break;
    }
    return nullptr;
}

void SettingsNav::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The dividing line at the right edge, x = 239, lies inside the column's right margin of 14,
    // clear of the entries.
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), ui::appThemeOf(this).palette.border);
}

} // namespace tav::settings
