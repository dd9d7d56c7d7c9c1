// Export and import of a large brainstorm, and hostile files refused: one brainstorm of 10,000
// nodes, 50 of them showing 50 distinct pictures of 200 KiB of random bytes (incompressible) in
// the image store of a profile in a temporary folder.
//
//   exchange_bench --benchmark_filter='^export/'         (ours)   / '^peer_export/'   (the peer)
//   exchange_bench --benchmark_filter='^import/'         (ours)   / '^peer_import/'
//   exchange_bench --benchmark_filter='^refuse/'         (ours)   / '^peer_refuse/'
//
// export: the brainstorm's zip file built (nodes as JSON, pictures read from the store and
// embedded as base64, deflated) and written through a save file. The peer deflates the same
// bytes (the brainstorm file's text) with zlib the way ours does (the text at the default
// level, the pictures' base64 Huffman-coded only) and writes them.
// import: the file read, checked, planned and applied: pictures into the store, the brainstorm
// and its 10,000 nodes into the profile's boxes, until they are in the node list. Counter
// rss_growth_mib: resident memory after the import less before it (first iteration, fresh
// process). The peer inflates the same entry with zlib and parses its JSON once (nlohmann).
// refuse/<row>: a hostile file handed to the import's reader until it is refused. The peer
// inflates the bomb's entry with zlib up to the per-entry cap (what any reader must do to see
// it) or parses the deep JSON with nlohmann's SAX parser; rows with nothing to inflate have the
// file read as the peer.

#include "../tests/brainstorm_exchange/raw_zip.h"
#include "base/clock.h"
#include "base/json.h"
#include "brainstorm/exchange/exchange_limits.h"
#include "brainstorm/exchange/export_archive.h"
#include "brainstorm/exchange/import_plan.h"
#include "brainstorm/images/image_store.h"
#include "brainstorm/images/local_image_paths.h"
#include "brainstorm/library/library_exchange.h"
#include "model/records/brainstorm.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using namespace tav;
using namespace tav::brainstorm;
using namespace tav::brainstorm::exchange::testing;

constexpr int kNodes = 10'000;
constexpr int kPictures = 50;
constexpr int kPictureBytes = 200 * 1024;

double residentMib()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A profile with the brainstorm of 10,000 nodes and its pictures in the store.
struct Profile
{
    QTemporaryDir dir;
    store::Zell engine;
    FakeClock clock {DateTime::local(2026, 12, 17, 20, 0)};
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
    std::unique_ptr<ImageStore> images;
    model::Brainstorm brainstorm;
    QString exportPath;

    Profile()
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        images = std::make_unique<ImageStore>(dir.path());
        brainstorm = *stores->brainstorms().createBrainstorm(QStringLiteral("Big map"));
        QStringList refs;
        QRandomGenerator random(42);
        for (int i = 0; i < kPictures; ++i) {
            QByteArray bytes(kPictureBytes, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), kPictureBytes / 4);
            refs.append(images->storeImageBytes(bytes, QStringLiteral("png")));
        }
        QList<model::BrainstormNode> nodes;
        for (int i = 0; i < kNodes; ++i) {
            model::BrainstormNode n;
            n.id = QStringLiteral("n%1").arg(i);
            n.mindmapId = brainstorm.id;
            n.label = QStringLiteral("Idea number %1 with a few words").arg(i);
            n.x = (i % 100) * 180.0;
            n.y = (i / 100) * 100.0;
            if (i > 0)
                n.connections = {QStringLiteral("n%1:right:left").arg(i - 1)};
            if (i % (kNodes / kPictures) == 0) {
                n.imagePath = refs[i / (kNodes / kPictures)];
                n.label.clear();
                n.colorIndex = -1;
            }
            nodes.append(n);
        }
        stores->nodes().replaceBrainstormNodes(brainstorm.id, nodes);
        exportPath = dir.path() + QStringLiteral("/Big map.tavrino");
    }

    exchange::ExportResult build() const
    {
        const QSet<QString> picked = pickedImagePaths(*stores);
        return exchange::buildBrainstormArchive(
            brainstorm, stores->nodes().value(),
            [this, &picked](const QString &path) { return images->readImage(path, picked); },
            clock.now());
    }
};

