#pragma once

#include "settings/window/settings_page.h"

#include <QList>

#include <optional>

namespace tav::ui {
class AccentSwatch;
class ColorSwatchButton;
class CustomThemeEditor;
class ThemeOptionCard;
class WrapLayout;
} // namespace tav::ui

namespace tav::settings {

struct SettingsServices;

// The Appearance page: the theme cards (five presets, and the custom palette once one is
// stored), the accent swatches with a colour button for any other accent, and the custom theme
// editor. Every choice is stored at once; the marks follow the stored record.
class AppearancePage : public SettingsPage
{
    Q_OBJECT
public:
    AppearancePage(
        SettingsServices &services, std::function<void()> close, QWidget *parent = nullptr);

    QList<ui::ThemeOptionCard *> themeCards() const { return m_cards; }
    QList<ui::AccentSwatch *> accentSwatches() const { return m_swatches; }
    ui::ColorSwatchButton *accentButton() const { return m_accentButton; }
    ui::CustomThemeEditor *editor() const { return m_editor; }

private:
    void refresh();
    void rebuildCards();

    SettingsServices &m_services;
    QWidget *m_cardRow;
    ui::WrapLayout *m_cardLayout;
    QList<ui::ThemeOptionCard *> m_cards;
    std::optional<QString> m_cardsForPalette;
    bool m_cardsBuilt = false;
    QList<ui::AccentSwatch *> m_swatches;
    ui::ColorSwatchButton *m_accentButton;
    ui::CustomThemeEditor *m_editor;
};

} // namespace tav::settings
