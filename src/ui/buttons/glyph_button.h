#pragma once

#include "ui/buttons/tap_target.h"

namespace tav::ui {

// A bare icon-font glyph that can be tapped (the show-password switch of the sign-in form).
class GlyphButton : public TapTarget
{
    Q_OBJECT
public:
    GlyphButton(
        char32_t glyph, double size, std::function<void()> onTap, QWidget *parent = nullptr);

    void setGlyph(char32_t glyph);
    char32_t glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_glyph;
    double m_size;
};

} // namespace tav::ui
