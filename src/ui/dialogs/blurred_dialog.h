#pragma once

#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace tav::ui {

class BlurredDialog;

// Builds the dialog's content; the content closes the dialog through the BlurredDialog.
using DialogBuilder = std::function<QWidget *(BlurredDialog &dialog)>;
// Receives the value the dialog was closed with, none when it was dismissed.
using DialogResult = std::function<void(std::optional<QVariant>)>;

// What lies between the window and the dialog: black at the given opacity over the window blurred
// with the given sigma (none when 0).
struct DialogBarrier
{
    double opacity = 0.62;
    double blurSigma = 7;
};

// A modal dialog over the whole window: everything behind it blurred (Gaussian, sigma 7) under
// a black barrier at 0.62 opacity, the content on top (centred). A tap on the barrier or Escape
// dismisses the dialog when it is dismissible. Input cannot reach the window behind it: the
// focus stays inside the topmost open dialog, and Tab goes round its controls.
class BlurredDialog : public QWidget
{
    Q_OBJECT
public:
    // Closes the dialog with the value: the result callback runs once, then the dialog goes.
    void close(std::optional<QVariant> value = std::nullopt);

    QWidget *content() const { return m_content; }
    bool isDismissible() const { return m_dismissible; }
    bool isClosed() const { return m_closed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend BlurredDialog *showBlurredDialog(
        QWidget *, const DialogBuilder &, DialogResult, bool, DialogBarrier);
    BlurredDialog(QWidget *window, bool dismissible, DialogResult onClosed, DialogBarrier barrier);
    void setContent(QWidget *content);
    void placeContent();
    void keepFocusInside(QWidget *now);
    // Whether no open dialog lies over this one in its window.
    bool isTopmost() const;
    // The controls inside that Tab stops at, in focus order.
    QList<QWidget *> tabStops() const;

    QImage m_backdrop;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_previousFocus;
    bool m_dismissible;
    bool m_closed = false;
    DialogResult m_onClosed;
    DialogBarrier m_barrier;
};

// Opens the dialog over the window of the context view. The returned dialog lives until it is
// closed.
BlurredDialog *showBlurredDialog(QWidget *context, const DialogBuilder &builder,
    DialogResult onClosed = {}, bool dismissible = true, DialogBarrier barrier = {});

} // namespace tav::ui
