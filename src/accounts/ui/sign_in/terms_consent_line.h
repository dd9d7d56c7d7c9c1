#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace tav::ui {
class SmallCheckbox;
class TextBlock;
} // namespace tav::ui

namespace tav::accounts::ui {

// The consent of the sign-up form: a check box and "I agree to the Terms of Service and the
// Privacy Policy." whose two names open the vendor's pages in the browser. The box and the
// plain text call on-change with the opposite value; so does Space while the line holds the
// keyboard (Tab reaches it; Enter is left to the form).
class TermsConsentLine : public QWidget
{
    Q_OBJECT
public:
    TermsConsentLine(bool accepted, std::function<void(bool)> onChange, QWidget *parent = nullptr);

    void setAccepted(bool accepted);
    bool isAccepted() const { return m_accepted; }
    tav::ui::TextBlock *textBlock() const { return m_text; }
    tav::ui::SmallCheckbox *box() const { return m_box; }

    static QString termsUrl();
    static QString privacyUrl();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void toggle();

    bool m_accepted;
    std::function<void(bool)> m_onChange;
    tav::ui::SmallCheckbox *m_box;
    tav::ui::TextBlock *m_text;
};

} // namespace tav::accounts::ui
