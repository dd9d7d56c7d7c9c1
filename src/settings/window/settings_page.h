#pragma once

#include "ui/buttons/tap_target.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tav::ui {
class NoticeLine;
class TextBlock;
} // namespace tav::ui

namespace tav::settings {

class SettingsNotifier;

// "esc" and a cross in a small outlined box 30 high, tooltip "Close": closes the dialog.
class SettingsCloseButton : public ui::TapTarget
{
    Q_OBJECT
public:
    explicit SettingsCloseButton(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The frame of a settings page: the title (bold 20, at most two lines) over its description,
// header actions at the right of the title and, inside the dialog, the close button at the
// header's end; below, the page's blocks 24 apart in a vertical scroll view. A failed save of
// the settings shows under the header for four seconds.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSaveNoticeMs = 4000;

    // close: the dialog's close action; empty on the route page (no close button).
    SettingsPage(const QString &title, const QString &description, SettingsNotifier *settings,
        std::function<void()> close, QWidget *parent = nullptr);

    void addHeaderAction(QWidget *action);
    void addBlock(QWidget *block);
    QVBoxLayout *blocks() const { return m_blocks; }
    QScrollArea *scrollArea() const { return m_scroll; }
    SettingsCloseButton *closeButton() const { return m_close; }
    ui::NoticeLine *saveNotice() const { return m_notice; }

    void showSaveFailure(const QString &reason);

private:
    QHBoxLayout *m_header;
    int m_actionsAt;
    QVBoxLayout *m_blocks;
    QScrollArea *m_scroll;
    SettingsCloseButton *m_close = nullptr;
    ui::NoticeLine *m_notice;
    QTimer m_noticeTimer;
};

} // namespace tav::settings
