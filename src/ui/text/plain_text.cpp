/*
 * Shows text literally, by fixing a label's format to plain or by escaping a tooltip into rich
 * text.
 */
#include "ui/text/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace tav::ui {

void setPlainText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setPlainText(label, text);
    return label;
}

QString plainTooltip(const QString &text)
{
    // Converting an empty text would still give paragraph tags, so it would no longer be empty.
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace tav::ui
