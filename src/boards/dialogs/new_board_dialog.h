#pragma once

// The new-board dialog: a board name and one of six column templates; "create board" makes a
// board of the current space with the template's columns. It opens empty with "kanban" chosen.

#include "ui/buttons/tap_target.h"
#include "ui/dialogs/dialog_card.h"

#include <QString>

class QLabel;
class QLineEdit;

namespace tav::model {
class Stores;
}
namespace tav::ui {
class BlurredDialog;
}

namespace tav::boards {

class TemplateChips;

class NewBoardDialog : public ui::DialogCard
{
    Q_OBJECT
public:
    NewBoardDialog(model::Stores &stores, std::function<void()> close,
        const QString &initialName = QString(), QWidget *parent = nullptr);

    // Opens the dialog over the context's window, the name field holding the initial name.
    static ui::BlurredDialog *open(
        QWidget *context, model::Stores &stores, const QString &initialName = QString());

    QLineEdit *nameField() const { return m_name; }
    const QString &chosenTemplate() const { return m_template; }
    void chooseTemplate(const QString &name);
    QString previewText() const;
    TemplateChips *chips() const { return m_chips; }
    // The create action of the button and of Enter in the name field.
    void createBoardFromDialog();

protected:
    // Enter anywhere in the dialog but on a button creates the board.
    void keyPressEvent(QKeyEvent *event) override;

private:
    model::Stores &m_stores;
    std::function<void()> m_close;
    QLineEdit *m_name;
    TemplateChips *m_chips;
    QLabel *m_preview;
    QString m_template;
};

// The dialog's button: primary (accent fill) or plain (outlined, accent while hovered or reached
// with Tab).
class DialogButton : public ui::TapTarget
{
    Q_OBJECT
public:
    DialogButton(
        const QString &label, bool primary, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    const QString &label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_primary;
};

// The template chips, wrapping with 8 px between chips and lines. Tab reaches them; the arrow
// keys then choose the template before or after the chosen one, whose border is drawn thicker.
class TemplateChips : public QWidget
{
    Q_OBJECT
public:
    TemplateChips(std::function<void(const QString &)> onChoose, QWidget *parent = nullptr);
    void setChosen(const QString &name);
    QRectF chipRect(const QString &name) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QList<QRectF> layOut(double width) const;
    std::function<void(const QString &)> m_onChoose;
    QString m_chosen;
};

} // namespace tav::boards