// Made by the first benchmark that needs it and removed, with its folder, before main returns.
std::unique_ptr<Profile> madeProfile;

Profile &profile()
{
    if (!madeProfile)
        madeProfile = std::make_unique<Profile>();
    return *madeProfile;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        std::abort();
}

// Raw deflate at the default level; from `packedFrom` on (the pictures) Huffman coding only.
QByteArray zlibDeflate(const QByteArray &data, qsizetype packedFrom = -1)
{
    z_stream z {};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + (1 << 20), Qt::Uninitialized);
    const qsizetype split = packedFrom < 0 ? data.size() : packedFrom;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(split);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_NO_FLUSH);
    if (split < data.size()) {
        deflateParams(&z, Z_DEFAULT_COMPRESSION, Z_HUFFMAN_ONLY);
        z.avail_in = uInt(data.size() - split);
    }
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Inflates raw deflate bytes, stopping after `cap` bytes of output; the bytes made.
qint64 zlibInflate(const QByteArray &stored, qint64 cap, QByteArray *into = nullptr)
{
    z_stream z {};
    inflateInit2(&z, -15);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.constData()));
    z.avail_in = uInt(stored.size());
    qint64 made = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(chunk.data());
        z.avail_out = uInt(chunk.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qint64 got = chunk.size() - qint64(z.avail_out);
        made += got;
        if (into)
            into->append(chunk.constData(), int(got));
        if (rc != Z_OK || made > cap)
            break;
    }
    inflateEnd(&z);
    return made;
}

// The brainstorm file's text as the export writes it (the peer's bytes).
QByteArray brainstormText()
{
    static const QByteArray text = [] {
        // The archive's "brainstorm.json", inflated from its local header's place.
        const QByteArray zip = profile().build().zip;
        qsizetype at = 0;
        QByteArray found;
        while (at + 30 <= zip.size() && zip.mid(at, 4) == QByteArray("PK\x03\x04", 4)) {
            const auto u16 = [&](qsizetype o) {
                return quint16(uchar(zip[at + o]) | (uchar(zip[at + o + 1]) << 8));
            };
            const auto u32
                = [&](qsizetype o) { return quint32(u16(o)) | (quint32(u16(o + 2)) << 16); };
            const quint32 packed = u32(18);
            const quint16 nameLength = u16(26), extra = u16(28);
            const QByteArray name = zip.mid(at + 30, nameLength);
            const QByteArray stored = zip.mid(at + 30 + nameLength + extra, packed);
            if (name == "brainstorm.json")
                zlibInflate(stored, qint64(1) << 40, &found);
            at += 30 + nameLength + extra + packed;
        }
        return found;
    }();
    return text;
}

void exportOurs(benchmark::State &state)
{
    Profile &p = profile();
    qint64 bytes = 0;
    for (auto _ : state) {
        const exchange::ExportResult r = p.build();
        writeFile(p.exportPath, r.zip);
        bytes = r.zip.size();
        if (r.imagesLeftOut != 0)
            state.SkipWithError("pictures left out");
    }
    state.counters["file_mib"] = double(bytes) / (1024.0 * 1024.0);
}

void exportPeer(benchmark::State &state)
{
    const QByteArray text = brainstormText();
    const qsizetype pictures = text.indexOf("\"images\": {");
    const QString path = profile().exportPath + QStringLiteral(".peer");
    for (auto _ : state)
        writeFile(path, zlibDeflate(text, pictures));
}

void importOurs(benchmark::State &state)
{
    Profile &p = profile();
    writeFile(p.exportPath, p.build().zip);
    LibraryExchange exchange(*p.stores, *p.images, {}, ExchangeDialogs {});
    double growth = -1;
    for (auto _ : state) {
        const double before = residentMib();
        const LibraryExchange::FilesImport done = exchange.importFiles({p.exportPath});
        if (growth < 0)
            growth = residentMib() - before;
        if (done.result.imported != 1 || p.stores->nodes().value().size() < 2 * kNodes)
            state.SkipWithError("the import did not arrive");
    }
    state.counters["rss_growth_mib"] = growth;
}

