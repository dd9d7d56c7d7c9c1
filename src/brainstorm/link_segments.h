#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tav::brainstorm {

// A piece of label text, with the address it links to when it is a web address.
struct LabelSegment
{
    QString text;
    std::optional<QString> address;
};

// The label split into plain text and web addresses (the application's link text rules).
QList<LabelSegment> labelLinkSegments(const QString &text);
// Only http and https addresses are ever opened or shown as links.
bool isWebAddress(const QString &address);

} // namespace tav::brainstorm
