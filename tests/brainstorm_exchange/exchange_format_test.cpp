/*
 * Pins down the exchange format of brainstorms from both sides: the names and exact bytes an
 * export writes, and what an import accepts, skips or refuses. The plain tests feed hand-made
 * text, nodes and zip entries to single functions. The fixture tests fill real stores with a small
 * folder tree, export it to an archive in memory, and either inspect that archive or import it
 * again and compare both trees as text. A single fixed export time is shared by all of them, which
 * makes timestamps in the output predictable.
 */
#include "base/errors.h"
#include "brainstorm/exchange/brainstorm_file.h"
#include "brainstorm/exchange/export_archive.h"
#include "brainstorm/exchange/import_plan.h"
#include "brainstorm/exchange/zip_archive.h"
#include "brainstorm/images/image_ref.h"
#include "exchange_fixture.h"
#include "raw_zip.h"

#include <gmock/gmock.h>
#include <zip.h>

namespace tav::brainstorm::exchange::testing {
namespace {

using model::Brainstorm;
using model::BrainstormNode;
using model::Folder;

// The odd second is useful: zip entry times have a two-second grain, so the header test sees real
// rounding, from 05 down to 04.
const DateTime kAt = DateTime::local(2026, 12, 16, 9, 30, 5);

TEST(ExchangeNames, SanitizeFileName)
{
    const struct
    {
        QString in, out;
    } rows[] {
        {QStringLiteral("Plan: Q3/Q4"), QStringLiteral("Plan_ Q3_Q4")},
        {QStringLiteral("a//b"), QStringLiteral("a_b")},
        {QStringLiteral("???"), QStringLiteral("_")},
        {QStringLiteral("  \t "), QStringLiteral("brainstorm")},
        {QString(), QStringLiteral("brainstorm")},
        {QStringLiteral("  .notes "), QStringLiteral(".notes")},
        {QStringLiteral("a\\b*c\"d<e>f|g"), QStringLiteral("a_b_c_d_e_f_g")},
        {QStringLiteral("Überlegungen 2"), QStringLiteral("Überlegungen 2")},
        // A name of dots alone would be a step out of its folder in the archive.
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral(" . "), QStringLiteral("_")},
        {QStringLiteral("..."), QStringLiteral("_")},
        {QStringLiteral("..a"), QStringLiteral("..a")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(sanitizeFileName(row.in), row.out) << row.in.toStdString();
}

TEST(ExchangeNames, UniqueEntryNamesIgnoreCaseWithinOneDirectory)
{
    // One object holds the names taken in one directory, so each directory needs its own. It
    // compares the full name including the extension: "x" plus ".json" meets the "x.json" taken
    // before, while "Ideas" without an extension is still free after "Ideas.json". The number goes
    // before the extension, and the caller's own spelling is kept.
    EntryNames names;
    EXPECT_EQ(names.unique(QStringLiteral("x.json"), {}), QStringLiteral("x.json"));
    EXPECT_EQ(
        names.unique(QStringLiteral("x"), QStringLiteral(".json")), QStringLiteral("x (2).json"));
    EXPECT_EQ(names.unique(QStringLiteral("Ideas"), QStringLiteral(".json")),
        QStringLiteral("Ideas.json"));
    EXPECT_EQ(names.unique(QStringLiteral("ideas"), QStringLiteral(".json")),
        QStringLiteral("ideas (2).json"));
    EXPECT_EQ(names.unique(QStringLiteral("IDEAS"), QStringLiteral(".json")),
        QStringLiteral("IDEAS (3).json"));
    EXPECT_EQ(names.unique(QStringLiteral("Ideas"), {}), QStringLiteral("Ideas"));
    EntryNames other;
    EXPECT_EQ(other.unique(QStringLiteral("Ideas"), QStringLiteral(".json")),
        QStringLiteral("Ideas.json"));
}

// Only the extension .tavrino counts, in upper or lower case. Any other ending is treated as part
// of the name and kept, so "a.zip" becomes "a.zip.tavrino".
TEST(ExchangeNames, EnsureFileExtension)
{
    EXPECT_EQ(ensureFileExtension(QStringLiteral("/t/Plan")), QStringLiteral("/t/Plan.tavrino"));
    EXPECT_EQ(
        ensureFileExtension(QStringLiteral("/t/Plan.TAVRINO")), QStringLiteral("/t/Plan.TAVRINO"));
    EXPECT_EQ(ensureFileExtension(QStringLiteral("/t/a.zip")), QStringLiteral("/t/a.zip.tavrino"));
}

TEST(ExchangeFormat, ManifestIsCompactWithKeysInOrder)
{
    // The name is the original one with JSON escapes, not the cleaned file name: the colon stays
    // and the quotes get backslashes. The time has milliseconds and no zone.
    EXPECT_EQ(buildManifestJson(QStringLiteral("folder"), QStringLiteral("Plan: \"Q3\""), kAt),
        R"({"format":"tavrino","version":2,"type":"folder","name":"Plan: \"Q3\"",)"
        R"("exportedAt":"2026-12-16T09:30:05.000"})");
}

TEST(ExchangeFormat, BrainstormFileBytes)
{
    Brainstorm b;
    b.id = QStringLiteral("b1");
    b.name = QStringLiteral("Idées");
    b.colorIndex = 3;
    // Fields not set below appear in the expected text with the node's defaults, such as opacity
    // 0.15 and fill colour -1, so changing a default breaks this test.
    BrainstormNode n;
    n.id = QStringLiteral("n1");
    n.label = QStringLiteral("a\tb");
    n.mindmapId = QStringLiteral("b1");
    n.shape = QStringLiteral("pen");
    n.size = QStringLiteral("linie");
    n.x = 140;
    // JSON has no way to write NaN or infinity, so y here and the height below come out as 0.0.
    n.y = std::numeric_limits<double>::quiet_NaN();
    n.width = 2.5;
    n.height = std::numeric_limits<double>::infinity();
    n.imagePath = QStringLiteral("bild:ab.png");
    // There is no node n2 in this export; connections are written as they stand, without a check
    // of their target.
    n.connections = {QStringLiteral("n2:right:left:3")};
    n.penPoints = QStringLiteral("0,0;1,1");
    // The comparison is byte for byte: key order, two-space indent and the ".0" of whole doubles
    // all count. The accented name stays plain UTF-8, the tab becomes a backslash and a t, and the
    // four picture bytes become base64 with padding.
    const std::string text = buildBrainstormJson(
        b, {n}, {{QStringLiteral("bild:ab.png"), QByteArray("\x89PNG")}}, kAt);
    EXPECT_EQ(text, R"({
  "format": "tavrino.brainstorm",
  "version": 1,
  "exportedAt": "2026-12-16T09:30:05.000",
  "brainstorm": {
    "name": "Idées",
    "description": null,
    "colorIndex": 3
  },
  "nodes": [
    {
      "id": "n1",
      "label": "a\tb",
      "colorIndex": 0,
      "size": "linie",
      "parentId": null,
      "x": 140.0,
      "y": 0.0,
      "mindmapId": "b1",
      "shape": "pen",
      "imagePath": "bild:ab.png",
      "width": 2.5,
      "height": 0.0,
      "connectedTo": [],
      "description": null,
      "cornerRadius": 12.0,
      "strokeColorIndex": -1,
      "strokeWidth": 0.0,
      "fontSize": 12.0,
      "connections": [
        "n2:right:left:3"
      ],
      "rotation": 0.0,
      "opacity": 0.15,
      "fillColorIndex": -1,
      "penPoints": "0,0;1,1"
    }
  ],
  "images": {
    "bild:ab.png": "iVBORw=="
  }
})");
}

TEST(ExchangeFormat, ParseBrainstormFileRules)
{
    // Lenient where a value is absent, strict where it has the wrong kind. A missing or null
    // section counts as empty, a blank name becomes "Import", and a higher version is accepted. A
    // name with text in it keeps its blanks, as " B " shows. Fractional colours are cut towards
    // zero, so -2.7 gives -2, not -3. An array where an object belongs is refused, and the error
    // names the place.
    const struct
    {
        const char *text;
        const char *name; // nullptr: refused
        qint64 colorIndex;
        // A part of the expected message; rows that are accepted leave it empty and it is not read
        // for them.
        const char *error;
    } rows[] {
        {R"({"format":"tavrino.brainstorm","version":99,"brainstorm":{"name":"A"}})", "A", 0, ""},
        {R"({"format":"tavrino.brainstorm"})", "Import", 0, ""},
        {R"({"format":"tavrino.brainstorm","brainstorm":null,"nodes":null,"images":null})",
            "Import", 0, ""},
        {R"({"format":"tavrino.brainstorm","brainstorm":{"name":"  ","colorIndex":2.7}})", "Import",
            2, ""},
        {R"({"format":"tavrino.brainstorm","brainstorm":{"name":" B ","colorIndex":-2.7}})", " B ",
            -2, ""},
        {R"({"format":"tavrino","version":2})", nullptr, 0, "not a Tavrino brainstorm file"},
        {R"([1,2])", nullptr, 0, "not a Tavrino brainstorm file"},
        {R"({"format":"tavrino.brainstorm","brainstorm":[]})", nullptr, 0, "brainstorm is array"},
        {R"({"format":"tavrino.brainstorm","nodes":{}})", nullptr, 0, "nodes is object"},
        {R"({"format":"tavrino.brainstorm","nodes":[1]})", nullptr, 0, "node 0 is number"},
        {R"({"format":"tavrino.brainstorm","brainstorm":{"colorIndex":"2"}})", nullptr, 0,
            "colorIndex is string"},
        {R"({"format":"tavrino.brainstorm","images":{"a.png":1}})", nullptr, 0,
            "image a.png is number"},
        {R"({"format":"tavrino.brainstorm")", nullptr, 0, "the JSON text ends too early"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        if (row.name) {
            const BrainstormFile file = parseBrainstormFile(row.text);
            EXPECT_EQ(file.name, QString::fromUtf8(row.name));
            EXPECT_EQ(file.colorIndex, row.colorIndex);
        } else {
            try {
                parseBrainstormFile(row.text);
                // Reached only if nothing was thrown; without it a wrongly accepted text would
                // pass the test unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const std::exception &e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr(row.error));
            }
        }
    }
}

// A node value of the wrong kind is quoted in the error text, but never more than 80 characters
// of it.
TEST(ExchangeFormat, ErrorTextsQuoteLittleOfAValue)
{
    // The id is a list where text is expected, and its second element is 5000 characters long. An
    // error that quoted the value in full would far exceed the limit checked below.
    const std::string longLabel(5000, 'x');
    const std::string text
        = R"({"format":"tavrino.brainstorm","nodes":[{"id":["big",")" + longLabel + R"("]}]})";
    try {
        parseBrainstormFile(text);
        ADD_FAILURE() << "accepted";
    } catch (const TypeError &e) {
        // The bound of 200 leaves room for the words around the quoted 80 characters. An exception
        // of another type is not caught here and fails the test.
        EXPECT_LT(std::string(e.what()).size(), 200u) << e.what();
    }
}

// Which entries of a zip file a reader takes, and into which folders.
TEST(ExchangeFormat, ArchiveEntriesBecomeFoldersAndBrainstorms)
{
    // Each entry stands for one rule. The __MACOSX tree and .DS_Store leave no trace, and
    // notes.txt is passed over without an error. A hidden folder drops out of the path, so
    // .cache/a.json lands in Projects. A backslash does not separate folders, so b.json lands at
    // the top. Only the manifest at the root is special: the one in Deep is read as a brainstorm
    // and refused.
    const QByteArray zip = rawZip({
        fileEntry("manifest.json", R"({"format":"tavrino"})"),
        fileEntry("__MACOSX/Projects/._a.json", "junk"),
        fileEntry("Projects/.DS_Store", "junk"),
        fileEntry("Projects/.cache/a.json", plainBrainstorm("A")),
        fileEntry("Projects\\b.json", plainBrainstorm("B")),
        fileEntry("Projects/notes.txt", "text"),
        fileEntry("Empty/", {}),
        fileEntry("Deep/manifest.json", R"({"format":"tavrino"})"),
    });
    ImportPlan plan;
    QStringList errors;
    readImportArchive(zip, plan, &errors);
    ASSERT_EQ(plan.items.size(), 2);
    EXPECT_EQ(plan.items[0].file.name, QStringLiteral("A"));
    EXPECT_EQ(plan.items[0].folderPath, QStringList {QStringLiteral("Projects")});
    EXPECT_EQ(plan.items[1].file.name, QStringLiteral("B"));
    EXPECT_TRUE(plan.items[1].folderPath.isEmpty());
    // Folders come in order of first appearance. Empty exists through its own entry, and Deep is
    // kept although its only file was refused.
    EXPECT_EQ(plan.folderPaths,
        (QList<QStringList> {
            {QStringLiteral("Projects")}, {QStringLiteral("Empty")}, {QStringLiteral("Deep")}}));
    EXPECT_EQ(errors, QStringList {QStringLiteral("manifest.json: not a Tavrino brainstorm file")});
}

// What an export writes, an import must take back: an export past one of the import's limits
// fails with the limit instead of writing a file that no one can open.
TEST(ExchangeFormat, AnExportPastWhatAnImportTakesFails)
{
    // The exported folder and 32 more, each inside the one before: 33 folder levels.
    QList<Folder> chain;
    // Builds a straight chain: each folder takes the id of the last one appended as its parent, so
    // the parent must be read before the append.
    for (int i = 0; i <= 32; ++i) {
        Folder f;
        f.id = QStringLiteral("f%1").arg(i);
        f.name = QStringLiteral("level %1").arg(i);
        if (i > 0)
            f.parentFolderId = chain.last().id;
        chain.append(f);
    }
    // The exported folder counts as a level itself, so 33 folders in the chain are one too many.
    EXPECT_THAT([&] { buildFolderArchive(chain, {}, chain.first(), {}, {}, kAt); },
        ::testing::ThrowsMessage<ArchiveError>(::testing::HasSubstr("folders deeper than 32")));
    // 32 levels still travel.
    chain.removeLast();
    EXPECT_NO_THROW(buildFolderArchive(chain, {}, chain.first(), {}, {}, kAt));

    // More pictures in one brainstorm than its file may name.
    Brainstorm b;
    b.id = QStringLiteral("b");
    b.name = QStringLiteral("Gallery");
    QList<BrainstormNode> nodes;
    // The number is padded to 64 digits, which gives every node a picture reference of its own.
    for (int i = 0; i < 1'001; ++i) {
        BrainstormNode n;
        n.id = QStringLiteral("n%1").arg(i);
        n.mindmapId = b.id;
        n.imagePath = QStringLiteral("bild:%1.png").arg(i, 64, 10, QLatin1Char('0'));
        nodes.append(n);
    }
    // Returns the same bytes for each reference, so what reaches the limit is the number of
    // references, not of different pictures.
    const ImageReader reader = [](const QString &) { return QByteArray("picture"); };
    // The limit per brainstorm is 1000 pictures and is reported as a FormatError, unlike the
    // folder depth above, which is an ArchiveError. Cutting the list to exactly 1000 nodes makes
    // the same export pass.
    EXPECT_THROW(buildBrainstormArchive(b, nodes, reader, kAt), FormatError);
    nodes.resize(1'000);
    EXPECT_NO_THROW(buildBrainstormArchive(b, nodes, reader, kAt));
}

// Holds the tree under test and the two helpers that work on it: exportTop turns it into an
// archive, and tree turns any folder of the stores into comparable text. Changing what SetUp
// creates also changes the counts and entry names that the tests expect.
class RoundTrip : public ExchangeFixture
{
protected:
    // A folder "Plan: Q3" with a subfolder holding a brainstorm, an empty subfolder, two
    // brainstorms whose names differ in case only, a pen node, connections and a picture.
    void SetUp() override
    {
        // Must run first: it opens the stores and creates the image store used below.
        ExchangeFixture::SetUp();
        auto &f = stores().folders();
        m_top = *f.createFolder(QStringLiteral("Plan: Q3"));
        m_sub = *f.createFolder(QStringLiteral("Sub"), 0, QStringLiteral("brainstorm"), m_top.id);
        f.createFolder(QStringLiteral("Empty"), 0, QStringLiteral("brainstorm"), m_top.id);
        auto &b = stores().brainstorms();
        const Brainstorm ideas = *b.createBrainstorm(QStringLiteral("Ideas"), {}, m_top.id, 4);
        // Same name as the brainstorm above except for case, which forces the export to number one
        // of the two entries.
        b.createBrainstorm(QStringLiteral("ideas"), QStringLiteral("lower"), m_top.id);
        // The leading underscore checks that an ordinary name like this is not dropped along with
        // the __MACOSX entries.
        const Brainstorm inner = *b.createBrainstorm(QStringLiteral("_x"), {}, m_sub.id);
        m_picture = QByteArray("\x89PNG\r\n\x1a\n-picture-", 18);
        m_ref = m_images->storeImageBytes(m_picture, QStringLiteral("png"));

        model::NewNode root;
        root.mindmapId = ideas.id;
        root.label = QStringLiteral("root");
        // The root has to be stored before the child is filled in, since its new id goes into the
        // child's parent, connection and connectedTo.
        const BrainstormNode r = *stores().nodes().createMindMapNode(root);
        model::NewNode child = root;
        child.label = QStringLiteral("child");
        child.parentId = r.id;
        child.imagePath = m_ref;
        child.connections = {r.id + QStringLiteral(":right:left:3")};
        child.connectedTo = {r.id};
        stores().nodes().createMindMapNode(child);
        model::NewNode pen;
        pen.mindmapId = inner.id;
        pen.shape = QStringLiteral("pen");
        pen.size = QStringLiteral("kurve");
        pen.penPoints = QStringLiteral("0,0;0.5,1;1,0");
        stores().nodes().createMindMapNode(pen);
    }

    ExportResult exportTop()
    {
        // Passes every folder, brainstorm and node of the profile; the builder itself picks those
        // below m_top.
        return buildFolderArchive(
            stores().folders().value(), stores().brainstorms().value(), m_top,
            stores().nodes().value(),
            [this](const QString &path) { return m_images->readImage(path, {}); }, kAt);
    }

    // The tree below a folder as text: folders with "/", brainstorms with their nodes.
    QStringList tree(const std::optional<QString> &folderId, const QString &indent = {})
    {
        QStringList out;
        for (const Folder &f : stores().folders().value()) {
            // With an empty folderId this matches the folders that have no parent, so the same
            // function can list the whole profile.
            if (f.parentFolderId == folderId) {
                out << indent + f.name + QStringLiteral("/");
                out << tree(f.id, indent + QStringLiteral("  "));
            }
        }
        for (const Brainstorm &b : stores().brainstorms().value()) {
            if (b.folderId != folderId)
                continue;
            out << indent + b.name
                    + QStringLiteral(" c%1 %2")
                          .arg(b.colorIndex)
                          .arg(b.description.value_or(QStringLiteral("-")));
            // Ids change on import, so parents and connection targets are printed by label. That
            // makes the original and its copy comparable, as long as the labels tell the nodes
            // apart.
            QHash<QString, QString> labels;
            for (const BrainstormNode &n : stores().nodes().value())
                labels.insert(n.id, n.label);
            for (const BrainstormNode &n : stores().nodes().value()) {
                if (n.mindmapId != b.id)
                    continue;
                QStringList connections;
                // The first field is the target's id and the rest is kept: the child's connection
                // to the root prints as "root:right:left:3".
                for (const QString &c : n.connections)
                    connections << labels.value(c.section(u':', 0, 0)) + u':' + c.section(u':', 1);
                // The picture reference is printed unchanged, so equal trees also mean that the
                // import gave the picture the same reference as before.
                out << indent
                        + QStringLiteral("  * %1 parent=%2 links=%3 %4 %5 %6 %7")
                              .arg(n.label, labels.value(n.parentId.value_or(QString())),
                                  connections.join(u','), n.imagePath.value_or(QString()), n.shape,
                                  n.size, n.penPoints.value_or(QString()));
            }
        }
        return out;
    }

    Folder m_top;
    Folder m_sub;
    QByteArray m_picture;
    QString m_ref;
};

TEST_F(RoundTrip, AFolderComesBackAsTheSameTree)
{
    // Taken before the import, and it lists only what lies below m_top, not the folder's own name.
    const QStringList before = tree(m_top.id);
    const ExportResult exported = exportTop();
    EXPECT_EQ(exported.imagesLeftOut, 0);

    const QString path = writeFile(QStringLiteral("Plan.tavrino"), exported.zip);
    QStringList errors;
    const ImportResult result = apply(readImportFiles({path}, &errors));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // The three brainstorms are Ideas, ideas and _x; the three folders are the exported one, Sub
    // and Empty.
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(result.foldersCreated, 3);
    EXPECT_EQ(importMessage(result, errors),
        QStringLiteral("3 brainstorms imported \u00B7 3 folders created"));

    std::optional<QString> copy;
    // The original is still in the stores, but its name has a colon, so only the imported folder
    // can match.
    for (const Folder &f : stores().folders().value()) {
        if (f.name == QStringLiteral("Plan_ Q3") && !f.parentFolderId)
            copy = f.id;
    }
    // An empty id would make tree list the whole profile, so the test has to stop here if the copy
    // was not found.
    ASSERT_TRUE(copy);
    QStringList expected = before;
    // Folder names travel in their entry-name form; "ideas" was written as "ideas (2).json"
    // but keeps its name from its file.
    expected.replaceInStrings(QStringLiteral("Plan: Q3"), QStringLiteral("Plan_ Q3"));
    EXPECT_EQ(tree(copy), expected);

    // Importing again makes a second independent copy with new ids.
    const int nodesBefore = int(stores().nodes().value().size());
    apply(readImportFiles({path}));
    // Three more nodes, the root, the child and the pen, show that nothing was merged with or
    // written over the earlier copy.
    EXPECT_EQ(int(stores().nodes().value().size()), nodesBefore + 3);
}

TEST_F(RoundTrip, ZipEntriesInOrderWithTheirHeaders)
{
    const QByteArray zipBytes = exportTop().zip;
    zip_error_t error;
    // The 0 leaves the buffer with zipBytes, so libzip reads from it without freeing it and
    // zipBytes must outlive the open archive.
    zip_source_t *source
        = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    // ZIP_CHECKCONS adds stricter consistency checks on opening, so headers that disagree with
    // each other fail here.
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(zip, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        names << QString::fromUtf8(st.name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &system, &attributes);
        // The upper 16 bits hold the Unix mode; 0644 is expected for folder entries as well as
        // files.
        EXPECT_EQ(attributes >> 16, 0644u) << st.name;
        // DOS times count in steps of two seconds.
        const auto at = std::time_t(kAt.microsecondsSinceEpoch() / 1'000'000);
        // The export second is odd, so at % 2 is 1 and the expected time is one second earlier.
        EXPECT_EQ(st.mtime, at - at % 2) << st.name;
        // Folder entries end in a slash and carry no data, so no compression method is required of
        // them.
        if (!QString::fromUtf8(st.name).endsWith(u'/')) {
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        }
    }
    zip_close(zip);
    // The manifest leads and a folder stands before its contents. Subfolders are finished before
    // the brainstorms of the folder itself. The plain entry name goes to whichever of the two
    // equal names is written first, here the lower-case one, and the other gets the number.
    EXPECT_EQ(names,
        (QStringList {QStringLiteral("manifest.json"), QStringLiteral("Plan_ Q3/"),
            QStringLiteral("Plan_ Q3/Empty/"), QStringLiteral("Plan_ Q3/Sub/"),
            QStringLiteral("Plan_ Q3/Sub/_x.json"), QStringLiteral("Plan_ Q3/ideas.json"),
            QStringLiteral("Plan_ Q3/Ideas (2).json")}));
    // Local headers: no data descriptor, so sizes and CRC stand in the header.
    EXPECT_EQ(zipBytes.left(4), QByteArray("PK\x03\x04", 4));
    // Byte 6 is the low byte of the first entry's flags, and bit 0x08 would announce a data
    // descriptor after the data.
    EXPECT_EQ(zipBytes.at(6) & 0x08, 0);
}

// Pictures that cannot travel are left out and counted: one whose store file is missing, and a
// plain path this profile never picked.
TEST_F(RoundTrip, PicturesThatCannotTravelAreCounted)
{
    // This file exists and could be read, so it is left out because of its path and not because it
    // is missing.
    const QString unpicked = writeFile(QStringLiteral("elsewhere.png"), "png");
    for (const QString &path :
        {QStringLiteral("bild:") + QString(64, u'e') + QStringLiteral(".png"), unpicked}) {
        model::NewNode n;
        // Any brainstorm will do, since all three in the stores lie below the exported folder.
        n.mindmapId = stores().brainstorms().value().first().id;
        n.imagePath = path;
        stores().nodes().createMindMapNode(n);
        // A second node with the same picture: four nodes are added but two pictures are counted,
        // so the count goes by path, not by node.
        stores().nodes().createMindMapNode(n);
    }
    const ExportResult exported = exportTop();
    EXPECT_EQ(exported.imagesLeftOut, 2);
    // The fixture's own picture still travels and is not in the count. With a count of zero the
    // message drops the part about images altogether.
    EXPECT_EQ(exportMessage(QStringLiteral("/t/Plan.tavrino"), exported.imagesLeftOut),
        QStringLiteral("Exported: /t/Plan.tavrino \u00B7 2 images left out"));
    EXPECT_EQ(
        exportMessage(QStringLiteral("/t/P.tavrino"), 0), QStringLiteral("Exported: /t/P.tavrino"));
}

} // namespace
} // namespace tav::brainstorm::exchange::testing
