#pragma once

// The pieces the settings pages are built from: blocks with a heading, cards, rows with a
// trailing control, dividers, buttons and value chips.

#include "model/records/enums.h"
#include "ui/buttons/tap_target.h"
#include "ui/theme/app_theme.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tav::settings {

// A block of a page: its heading (title in bold 12.5, an optional badge beside it, an optional
// description under it), and 12 below it the content.
class SettingsBlock : public QWidget
{
    Q_OBJECT
public:
    struct Heading
    {
        QString title;
        std::optional<QString> description = std::nullopt;
        std::optional<QString> badge = std::nullopt;
        std::optional<QColor> titleColor = std::nullopt;
    };
    SettingsBlock(const Heading &heading, QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    const Heading &heading() const { return m_heading; }

private:
    Heading m_heading;
    QWidget *m_content;
};

// A box with corners 12, the card colour and a 1 px border (the palette's border colour unless
// given), its content inside an optional margin.
class SettingsCard : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsCard(
        int margin = 0, std::optional<QColor> border = std::nullopt, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_border;
    QVBoxLayout *m_column;
};

// A row of a card: title (bold 12.5) and description (11.5, secondary, line height 1.5) on the
// left, the trailing control 16 to the right.
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    SettingsRow(const QString &title, const QString &description, QWidget *trailing,
        QWidget *parent = nullptr);
};

// A 1 px line between the rows of a card.
class SettingsDivider : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An icon (14) and a bold 12 label, 34 high: outlined in the text colour, or red for danger.
class SettingsButton : public ui::TapTarget
{
    Q_OBJECT
public:
    SettingsButton(char32_t icon, const QString &label, model::SettingsButtonStyle style,
        std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    QColor foreground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    QString m_label;
    model::SettingsButtonStyle m_style;
};

// The look of a value chip: a short text (600, 11) in a box of the chip colour with corners 5,
// at least 22 × 22.
struct ValueChipLook
{
    QColor text;
    QColor border;
};
// The chip's width for the text.
double valueChipWidth(const QString &text);
void paintValueChip(QPainter &painter, const QRectF &box, const QString &text,
    const ValueChipLook &look, const ui::AppTheme &theme);

class SettingsValueChip : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsValueChip(const QString &text, std::optional<QColor> color = std::nullopt,
        std::optional<QColor> border = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<QColor> m_color;
    std::optional<QColor> m_border;
};

// The red of danger and failures.
inline const QColor kDangerRed = QColor::fromRgba(0xFFEF4444);
// The amber of warnings.
inline const QColor kWarningAmber = QColor::fromRgba(0xFFF59E0B);

} // namespace tav::settings
