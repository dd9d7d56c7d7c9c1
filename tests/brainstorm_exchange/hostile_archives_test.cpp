/*
 * Checks that damaged or malicious import files are turned away with a fixed error text and leave
 * nothing in the stores. A table pairs a payload builder with a part of the message it must
 * provoke; the first test writes a payload to disk, reads it together with a good file through
 * readImportFiles, then applies the resulting plan. Payloads are mostly zips built field by field,
 * so their headers can say things an ordinary zip writer would not. Two further tests cover a zip
 * with one bad entry and a named pipe.
 */
#include "brainstorm/exchange/export_archive.h"
#include "brainstorm/exchange/import_plan.h"
#include "exchange_fixture.h"
#include "raw_zip.h"

#include <sys/stat.h>

namespace tav::brainstorm::exchange::testing {
namespace {

// A table row. The payload is a function, so its bytes, several MiB for some rows, exist only
// while that row runs. The file name matters twice: its ending is part of the case, and the error
// must start with it.
struct Hostile
{
    const char *label;
    QString fileName;
    std::function<QByteArray()> bytes;
    const char *reason; // a part of the error text
};

// The brackets balance, so depth 3 gives "[[[]]]": valid JSON in which nothing but the nesting can
// be refused.
QByteArray deepJson(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// The argument goes between the quotes unescaped, so it must hold no quote or backslash; otherwise
// the JSON itself would break before the picture is judged.
QByteArray brainstormWithImage(const QByteArray &base64)
{
    return R"({"format":"tavrino.brainstorm","nodes":[],"images":{"bild:x.png":")" + base64
        + R"("}})";
}

// A zip reader starts from the end record in the last bytes of the file. Keeping the first half
// loses that record, so the rest no longer counts as a zip at all.
QByteArray truncatedExport()
{
    model::Brainstorm b;
    b.id = QStringLiteral("b");
    b.name = QStringLiteral("Cut");
    const QByteArray whole = buildBrainstormArchive(b, {}, {}, DateTime::local(2026, 1, 1)).zip;
    return whole.left(whole.size() / 2);
}

// The entry is taken by value, so the caller's entry keeps its attributes.
RawEntry withAttributes(RawEntry e, uint32_t attributes)
{
    e.attributes = attributes;
    return e;
}

// Declares 100 bytes but inflates to 8 MiB. Deflate shrinks at most about 1032:1, so more than
// 8,000 bytes are stored and the declared ratio is below 1:1; only the real output shows the
// packing.
RawEntry lyingSize()
{
    RawEntry e;
    e.name = "a.json";
    e.stored = zeroBomb(8);
    e.size = 100;
    return e;
}

