/*
 * Lets the person choose a theme card, an accent or a custom theme, and writes each choice
 * straight to the settings notifier. The click handlers set no marks themselves. The notifier's
 * changed signal runs refresh, which marks the cards, swatches and accent button from the stored
 * record, so a change made elsewhere shows here too.
 */
#include "settings/pages/appearance_page.h"

#include "settings/logic/settings_notifier.h"
#include "settings/logic/settings_rules.h"
#include "settings/window/settings_blocks.h"
#include "settings/window/settings_services.h"
#include "ui/color/accent_swatch.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_swatch_button.h"
#include "ui/layout/wrap_layout.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme_editor/custom_theme_editor.h"
#include "ui/theme_editor/theme_option_card.h"

#include <QFrame>

namespace tav::settings {

AppearancePage::AppearancePage(
    SettingsServices &services, std::function<void()> close, QWidget *parent)
    : SettingsPage(QStringLiteral("Appearance"),
        QStringLiteral("How Tavrino looks on this computer."), services.settings, std::move(close),
        parent)
    , m_services(services)
    , m_cardRow(new QWidget)
    , m_cardLayout(new ui::WrapLayout(12, 12, m_cardRow))
{
    setObjectName(QStringLiteral("appearancePage"));
    addBlock(new SettingsBlock({QStringLiteral("Theme")}, m_cardRow, this));

    auto *accentRow = new QWidget;
    auto *accentLayout = new ui::WrapLayout(10, 10, accentRow);
    // The swatches start unselected and the refresh at the end of the constructor marks the right
    // one. Each handler holds its own copy of the value.
    for (const qint64 value : settings::accentSwatches()) {
        auto *swatch = new ui::AccentSwatch(
            value, false, [this, value] { m_services.settings->setAccentColor(value); }, accentRow);
        m_swatches << swatch;
        accentLayout->addWidget(swatch);
    }
    m_accentButton = new ui::ColorSwatchButton(
        m_services.settings->value().accentColor,
        [this](qint64 value) {
            // The picked value becomes a colour through paletteColor and then a number again, so
            // what is stored is the value of the resulting colour.
            m_services.settings->setAccentColor(ui::colorValueOf(ui::paletteColor(value)));
        },
        std::nullopt, 28, accentRow);
    m_accentButton->setFixedSize(28, 28);
    accentLayout->addWidget(m_accentButton);
    addBlock(new SettingsBlock({QStringLiteral("Accent color"),
                                   QStringLiteral("Used for selection, active tabs and buttons.")},
        accentRow, this));

    m_editor = new ui::CustomThemeEditor(m_services.settings->value().customPalette,
        [this](const QColor &page, const QColor &card, const QColor &text) {
            m_services.settings->saveCustomTheme(page, card, text);
        });
    addBlock(new SettingsBlock(
        {QStringLiteral("Custom"), std::nullopt, QStringLiteral("BETA")}, m_editor, this));

    // This comes last because refresh uses the swatches and the accent button, and its first run
    // also builds the cards.
    connect(m_services.settings, &NotifierBase::changed, this, &AppearancePage::refresh);
    refresh();
}

void AppearancePage::rebuildCards()
{
    m_cardLayout->clear();
    // The list is emptied together with the layout, or refresh would go on marking cards of the
    // former build.
    m_cards.clear();
    const std::optional<ui::ThemePalette> custom
        = storedCustomPalette(m_services.settings->value());
    // The presets come first and the custom palette, when one is stored, last.
    QList<ui::ThemePalette> palettes = ui::themePresets();
    if (custom)
        palettes << *custom;
    for (const ui::ThemePalette &palette : palettes) {
        auto *card = new ui::ThemeOptionCard(
            palette, false, [this, palette] { m_services.settings->selectThemePreset(palette); },
            m_cardRow);
        m_cards << card;
        m_cardLayout->addWidget(card);
    }
    m_cardsForPalette = m_services.settings->value().customPalette;
    // The flag is needed beside the remembered palette: with no custom palette stored, that
    // palette equals its initial empty value, and the first refresh would build no cards.
    m_cardsBuilt = true;
}

void AppearancePage::refresh()
{
    const model::UserSettings &settings = m_services.settings->value();
    // The cards are made again only when the custom palette changed.
    if (!m_cardsBuilt || m_cardsForPalette != settings.customPalette)
        rebuildCards();
    // The custom card is judged by the settings alone, a preset card by comparing its own palette
    // with them.
    for (ui::ThemeOptionCard *card : m_cards)
        card->setSelected(card->palette().isCustom ? customCardSelected(settings)
                                                   : presetCardSelected(card->palette(), settings));
    for (ui::AccentSwatch *swatch : m_swatches)
        swatch->setSelected(swatch->value() == settings.accentColor);
    m_accentButton->setValue(settings.accentColor);
}

} // namespace tav::settings
