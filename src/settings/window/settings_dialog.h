#pragma once

#include "model/records/enums.h"

#include <QWidget>

#include <functional>

namespace tav::ui {
class BlurredDialog;
}

namespace tav::settings {

class SettingsScreen;
struct SettingsServices;

// The frame of the settings screen: corners 16, a 1 px border, the card colour.
class SettingsFrame : public QWidget
{
    Q_OBJECT
public:
    SettingsFrame(model::SettingsSection section, SettingsServices &services,
        std::function<void()> close, QWidget *parent = nullptr);
    SettingsScreen *screen() const { return m_screen; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsScreen *m_screen;
};

// The settings as a dialog: the frame at the smaller of 90 % of the window and 1000 × 680, with
// a shadow under light palettes only. It takes the keyboard when it opens; Escape without
// modifiers closes it (a recording shortcut row takes its Escape first).
class SettingsDialog : public QWidget
{
    Q_OBJECT
public:
    // Room around the frame for its shadow.
    static constexpr int kShadowMargin = 40;

    SettingsDialog(model::SettingsSection section, SettingsServices &services,
        std::function<void()> close, QWidget *parent = nullptr);

    SettingsFrame *frame() const { return m_frame; }
    SettingsScreen *screen() const { return m_frame->screen(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void()> m_close;
    SettingsFrame *m_frame;
};

// Opens the settings over the window of the context: a modal dialog over a black barrier at
// 55 % opacity that a click closes.
ui::BlurredDialog *openSettingsDialog(QWidget *context, SettingsServices &services,
    model::SettingsSection section = model::SettingsSection::appearance);

// The page of the route "/settings": the frame at Appearance without a close action, inset from
// the window 80 on the left and 24 on the other sides, on the page colour.
class SettingsRoutePage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsRoutePage(SettingsServices &services, QWidget *parent = nullptr);

    SettingsScreen *screen() const { return m_frame->screen(); }
    // Shown again: starts at Appearance.
    void restart();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsFrame *m_frame;
};

} // namespace tav::settings
