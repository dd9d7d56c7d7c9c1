#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tav::ui {

// The look of a dialog: the bar colour, corner radius 12, a 1 px border, the title in
// JetBrains Mono 600 16 and the content below it (IBM Plex Mono 13 in secondary text); on light
// palettes the dialog elevation's shadows, drawn into the surface's outer margin.
class DialogSurface : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShadowMargin = 32;

    explicit DialogSurface(const QString &title, QWidget *parent = nullptr);

    // Where the dialog's own widgets go (24 px padding, under the title).
    QVBoxLayout *body() const { return m_body; }
    QLabel *titleLabel() const { return m_title; }
    // A paragraph in the content style.
    QLabel *addText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLabel *m_title;
    QVBoxLayout *m_body;
};

} // namespace tav::ui
