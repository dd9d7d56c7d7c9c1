#pragma once

#include "ui/buttons/tap_target.h"

#include <QColor>

namespace tav::update::ui {

// The buttons of the update and feedback views: primary ones filled with the accent (their
// label near-black on a light accent, else white), secondary ones outlined in the border colour,
// plain ones only a muted label; each with an optional leading Lucide glyph. Small ones sit in
// banners and card headers. A disabled button is drawn faded and takes no taps.
class UpdateButton : public ::tav::ui::TapTarget
{
    Q_OBJECT
public:
    enum class Style { primary, secondary, plain };
    enum class Size { small, regular };

    UpdateButton(const QString &label, Style style, std::function<void()> onTap,
        QWidget *parent = nullptr, Size size = Size::regular, char32_t icon = 0);

    void setLabel(const QString &label);
    const QString &label() const { return m_label; }
    Style style() const { return m_style; }

    QColor fillColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool acceptsTaps() const override { return isEnabled(); }
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    QString m_label;
    Style m_style;
    Size m_size;
    char32_t m_icon;
};

} // namespace tav::update::ui
