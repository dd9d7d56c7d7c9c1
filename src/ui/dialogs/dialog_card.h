#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tav::ui {

// The card of the account dialogs and notices: a fixed width (or less in a narrow window), the
// given padding, corner radius 16, the dialog colour with a hairline border. Its height follows
// the wrapped texts inside.
class DialogCard : public QWidget
{
    Q_OBJECT
public:
    DialogCard(int width, int padding, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_width;
    QVBoxLayout *m_column;
};

// Paints a dialog's card over the whole widget: the dialog colour, a hairline border and the
// theme's border effect, corner radius 16 (for a widget that is a card itself, such as a frameless
// dialog).
void paintDialogCard(QWidget &widget);

} // namespace tav::ui
