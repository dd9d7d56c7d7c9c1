#pragma once

#include <QWidget>

class QLineEdit;

namespace tav::ui {

// A one-line search field 34 high: a 14 px search glyph before the text, the hint while empty,
// an optional control at its end; the input fill with a border that turns to the accent while
// the field has the keyboard.
class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(const QString &hint, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // A control at the end of the field, taken over by it (none removes the present one).
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }

    QSize sizeHint() const override { return {240, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChildren();

    QLineEdit *m_edit;
    QWidget *m_trailing = nullptr;
};

} // namespace tav::ui
