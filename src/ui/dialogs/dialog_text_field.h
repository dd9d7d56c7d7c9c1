#pragma once

#include <QLineEdit>

#include <functional>

namespace tav::ui {

// The one-line text field of the dialogs: text 13, a placeholder at 12.5, corner radius 8, a
// 1-pixel border that becomes 1.5 pixels in the accent while focused; 40 high. Enter runs
// onEnter; with autofocus it takes the focus when first shown.
class DialogTextField : public QLineEdit
{
    Q_OBJECT
public:
    DialogTextField(const QString &placeholder, bool autofocus, std::function<void()> onEnter,
        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyFont();

    bool m_autofocus;
    bool m_focusedOnce = false;
};

} // namespace tav::ui