void importPeer(benchmark::State &state)
{
    const QByteArray text = brainstormText();
    const QByteArray stored = zlibDeflate(text, text.indexOf("\"images\": {"));
    for (auto _ : state) {
        QByteArray text;
        zlibInflate(stored, qint64(1) << 40, &text);
        benchmark::DoNotOptimize(Json::parse(text.constData(), text.constData() + text.size()));
    }
}

// The hostile rows.
struct Row
{
    const char *name;
    const char *file;
    std::function<QByteArray()> bytes;
};

const std::vector<Row> &rows()
{
    static const std::vector<Row> list {
        {"bomb_2gib", "bomb.tavrino",
            [] {
                RawEntry e;
                e.name = "a.json";
                e.stored = zeroBomb(2048);
                e.size = 0x80000000u;
                return rawZip({e});
            }},
        {"lying_size", "lying.zip",
            [] {
                RawEntry e;
                e.name = "a.json";
                e.stored = zeroBomb(300);
                e.size = 100;
                return rawZip({e});
            }},
        {"entries_10001", "many.zip",
            [] {
                QList<RawEntry> entries;
                for (int i = 0; i < 10'001; ++i)
                    entries.append(fileEntry("d" + QByteArray::number(i) + "/", {}));
                return rawZip(entries);
            }},
        {"json_100000_deep", "deep.json",
            [] { return QByteArray(100'000, '[') + QByteArray(100'000, ']'); }},
        {"image_11mib", "big.json",
            [] {
                return R"({"format":"tavrino.brainstorm","nodes":[],"images":{"bild:x.png":")"
                    + QByteArray(11 << 20, 'A').toBase64() + R"("}})";
            }},
    };
    return list;
}

QString rowFile(const Row &row)
{
    const QString path = profile().dir.path() + QLatin1Char('/') + QString::fromLatin1(row.file);
    if (!QFile::exists(path))
        writeFile(path, row.bytes());
    return path;
}

void refuseOurs(benchmark::State &state, const Row &row)
{
    const QString path = rowFile(row);
    for (auto _ : state) {
        QStringList errors;
        const exchange::ImportPlan plan = exchange::readImportFiles({path}, &errors);
        if (!plan.isEmpty() || errors.isEmpty())
            state.SkipWithError("not refused");
    }
}

void refusePeer(benchmark::State &state, const Row &row)
{
    const QString path = rowFile(row);
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        if (bytes.startsWith("PK")
            && (std::string(row.name).rfind("bomb", 0) == 0
                || std::string(row.name) == "lying_size")) {
            // The entry's deflate stream after its local header.
            const int nameLength = uchar(bytes[26]) | (uchar(bytes[27]) << 8);
            benchmark::DoNotOptimize(
                zlibInflate(bytes.mid(30 + nameLength), qint64(exchange::kMaxEntryBytes)));
        } else if (bytes.startsWith('[')) {
            struct Sax : nlohmann::json_sax<Json>
            {
                bool null() override { return true; }
                bool boolean(bool) override { return true; }
                bool number_integer(number_integer_t) override { return true; }
                bool number_unsigned(number_unsigned_t) override { return true; }
                bool number_float(number_float_t, const string_t &) override { return true; }
                bool string(string_t &) override { return true; }
                bool binary(binary_t &) override { return true; }
                bool start_object(std::size_t) override { return true; }
                bool key(string_t &) override { return true; }
                bool end_object() override { return true; }
                bool start_array(std::size_t) override { return true; }
                bool end_array() override { return true; }
                bool parse_error(
                    std::size_t, const std::string &, const nlohmann::detail::exception &) override
                {
                    return false;
                }
            } sax;
            benchmark::DoNotOptimize(Json::sax_parse(bytes.constData(), &sax));
        } else {
            benchmark::DoNotOptimize(bytes.size());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("export", exportOurs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("peer_export", exportPeer)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("import", importOurs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("peer_import", importPeer)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    for (const Row &row : rows()) {
        benchmark::RegisterBenchmark((std::string("refuse/") + row.name).c_str(),
            [&row](benchmark::State &s) { refuseOurs(s, row); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("peer_refuse/") + row.name).c_str(),
            [&row](benchmark::State &s) { refusePeer(s, row); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    madeProfile.reset();
    return 0;
}