const QList<Hostile> &hostileFiles()
{
    static const QList<Hostile> rows {
        {"bomb", QStringLiteral("bomb.tavrino"),
            [] {
                // Here the declared size is true: 2048 MiB is 0x80000000 bytes. The stored stream
                // is only a few MiB at most, so the ratio is far past 200:1.
                RawEntry e;
                e.name = "a.json";
                e.stored = zeroBomb(2048);
                e.size = 0x80000000u;
                return rawZip({e});
            },
            "packed more than 200:1"},
        {"lying size", QStringLiteral("lying.zip"), [] { return rawZip({lyingSize()}); },
            "packed more than 200:1"},
        {"parent segments", QStringLiteral("up.tavrino"),
            [] { return rawZip({fileEntry("../../a.json", plainBrainstorm("X"))}); }, "\"..\""},
        {"absolute", QStringLiteral("abs.tavrino"),
            [] { return rawZip({fileEntry("/a.json", plainBrainstorm("X"))}); }, "absolute"},
        {"drive letter", QStringLiteral("drive.tavrino"),
            [] { return rawZip({fileEntry("C:\\a.json", plainBrainstorm("X"))}); }, "absolute"},
        {"symlink", QStringLiteral("link.tavrino"),
            [] {
                // The upper 16 bits of the attributes hold the Unix mode, which marks the entry as
                // a symbolic link. A zip keeps a link's target as the entry's data, hence the path
                // in place of JSON.
                return rawZip(
                    {withAttributes(fileEntry("a.json", "/etc/passwd"), (S_IFLNK | 0777u) << 16)});
            },
            "a link"},
        {"duplicate names", QStringLiteral("dup.tavrino"),
            [] {
                // Both entries are good by themselves and differ in content, so only the repeated
                // name can be the reason.
                return rawZip({fileEntry("a.json", plainBrainstorm("X")),
                    fileEntry("a.json", plainBrainstorm("Y"))});
            },
            "duplicate"},
        {"truncated export", QStringLiteral("cut.tavrino"), truncatedExport, "not a zip file"},
        {"too many entries", QStringLiteral("many.zip"),
            [] {
                QList<RawEntry> entries;
                // One entry past the limit. The names d0/ to d10000/ differ, so the duplicate
                // check cannot answer first.
                for (int i = 0; i < 10'001; ++i)
                    entries.append(fileEntry("d" + QByteArray::number(i) + "/", {}));
                return rawZip(entries);
            },
            "more than 10000 entries"},
        {"33 folders deep", QStringLiteral("deep.zip"),
            [] {
                QByteArray name;
                // Gives 33 folders above a.json, one more than the 32 allowed.
                for (int i = 0; i < 33; ++i)
                    name += "f/";
                return rawZip({fileEntry(name + "a.json", plainBrainstorm("X"))});
            },
            "deeper than 32"},
        {"JSON 100,000 deep", QStringLiteral("deep.json"), [] { return deepJson(100'000); },
            "more than 64 levels"},
        {"bad base64", QStringLiteral("b64.json"), [] { return brainstormWithImage("not*base64"); },
            "is not base64"},
        {"11 MiB image", QStringLiteral("big.json"),
            [] { return brainstormWithImage(QByteArray(11 << 20, 'A').toBase64()); },
            "Image too large (at most 10 MB)"},
        // Refused as soon as the picture's text is read: what follows it is never looked at.
        {"11 MiB image, then broken text", QStringLiteral("big-broken.json"),
            [] {
                // Cuts the closing quote and two braces, then puts the quote and one brace back
                // before an unquoted key. A reader that went on past the picture would report a
                // syntax error instead of the size.
                return brainstormWithImage(QByteArray(11 << 20, 'A').toBase64()).chopped(3)
                    + "\"}, nodes: [";
            },
            "Image too large (at most 10 MB)"},
        {"non-UTF-8", QStringLiteral("latin.json"),
            [] {
                // In UTF-8 the byte E9 opens a three-byte character, but a quote follows it. It
                // stands in a literal of its own because raw strings do not process escapes.
                return QByteArray(R"({"format":"tavrino.brainstorm","brainstorm":{"name":"Caf)"
                                  "\xE9"
                                  R"("}})");
            },
            "not UTF-8"},
        {"manifest format", QStringLiteral("manifest.json"),
            [] { return QByteArray(R"({"format":"tavrino","version":2})"); },
            "not a Tavrino brainstorm file"},
        {"not a zip", QStringLiteral("text.tavrino"), [] { return QByteArray("hello"); },
            "not a zip file"},
        // The message names the chosen file, not the entry of a single brainstorm's export,
        // and puts the parser's complaint in words.
        {"number past a double in an export", QStringLiteral("num.tavrino"),
            [] {
                // The syntax is valid, but a double ends near 1.8e308, so 1e400 cannot be held.
                return rawZip({fileEntry("brainstorm.json",
                    R"({"format":"tavrino.brainstorm","nodes":[{"x":1e400}]})")});
            },
            "the JSON text has a number too large to read"},
        {"broken JSON text", QStringLiteral("cut.json"),
            [] { return QByteArray(R"({"format":"tavrino.brainstorm",)"); },
            "the JSON text ends too early"},
        {"empty file", QStringLiteral("empty.json"), [] { return QByteArray(); },
            "the file holds no JSON text"},
    };
    return rows;
}

