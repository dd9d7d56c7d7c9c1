#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace tav::ui {

// The text field of the sign-in forms: a leading icon, the one-line field and an optional
// trailing control on a card-coloured box whose outline turns to the accent while focused.
class AuthTextField : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString hint;
        char32_t icon = 0;
        bool obscure = false;
        bool autofocus = false;
        // Plain text when none; e-mail fields pass Qt::ImhEmailCharactersOnly.
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        std::function<void(const QString &)> onSubmitted;
        QWidget *trailing = nullptr; // taken over by the field
    };

    explicit AuthTextField(const Options &options, QWidget *parent = nullptr);

    // The field's text state; the screen reads and sets the text through it.
    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setObscure(bool obscure);
    bool hasFieldFocus() const { return m_edit->hasFocus(); }

    QColor outlineColor() const;
    double outlineWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLineEdit *m_edit;
    char32_t m_icon;
    bool m_autofocus;
    bool m_focusedOnce = false;
};

} // namespace tav::ui
