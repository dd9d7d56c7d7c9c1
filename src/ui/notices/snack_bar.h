#pragma once

#include <QString>
#include <QWidget>

class QTimer;

namespace tav::ui {

// A short floating message over the bottom middle of a window: a box of the given width (taller
// when the text wraps) in the bar colour with a 1 px border, the text in size 12, gone after the
// given time. The pointer passes through it. A new message in the same window replaces the one
// shown.
class SnackBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 200;
    static constexpr int kDefaultMilliseconds = 1000;

    SnackBar(const QString &text, int width, QWidget *window);

    const QString &text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QString m_text;
    int m_width;
};

// Shows the message over the window of the context view.
SnackBar *showSnackBar(QWidget *context, const QString &text,
    int milliseconds = SnackBar::kDefaultMilliseconds, int width = SnackBar::kDefaultWidth);

// The message shown now in the window of the context view, if any.
SnackBar *currentSnackBar(const QWidget *context);

} // namespace tav::ui