class HostileArchives : public ExchangeFixture
{
};

// Each hostile file beside a good one: the good one imports, the hostile one gets its message
// and leaves no record and no picture behind.
TEST_F(HostileArchives, EachIsRefusedWithItsMessageAndLeavesNothing)
{
    for (const Hostile &row : hostileFiles()) {
        SCOPED_TRACE(row.label);
        // The rows share one set of stores and each adds a good brainstorm, so the counts are
        // taken anew for every row.
        const int brainstormsBefore = int(stores().brainstorms().value().size());
        const int foldersBefore = int(stores().folders().value().size());
        const int nodesBefore = int(stores().nodes().value().size());

        const QString good = writeFile(QStringLiteral("good.json"), plainBrainstorm("Good"));
        const QString bad = writeFile(row.fileName, row.bytes());
        QStringList errors;
        // The bad file comes first, so the good one is imported only if reading goes on after an
        // error.
        const ImportPlan plan = readImportFiles({bad, good}, &errors);
        // Must stop here on failure: first() may not be called on an empty list.
        ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors.first().startsWith(row.fileName + QStringLiteral(": ")))
            << errors.first().toStdString();
        EXPECT_TRUE(errors.first().contains(QString::fromUtf8(row.reason)))
            << errors.first().toStdString();
        // Keeps the message short enough to show, so no long stretch of a payload can be quoted in
        // it.
        EXPECT_LT(errors.first().size(), 300);

        const ImportResult result = apply(plan);
        EXPECT_EQ(result.imported, 1);
        EXPECT_EQ(result.firstName, QStringLiteral("Good"));
        EXPECT_EQ(int(stores().brainstorms().value().size()), brainstormsBefore + 1);
        // The good file brings neither folders nor nodes, so growth in either count would come
        // from the hostile one.
        EXPECT_EQ(int(stores().folders().value().size()), foldersBefore);
        EXPECT_EQ(int(stores().nodes().value().size()), nodesBefore);
        EXPECT_TRUE(storedImages().isEmpty());
        QFile::remove(bad);
    }
}

// A bad entry inside a zip file costs that entry only.
TEST_F(HostileArchives, ABadEntryLeavesTheOtherEntriesOfItsFile)
{
    // The bad entry is valid JSON whose format is a number instead of the expected text. Both
    // entries share folder A, so the folder must survive the loss of one of them.
    const QString path = writeFile(QStringLiteral("mixed.zip"),
        rawZip({fileEntry("A/bad.json", "{\"format\":1}"),
            fileEntry("A/good.json", plainBrainstorm("Fine"))}));
    QStringList errors;
    const ImportPlan plan = readImportFiles({path}, &errors);
    EXPECT_EQ(errors,
        QStringList {QStringLiteral("mixed.zip (A/bad.json): not a Tavrino brainstorm file")});
    ASSERT_EQ(plan.items.size(), 1);
    // The folder path is the entry's path without its last part: "A/good.json" gives just "A".
    EXPECT_EQ(plan.items.first().folderPath, QStringList {QStringLiteral("A")});
    EXPECT_EQ(plan.items.first().file.name, QStringLiteral("Fine"));
}

// A pipe named like an export is refused without blocking the import.
TEST_F(HostileArchives, AFifoIsNotOpenedForReading)
{
    const QString path = m_tmp.path() + QStringLiteral("/pipe.tavrino");
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // reader that opened it would hang the test, so the file type has to be checked first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QStringList errors;
    const ImportPlan plan = readImportFiles({path}, &errors);
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_EQ(errors, QStringList {QStringLiteral("pipe.tavrino: not a regular file")});
}

} // namespace
} // namespace tav::brainstorm::exchange::testing
