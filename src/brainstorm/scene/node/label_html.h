#pragma once

#include <QColor>
#include <QString>

namespace tav::brainstorm {

// The rich text of a node's label or description: every segment escaped, line breaks kept, and
// only http and https addresses made links (in the link colour).
QString labelHtml(const QString &text, const QColor &textColor, const QColor &linkColor);

} // namespace tav::brainstorm
