#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace tav::ui {

// The two coloured parts of a breadcrumb line: the muted path and the secondary title.
struct BreadcrumbText
{
    QString path; // "yourtavrino/" + key
    QString title; // "/" + title, empty without a title
};
BreadcrumbText breadcrumbText(const QString &key, const std::optional<QString> &title);

// The header line of a page: "yourtavrino/<key>[/<title>]" on one line cut with an ellipsis,
// with optional controls at the right half that scroll to show their right end.
class PageBreadcrumb : public QWidget
{
public:
    PageBreadcrumb(const QString &key, const std::optional<QString> &title,
        QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setTitle(const std::optional<QString> &title);
    // The key shown after "yourtavrino/" (a page whose part changes, like a zoom).
    void setKey(const QString &key);
    const BreadcrumbText &text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF textRect() const;

    QString m_key;
    BreadcrumbText m_text;
    QWidget *m_trailing = nullptr;
    QScrollArea *m_trailingArea = nullptr;
};

} // namespace tav::ui
