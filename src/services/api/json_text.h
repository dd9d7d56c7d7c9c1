#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace tav::api {

// Compact JSON text written straight into bytes: the same text that dumpJson gives for a document
// of the same values, without building the document first (for the long lists, where the
// document's objects and their keys cost more than the text). Keys and values follow one another
// as written; commas go in by themselves.
class JsonText
{
public:
    explicit JsonText(qsizetype reserve = 0);

    JsonText &beginObject();
    JsonText &endObject();
    JsonText &beginArray();
    JsonText &endArray();
    // A member's key (plain ASCII, no escapes needed); its value follows.
    JsonText &key(std::string_view name);

    JsonText &value(const QString &text);
    JsonText &value(std::string_view utf8);
    JsonText &value(const char *utf8) { return value(std::string_view(utf8)); }
    JsonText &value(const std::optional<QString> &text); // null when none
    JsonText &value(qint64 number);
    JsonText &value(int number) { return value(qint64(number)); }
    JsonText &value(double number);
    JsonText &value(bool flag);
    JsonText &null();

    std::string_view text() const { return m_text; }
    QByteArray take() const;

private:
    void separate();
    void appendString(std::string_view utf8);

    std::string m_text;
    bool m_comma = false; // a value came last: the next key or value needs a comma
};

} // namespace tav::api
