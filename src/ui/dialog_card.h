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

} // namespace tav::ui
