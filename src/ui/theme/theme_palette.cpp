/*
 * Supplies complete palettes from two sources: a fixed table of presets, and three colours from
 * which the remaining ones are mixed. presetPalette searches the table, which is converted once on
 * first use. parseCustomPalette turns stored text into three colours and hands them to
 * buildCustomPalette, while customPaletteText writes the same format back.
 */
#include "ui/theme/theme_palette.h"

#include "ui/theme/colors.h"

#include <QStringList>

namespace tav::ui {
namespace {

struct PresetRow
{
    const char *id;
    const char *label;
    bool isDark;
    // Addressed by position: fromRow assigns index 0 to page and so on up to 16 for emphasis. The
    // order of the rows' values and of those assignments must change together.
    quint32 colors[17];
};

ThemePalette fromRow(const PresetRow &row)
{
    const quint32 *c = row.colors;
    ThemePalette p;
    p.id = QString::fromLatin1(row.id);
    p.label = QString::fromLatin1(row.label);
    p.isDark = row.isDark;
    p.page = argb(c[0]);
    p.panel = argb(c[1]);
    p.card = argb(c[2]);
    p.bar = argb(c[3]);
    p.raised = argb(c[4]);
    p.inputFill = argb(c[5]);
    p.hover = argb(c[6]);
    p.highlight = argb(c[7]);
    p.faint = argb(c[8]);
    p.faintFill = argb(c[9]);
    p.text = argb(c[10]);
    p.textSecondary = argb(c[11]);
    p.textMuted = argb(c[12]);
    p.border = argb(c[13]);
    p.borderStrong = argb(c[14]);
    p.dot = argb(c[15]);
    p.emphasis = argb(c[16]);
    p.isCustom = false;
    return p;
}

// page, panel, card, bar, raised, inputFill, hover, highlight, faint, faintFill, text,
// textSecondary, textMuted, border, borderStrong, dot, emphasis
constexpr PresetRow kPresets[] = {
    {"dunkel", "Dark", true,
        {0xFF0A0A0A, 0xFF141414, 0xFF1F1F1F, 0xFF242424, 0xFF2E2E2E, 0xFF0D0D0D, 0xFF333333,
            0x14FFFFFF, 0xFF525252, 0xFF2E2E2E, 0xFFF2F2F2, 0xFFB3B3B3, 0xFF808080, 0xFF2B2B2B,
            0xFF3B3B3B, 0xFF212121, 0xFFF2F2F2}},
    {"mitternacht", "Midnight", true,
        {0xFF0A0D14, 0xFF111621, 0xFF1A2130, 0xFF1F2738, 0xFF293247, 0xFF070A10, 0xFF2E3850,
            0x14FFFFFF, 0xFF4A5670, 0xFF293247, 0xFFEDF1F8, 0xFFABB5C9, 0xFF76819A, 0xFF27303F,
            0xFF384459, 0xFF1C2433, 0xFFEDF1F8}},
    {"nord", "Nord", true,
        {0xFF242933, 0xFF2E3440, 0xFF3B4252, 0xFF434C5E, 0xFF4C566A, 0xFF1E222B, 0xFF505A6E,
            0x14FFFFFF, 0xFF6C7A96, 0xFF4C566A, 0xFFECEFF4, 0xFFD8DEE9, 0xFF9AA5B8, 0xFF4A5468,
            0xFF5A657C, 0xFF333B4A, 0xFFECEFF4}},
    {"hell", "Light", false,
        {0xFFBABABA, 0xFFC9C9C9, 0xFFDBDBDB, 0xFFE3E3E3, 0xFFD6D6D6, 0xFFC2C2C2, 0xFFD1D1D1,
            0xFFFFFFFF, 0xFF737373, 0xFFA8A8A8, 0xFF171717, 0xFF404040, 0xFF616161, 0xFFADADAD,
            0xFF999999, 0xFFA3A3A3, 0xFF404040}},
    {"papier", "Paper", false,
        {0xFFC9C0AE, 0xFFD5CCBA, 0xFFE6DECD, 0xFFEFE8D9, 0xFFE1D9C7, 0xFFBFB6A3, 0xFFDCD3C0,
            0xFFFFFDF7, 0xFF7A7265, 0xFFADA595, 0xFF231F18, 0xFF4A4337, 0xFF6B6354, 0xFFB3AA97,
            0xFFA09781, 0xFFADA493, 0xFF4A4337}},
};

} // namespace

const QList<ThemePalette> &themePresets()
{
    // Initialised once, on the first call; later calls return the same list, so references to it
    // stay valid until the program's static data is destroyed.
    static const QList<ThemePalette> presets = [] {
        QList<ThemePalette> list;
        for (const PresetRow &row : kPresets)
            list << fromRow(row);
        return list;
    }();
    return presets;
}

ThemePalette presetPalette(const std::optional<QString> &id, bool darkMode)
{
    const QList<ThemePalette> &presets = themePresets();
    if (id) {
        for (const ThemePalette &preset : presets)
            if (preset.id == *id)
                return preset;
    }
    // These positions are tied to the row order in kPresets: 0 is Dark and 3 is Light. Inserting a
    // row before Light requires changing the index. An unknown id also ends here.
    return darkMode ? presets.at(0) : presets.at(3);
}

std::optional<ThemePalette> parseCustomPalette(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(u',');
    if (parts.size() != 3)
        return std::nullopt;
    quint32 colors[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Opaque colours exceed the signed 32-bit range (black is 4278190080), hence the 64-bit
        // parse.
        const qlonglong value = parts[i].trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Keeping the low 32 bits also accepts the signed spelling of a colour: -16777216 becomes
        // 0xFF000000.
        colors[i] = static_cast<quint32>(static_cast<qulonglong>(value) & 0xFFFFFFFFu);
    }
    return buildCustomPalette(argb(colors[0]), argb(colors[1]), argb(colors[2]));
}

ThemePalette buildCustomPalette(const QColor &page, const QColor &card, const QColor &text)
{
    // Text brighter than the page means a dark palette; equal luminance counts as light.
    const bool dark = relativeLuminance(text) > relativeLuminance(page);
    ThemePalette p;
    p.id = QString::fromLatin1(kCustomPaletteId);
    p.label = QStringLiteral("Custom");
    p.isDark = dark;
    p.page = page;
    p.panel = mix(page, card, 0.46);
    p.card = card;
    // A factor above 1 goes past the card, away from the page. With page channel 0x0A and card
    // channel 0x1F, 10 + 21 × 1.24 rounds to 36, or 0x24.
    p.bar = mix(page, card, 1.24);
    // On a dark palette raised fills go beyond even the bar (0x2E for the same channels); on a
    // light one they stay between page and card.
    p.raised = mix(page, card, dark ? 1.71 : 0.85);
    p.inputFill = mix(page, card, 0.18);
    p.hover = mix(page, card, dark ? 1.95 : 0.7);
    // A faint translucent white on dark palettes, but on light ones a mix 85 % of the way from the
    // card to white.
    p.highlight = dark ? argb(0x14FFFFFF) : mix(card, argb(0xFFFFFFFF), 0.85);
    p.faint = mix(page, text, 0.35);
    p.faintFill = mix(page, text, 0.14);
    p.text = text;
    // The arguments are swapped from here: the mix starts at the text, so 0.26 keeps it mostly
    // text-coloured.
    p.textSecondary = mix(text, page, 0.26);
    p.textMuted = mix(text, page, 0.47);
    p.border = mix(card, text, dark ? 0.06 : 0.235);
    p.borderStrong = mix(card, text, dark ? 0.135 : 0.335);
    p.dot = mix(page, text, 0.12);
    p.emphasis = text;
    p.isCustom = true;
    return p;
}

QString customPaletteText(const QColor &page, const QColor &card, const QColor &text)
{
    return QStringLiteral("%1,%2,%3")
        .arg(argbValue(page))
        .arg(argbValue(card))
        .arg(argbValue(text));
}

} // namespace tav::ui
