#pragma once

#include "settings/logic/key_recorder.h"

#include <QWidget>

class QKeyEvent;

namespace tav::ui {
class HoverIconButton;
}

namespace tav::settings {

struct SettingsServices;

// The recorder's view of a toolkit key event. Escape, Return and Enter have their roles; Control,
// Shift, Alt, Meta, Caps Lock, AltGr, Super, Hyper, Num Lock and the level-5 shift are modifiers.
// The character label is the key's character upper-cased when it is one visible character.
RecorderKey recorderKeyOf(const QKeyEvent &event);

// One action of the shortcut list: its label (with its scope's while searching), "Assigned
// twice" when it clashes, and its keys as caps (amber for a clash, accent when changed) with a
// reset button when changed. A click starts recording: the row takes the keyboard and every key
// then goes to its recorder, Tab included, until Escape, a stored binding or the loss of the
// keyboard ends it.
class ShortcutRow : public QWidget
{
    Q_OBJECT
public:
    ShortcutRow(const ui::ShortcutDef &def, SettingsServices &services, QWidget *parent = nullptr);

    struct State
    {
        ui::ShortcutBinding binding;
        bool overridden = false;
        bool duplicate = false;
        bool searching = false;
    };
    void setState(const State &state);
    const State &state() const { return m_state; }
    const ui::ShortcutDef &def() const { return m_def; }
    const KeyRecorder &recorder() const { return m_recorder; }
    ui::HoverIconButton *resetButton() const { return m_reset; }

    void startShortcutRecording();
    void stopShortcutRecording();
    // Answers whether the key was taken.
    bool handleRecorderKey(QKeyEvent *event);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeResetButton();

    ui::ShortcutDef m_def;
    SettingsServices &m_services;
    State m_state;
    KeyRecorder m_recorder;
    ui::HoverIconButton *m_reset;
    bool m_hovered = false;
};

} // namespace tav::settings
