/*
 * Finds web addresses in label text by pattern, trims punctuation that belongs to the sentence,
 * and returns the pieces in order, so that joining their texts gives the label back. isWebAddress
 * separately checks the scheme of an address.
 */
#include "brainstorm/link_segments.h"

#include <QRegularExpression>
#include <QUrl>

namespace tav::brainstorm {

// Until the shared link text of the control kit is in this library, the same splitting rules
// live here.
QList<LabelSegment> labelLinkSegments(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("(?:https?://|www\\.)[^\\s<>]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QString trailing = QStringLiteral(".,;:!?\u00BB\"'");
    QList<LabelSegment> out;
    qsizetype p = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype s = m.capturedStart();
        QString u = m.captured();
        while (!u.isEmpty() && trailing.contains(u.back()))
            u.chop(1);
        while (
            u.endsWith(QLatin1Char(')')) && u.count(QLatin1Char('(')) < u.count(QLatin1Char(')')))
            u.chop(1);
        if (u.isEmpty())
            continue;
        if (p < s)
            out.append({text.mid(p, s - p), std::nullopt});
        const QString address
            = u.toLower().startsWith(QLatin1String("www.")) ? QStringLiteral("https://") + u : u;
        out.append({u, address});
        // Continues after the trimmed address, not the whole match, so the chopped characters open
        // the next plain piece.
        p = s + u.size();
    }
    if (p < text.size())
        out.append({text.mid(p), std::nullopt});
    // Only empty text gets here without a piece; callers still receive one segment.
    if (out.isEmpty())
        out.append({text, std::nullopt});
    return out;
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace tav::brainstorm
