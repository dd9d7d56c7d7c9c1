#pragma once

// A comment's text, wrapped, with the mentions of space members in weight 700 in the accent
// colour. The text is laid out as plain text with formats on the mention runs: nothing in it is
// read as markup.

#include "model/records/space.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace tav::boards {

struct MentionRunSpan
{
    int start = 0;
    int length = 0;
};

class MentionText : public QWidget
{
    Q_OBJECT
public:
    explicit MentionText(QWidget *parent = nullptr);
    void setContent(const QString &text, const QList<model::SpaceMember> &members);
    const QString &text() const { return m_text; }
    // The mention runs as drawn (start and length in the text), in the theme's accent now.
    QList<QTextLayout::FormatRange> formats() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out at the width; returns the height.
    double layOut(QTextLayout &layout, double width) const;

    QString m_text;
    QList<model::SpaceMember> m_members;
    QList<MentionRunSpan> m_runs;
    // The heights of the widths asked for lately (layouts ask again and again for the same few).
    mutable QHash<int, int> m_heights;
};

} // namespace tav::boards
