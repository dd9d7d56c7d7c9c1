// The storage engine side by side with LevelDB and SQLite, on the same disk, in one run.
//
// 1,000,000 entries, 16-byte keys ("%016d"), 100-byte values of random bytes; every write is
// its own batch and nothing is synced per write in any engine (LevelDB: sync=false; SQLite: WAL
// with synchronous=OFF, one autocommit statement per write). Keys are prepared before the
// clock starts; values are built per write.
//
//   store_bench [--entries=N] [--dir=PATH] [Google Benchmark flags]
//
// Workloads, in this order: fillseq and fillrandom into empty databases, overwrite (random keys
// of the fillrandom database), readrandom, readseq (twice: the first ordered read after
// fillrandom also orders the keys written out of order), open (the 1M-entry database opened
// in a fresh process with its files dropped from the page cache; the peers open it and read
// every entry, which is what opening a box does), and compaction (against a plain sequential
// copy of the live bytes with an fsync, and the peers' own full compaction). A table of
// figures and ratios follows the benchmark output.
//
//   store_bench --open-study=RUNS [--entries=N] [--dir=PATH]
//
// takes opening apart instead, for N small entries and for N of the application's task records
// (about 375 bytes each), both written in random key order and kept under PATH between runs:
// the steps of an open one by one on the file in the page cache, then a cold open in a fresh
// process of the box and of the same data in LevelDB and SQLite (opened and scanned), with the
// memory resident after it and at the peak; RUNS times each, median and range.
//
//   store_bench --first-read=PAIRS [--entries=N] [--dir=PATH]
//
// times an open and the first reads after it, for the two study sets as written (random key
// order), against LevelDB holding the same data: each run is a fresh process with the files
// dropped from the page cache, which opens the database, reads 100,000 random keys (for the box,
// the first read of each builds its value from the file) and then every entry in key order.
// The runs come in pairs, ours and LevelDB's in turns (ours, peer, peer, ours, ...); the ratio
// is taken pair by pair and printed as median and range, with the load average before and
// after.
//
//   store_bench --scan=PAIRS [--entries=N] [--dir=PATH]
//
// reads every value of the task study set after a cold open, as the application reads a box
// when it loads a profile (Box::values(), each record looked at), in a fresh process with the
// files dropped from the page cache, against LevelDB opened and scanned and against LevelDB
// scanned with each record decoded the same way (the box's reader and adapters); the three run
// in turns, and the time and the memory resident after it are printed with the ratios per pair.
//
//   store_bench --pairs=PAIRS [--only=NAME,...] [--entries=N] [--dir=PATH]
//
// gives every figure the way it reproduces: each run of each engine is a fresh process, the
// two sides run in turns (ours, peer, peer, ours, ...), the page cache is dropped before every
// cold open (the whole cache when run as root, else only the database's files), and each
// figure is printed as the median and range of both sides and of the ratio taken pair by pair,
// with the load average before and after it. Figures: fillseq, fillrandom, overwrite,
// readrandom (against LevelDB), the cold open of the bench's box (LevelDB opened and scanned),
// the cold opens of the two study sets as written and compacted (LevelDB compacted, opened and
// scanned), and the compaction of the box after fillrandom and overwrite against a plain copy
// of as many bytes with an fsync. --only takes name prefixes.
#include "base/date_time.h"
#include "model/forms/record_adapters.h"
#include "model/records/task.h"
#include "store/box.h"
#include "store/frame.h"
#include "store/key_index.h"
#include "store/key_skip_list.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell.h"

#include <benchmark/benchmark.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tav::store::Box;
using tav::store::Key;
using tav::store::Value;
using tav::store::ValueType;
using tav::store::Zell;

size_t entries = 1'000'000;
fs::path root;

std::vector<std::string> keys; // keys[i] = "%016d" of i
std::vector<Key> zellKeys; // the same as engine keys
std::vector<uint32_t> randomOrder; // a permutation of 0..N-1
std::vector<uint32_t> randomPicks; // N random indexes (with repeats)
std::vector<std::vector<uint8_t>> values; // a pool of value byte strings

const std::vector<uint8_t> &valueFor(size_t i)
{
    return values[i % values.size()];
}

void prepare()
{
    keys.resize(entries);
    zellKeys.resize(entries);
    char buf[32];
    for (size_t i = 0; i < entries; ++i) {
        std::snprintf(buf, sizeof buf, "%016zu", i);
        keys[i] = buf;
        zellKeys[i] = Key(keys[i]);
    }
    std::mt19937_64 rng(301);
    randomOrder.resize(entries);
    for (size_t i = 0; i < entries; ++i)
        randomOrder[i] = uint32_t(i);
    std::shuffle(randomOrder.begin(), randomOrder.end(), rng);
    randomPicks.resize(entries);
    for (auto &p : randomPicks)
        p = uint32_t(rng() % entries);
    values.resize(1024);
    for (auto &v : values) {
        v.resize(100);
        for (auto &b : v)
            b = uint8_t(rng());
    }
}

// Writes back and drops from the page cache every file under a directory.
void dropFromCache(const fs::path &dir)
{
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

uint64_t directorySize(const fs::path &dir)
{
    uint64_t total = 0;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "store_bench: %s\n", what);
        std::exit(1);
    }
}

// ---- the three engines behind one face

struct Engine
{
    virtual ~Engine() = default;
    virtual const char *name() const = 0;
    virtual void open(const fs::path &dir) = 0;
    virtual void close() = 0;
    virtual void put(size_t key, const std::vector<uint8_t> &value) = 0;
    virtual size_t get(size_t key) = 0; // returns the value size
    virtual size_t scan() = 0; // reads every entry in key order; returns bytes seen
    virtual void compact() = 0;
};

struct ZellEngine final : Engine
{
    std::unique_ptr<Zell> zell;
    std::shared_ptr<Box> box;
    const char *name() const override { return "zell"; }
    void open(const fs::path &dir) override
    {
        zell = std::make_unique<Zell>();
        tav::model::registerAppAdapters(*zell);
        zell->initDatabase(dir.string());
        box = zell->openBox("bench", ValueType::any());
    }
    void close() override
    {
        if (box)
            box->close();
        box.reset();
        zell.reset();
    }
    void put(size_t key, const std::vector<uint8_t> &value) override
    {
        box->put(zellKeys[key], Value::bytes(value));
    }
    size_t get(size_t key) override { return box->get(zellKeys[key]).asBytes().size(); }
    size_t scan() override
    {
        size_t bytes = 0;
        for (const Value &v : box->values())
            bytes += v.asBytes().size();
        return bytes;
    }
    void compact() override { box->compact(); }
};

struct LevelDbEngine final : Engine
{
    std::unique_ptr<leveldb::DB> db;
    const char *name() const override { return "leveldb"; }
    void open(const fs::path &dir) override
    {
        leveldb::Options options;
        options.create_if_missing = true;
        leveldb::DB *raw = nullptr;
        check(leveldb::DB::Open(options, dir.string(), &raw).ok(), "leveldb open");
        db.reset(raw);
    }
    void close() override { db.reset(); }
    void put(size_t key, const std::vector<uint8_t> &value) override
    {
        leveldb::WriteOptions w; // sync = false
        db->Put(w, keys[key],
            leveldb::Slice(reinterpret_cast<const char *>(value.data()), value.size()));
    }
    size_t get(size_t key) override
    {
        std::string v;
        db->Get(leveldb::ReadOptions(), keys[key], &v);
        return v.size();
    }
    size_t scan() override
    {
        size_t bytes = 0;
        std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next())
            bytes += it->key().size() + it->value().size();
        return bytes;
    }
    void compact() override { db->CompactRange(nullptr, nullptr); }
};

struct SqliteEngine final : Engine
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *select = nullptr;
    const char *name() const override { return "sqlite"; }
    void exec(const char *sql)
    {
        check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
    }
    void open(const fs::path &dir) override
    {
        fs::create_directories(dir);
        check(sqlite3_open((dir / "bench.db").c_str(), &db) == SQLITE_OK, "sqlite open");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=OFF");
        exec("CREATE TABLE IF NOT EXISTS kv (k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID");
        check(
            sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv VALUES (?, ?)", -1, &insert, nullptr)
                == SQLITE_OK,
            "prepare insert");
        check(sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &select, nullptr)
                == SQLITE_OK,
            "prepare select");
    }
    void close() override
    {
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        sqlite3_close(db);
        db = nullptr;
    }
    void put(size_t key, const std::vector<uint8_t> &value) override
    {
        sqlite3_bind_blob(insert, 1, keys[key].data(), int(keys[key].size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, value.data(), int(value.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    size_t get(size_t key) override
    {
        sqlite3_bind_blob(select, 1, keys[key].data(), int(keys[key].size()), SQLITE_STATIC);
        size_t n = 0;
        if (sqlite3_step(select) == SQLITE_ROW)
            n = size_t(sqlite3_column_bytes(select, 0));
        sqlite3_reset(select);
        return n;
    }
    size_t scan() override
    {
        sqlite3_stmt *all = nullptr;
        sqlite3_prepare_v2(db, "SELECT k, v FROM kv ORDER BY k", -1, &all, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(all) == SQLITE_ROW)
            bytes += size_t(sqlite3_column_bytes(all, 0)) + size_t(sqlite3_column_bytes(all, 1));
        sqlite3_finalize(all);
        return bytes;
    }
    void compact() override { exec("VACUUM"); }
};

std::map<std::string, std::unique_ptr<Engine>> engines;
std::map<std::string, fs::path> randomDirs;

Engine &engine(const std::string &name)
{
    if (engines.empty()) {
        engines["zell"] = std::make_unique<ZellEngine>();
        engines["leveldb"] = std::make_unique<LevelDbEngine>();
        engines["sqlite"] = std::make_unique<SqliteEngine>();
    }
    return *engines.at(name);
}

// Figures collected for the summary: seconds per (workload, engine).
std::map<std::string, std::map<std::string, double>> seconds;

void record(benchmark::State &state, const std::string &workload, const std::string &who,
    Clock::duration elapsed, size_t operations)
{
    const double s = std::chrono::duration<double>(elapsed).count();
    state.SetIterationTime(s);
    if (operations)
        state.counters["ops/s"] = benchmark::Counter(double(operations) / s);
    seconds[workload][who] = s;
}

void fill(benchmark::State &state, const std::string &who, bool random)
{
    for (auto _ : state) {
        Engine &e = engine(who);
        const fs::path dir = root / (who + (random ? "-random" : "-seq"));
        fs::remove_all(dir);
        ::sync(); // no write-back left over from earlier work competes with this one
        e.open(dir);
        const auto start = Clock::now();
        for (size_t i = 0; i < entries; ++i) {
            const size_t k = random ? randomOrder[i] : i;
            e.put(k, valueFor(i));
        }
        const auto elapsed = Clock::now() - start;
        record(state, random ? "fillrandom" : "fillseq", who, elapsed, entries);
        if (random) {
            randomDirs[who] = dir; // the later workloads use this database
        } else {
            e.close();
            fs::remove_all(dir);
        }
    }
}

void overwrite(benchmark::State &state, const std::string &who)
{
    for (auto _ : state) {
        Engine &e = engine(who);
        ::sync();
        // The longest single write shows what a compaction makes a writer wait for.
        Clock::duration longest {};
        const auto start = Clock::now();
        auto before = start;
        for (size_t i = 0; i < entries; ++i) {
            e.put(randomPicks[i], valueFor(i + 7));
            const auto now = Clock::now();
            longest = std::max(longest, now - before);
            before = now;
        }
        record(state, "overwrite", who, Clock::now() - start, entries);
        state.counters["longest write ms"]
            = std::chrono::duration<double, std::milli>(longest).count();
    }
}

void readRandom(benchmark::State &state, const std::string &who)
{
    for (auto _ : state) {
        Engine &e = engine(who);
        size_t found = 0;
        const auto start = Clock::now();
        for (size_t i = 0; i < entries; ++i)
            found += e.get(randomPicks[(i * 7919) % entries]) == 100;
        record(state, "readrandom", who, Clock::now() - start, entries);
        check(found == entries, "readrandom missed keys");
    }
}

void readSeq(benchmark::State &state, const std::string &who, const char *workload)
{
    for (auto _ : state) {
        Engine &e = engine(who);
        const auto start = Clock::now();
        const size_t bytes = e.scan();
        record(state, workload, who, Clock::now() - start, entries);
        benchmark::DoNotOptimize(bytes);
    }
}

// Opens a database in this process and returns the seconds it took: a box is opened (which
// reads and decodes every entry); the peers are opened and scanned to match.
double openAndRead(const std::string &who, const fs::path &dir)
{
    Engine &e = engine(who);
    const auto start = Clock::now();
    e.open(dir);
    size_t bytes = 0;
    if (who != "zell")
        bytes = e.scan();
    benchmark::DoNotOptimize(bytes);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A cold open happens in a fresh process with the files dropped from the page cache, as at the
// application's start; measured in-process it would also pay for the heap left behind by the
// million entries the close just freed.
void openCold(benchmark::State &state, const std::string &who)
{
    for (auto _ : state) {
        Engine &e = engine(who);
        e.close();
        dropFromCache(randomDirs[who]);
        const std::string command = "'" + fs::read_symlink("/proc/self/exe").string()
            + "' --open-child=" + who + " '--open-dir=" + randomDirs[who].string() + "'";
        FILE *child = ::popen(command.c_str(), "r");
        check(child != nullptr, "could not start the open child");
        double seconds = -1;
        check(std::fscanf(child, "%lf", &seconds) == 1, "the open child reported nothing");
        check(::pclose(child) == 0, "the open child failed");
        record(state, "open", who,
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
            entries);
        e.open(randomDirs[who]); // for the compaction that follows
    }
}

void compaction(benchmark::State &state, const std::string &who)
{
    for (auto _ : state) {
        Engine &e = engine(who);
        ::sync();
        const auto start = Clock::now();
        e.compact();
        record(state, "compaction", who, Clock::now() - start, 0);
    }
}

// What compaction is held against: a sequential copy of as many bytes as the box holds live,
// written to a new file and synced, as the compaction does.
void plainCopy(benchmark::State &state)
{
    for (auto _ : state) {
        auto &z = static_cast<ZellEngine &>(engine("zell"));
        const std::string from = z.box->path();
        // Live bytes: the size of the file a compaction leaves, measured on a scratch copy.
        const uint64_t live = [&] {
            uint64_t total = 0;
            for (size_t i = 0; i < entries; ++i)
                total += 4 + 1 + 1 + keys[i].size() + 1 + 4 + 100 + 4;
            return total;
        }();
        const fs::path to = root / "plain-copy";
        ::sync();
        const auto start = Clock::now();
        const int in = ::open(from.c_str(), O_RDONLY);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char> buf(64000);
        uint64_t left = live;
        while (left > 0) {
            const ssize_t n = ::read(in, buf.data(), std::min<uint64_t>(left, buf.size()));
            if (n <= 0)
                break;
            check(::write(out, buf.data(), size_t(n)) == n, "copy write");
            left -= uint64_t(n);
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
        record(state, "compaction", "plain copy", Clock::now() - start, 0);
        fs::remove(to);
    }
}

// ---- open study: where the time of opening a box goes, for small entries and task records

double residentMegabytes()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

double peakMegabytes()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) * 1024 / 1e6; // ru_maxrss is in KiB
}

// A card as the application keeps it, about 375 bytes in a box file.
tav::model::Task studyTask(size_t i)
{
    using tav::model::Checklist;
    using tav::model::Subtask;
    tav::model::Task t;
    char id[32];
    std::snprintf(id, sizeof id, "task-%016zu", i);
    t.id = QString::fromLatin1(id);
    t.title = QStringLiteral("Quarterly review %1").arg(i % 977);
    t.description
        = QStringLiteral("Collect the figures of every team and draft the slides (%1).").arg(i);
    t.boardId = QStringLiteral("board-00000000000000%1").arg(i % 10);
    t.columnId = QStringLiteral("column-0000000000000%1").arg(i % 4);
    t.priority = QStringLiteral("medium");
    t.createdAt = tav::DateTime::fromMilliseconds(1'700'000'000'000 + int64_t(i) * 1000, true);
    if (i % 3 == 0)
        t.deadline = t.createdAt.addMicroseconds(int64_t(86'400) * 7 * 1'000'000);
    t.tags = {QStringLiteral("label-0000000000001"), QStringLiteral("label-0000000000002")};
    t.order = int64_t(i % 1000);
    Checklist c;
    c.id = QStringLiteral("checklist-000000001");
    c.title = QStringLiteral("Steps");
    c.items = {Subtask {QStringLiteral("item-1"), QStringLiteral("Ask the teams"), true},
        Subtask {QStringLiteral("item-2"), QStringLiteral("Slides"), false}};
    t.checklists = {c};
    return t;
}

struct StudyData
{
    std::vector<std::string> keys;
    std::vector<Value> values;
};

StudyData studyData(bool tasks)
{
    StudyData d;
    d.keys.resize(entries);
    d.values.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
        const size_t k = randomOrder[i]; // written in random key order, as a box fills up
        if (tasks) {
            d.values[i] = Value::record(studyTask(k));
            d.keys[i] = studyTask(k).id.toStdString();
        } else {
            d.keys[i] = keys[k];
            d.values[i] = Value::bytes(valueFor(i));
        }
    }
    return d;
}

// The three databases of one study set, written once and kept for later runs.
void buildStudy(const fs::path &dir, bool tasks)
{
    if (fs::exists(dir / "complete"))
        return;
    fs::remove_all(dir);
    std::printf("writing the %s study set ...\n", tasks ? "task" : "small");
    std::fflush(stdout);
    const StudyData d = studyData(tasks);
    {
        ZellEngine z;
        z.open(dir / "zell");
        for (size_t i = 0; i < entries; i += 1000) {
            std::vector<std::pair<Key, Value>> batch;
            for (size_t j = i; j < std::min(entries, i + 1000); ++j)
                batch.emplace_back(Key(d.keys[j]), d.values[j]);
            z.box->putAll(std::move(batch));
        }
        z.close();
    }
    // The peers hold the same bytes as the box's values.
    Zell encoder;
    tav::model::registerAppAdapters(encoder);
    tav::store::ValueWriter w(encoder.registry());
    const auto encoded = [&](size_t i) {
        w.clear();
        w.writeValue(d.values[i]);
        return std::string(reinterpret_cast<const char *>(w.bytes().data()), w.bytes().size());
    };
    {
        LevelDbEngine l;
        l.open(dir / "leveldb");
        for (size_t i = 0; i < entries; i += 1000) {
            leveldb::WriteBatch batch;
            for (size_t j = i; j < std::min(entries, i + 1000); ++j)
                batch.Put(d.keys[j], encoded(j));
            check(l.db->Write(leveldb::WriteOptions(), &batch).ok(), "leveldb write");
        }
        // LevelDB at its best for reading: everything compacted into sorted tables.
        l.compact();
        l.close();
    }
    {
        SqliteEngine q;
        q.open(dir / "sqlite");
        for (size_t i = 0; i < entries; i += 10000) {
            q.exec("BEGIN");
            for (size_t j = i; j < std::min(entries, i + 10000); ++j) {
                const std::string v = encoded(j);
                sqlite3_bind_blob(
                    q.insert, 1, d.keys[j].data(), int(d.keys[j].size()), SQLITE_STATIC);
                sqlite3_bind_blob(q.insert, 2, v.data(), int(v.size()), SQLITE_STATIC);
                sqlite3_step(q.insert);
                sqlite3_reset(q.insert);
            }
            q.exec("COMMIT");
        }
        q.close();
    }
    ::sync();
    std::FILE *f = std::fopen((dir / "complete").c_str(), "w");
    if (f)
        std::fclose(f);
}

// The box after compact(), which keeps the live frames in file order: a copy of the study's box
// file, compacted anew at each study so that it follows the engine as built.
void buildCompactedCopy(const fs::path &dir)
{
    const fs::path to = dir / "zell-compacted";
    fs::remove_all(to);
    fs::create_directories(to);
    fs::copy_file(dir / "zell" / "bench.zell", to / "bench.zell");
    ZellEngine z;
    z.open(to);
    // compact() does nothing without a dead frame: one that comes and goes makes one.
    z.box->put(Key(std::string("~")), Value(1));
    z.box->remove(Key(std::string("~")));
    const auto start = Clock::now();
    z.box->compact();
    std::printf("compacted a copy of the box in %.3f s\n",
        std::chrono::duration<double>(Clock::now() - start).count());
    z.close();
    ::sync();
}

struct ColdOpen
{
    double seconds, residentMb, peakMb;
};

ColdOpen coldOpen(const std::string &who, const fs::path &dir)
{
    dropFromCache(dir);
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string()
        + "' --open-child=" + who + " '--open-dir=" + dir.string() + "'";
    FILE *child = ::popen(command.c_str(), "r");
    check(child != nullptr, "could not start the open child");
    ColdOpen r {-1, 0, 0};
    check(std::fscanf(child, "%lf %lf %lf", &r.seconds, &r.residentMb, &r.peakMb) == 3,
        "the open child reported nothing");
    check(::pclose(child) == 0, "the open child failed");
    return r;
}

template <class F> double timed(F &&f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figure
{
    std::vector<double> runs;
    void add(double v) { runs.push_back(v); }
    double median() const
    {
        std::vector<double> r = runs;
        std::sort(r.begin(), r.end());
        return r.empty() ? 0 : r[r.size() / 2];
    }
    double low() const { return *std::min_element(runs.begin(), runs.end()); }
    double high() const { return *std::max_element(runs.begin(), runs.end()); }
};

uint32_t load32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The steps of an open taken apart, each on its own over the same bytes in memory (the file is
// in the page cache), so that their costs can be told apart.
void studyPhases(const fs::path &dir, std::map<std::string, Figure> &figures)
{
    using namespace tav::store;
    const std::string path = (dir / "zell" / "bench.zell").string();
    Zell engine;
    tav::model::registerAppAdapters(engine);
    std::vector<uint8_t> bytes;
    dropFromCache(dir / "zell");
    figures["read the file cold (dropped from the page cache)"].add(timed([&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::vector<uint8_t> cold(size_t(4) << 20);
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, cold.data(), cold.size(), at);
            if (n <= 0)
                break;
            at += n;
        }
        ::close(fd);
    }));
    figures["read the file (page cache)"].add(timed([&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        bytes.resize(size_t(fs::file_size(path)));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
            check(n > 0, "read");
            got += size_t(n);
        }
        ::close(fd);
    }));
    uint32_t sink = 0;
    figures["CRC, one pass over the file"].add(
        timed([&] { sink ^= crc32(bytes, 0, bytes.size()); }));
    std::vector<std::pair<size_t, uint32_t>> frames; // offset, length
    figures["CRC frame by frame"].add(timed([&] {
        frames.clear();
        for (size_t at = 0; at < bytes.size();) {
            const uint32_t length = load32(&bytes[at]);
            check(crc32(bytes, at, length - 4) == load32(&bytes[at + length - 4]), "crc");
            frames.emplace_back(at, length);
            at += length;
        }
    }));
    const auto valueStart
        = [&](size_t at) { return bytes[at + 4] == 0 ? at + 9 : at + 6 + bytes[at + 5]; };
    figures["check every value without building it (one thread)"].add(timed([&] {
        for (const auto &[at, length] : frames) {
            const size_t from = valueStart(at);
            ValueReader r(
                std::span(bytes.data() + from, at + length - 4 - from), engine.registry());
            r.checkValue();
        }
    }));
    figures["decode every value, drop it at once"].add(timed([&] {
        for (const auto &[at, length] : frames) {
            const size_t from = valueStart(at);
            ValueReader r(
                std::span(bytes.data() + from, at + length - 4 - from), engine.registry());
            const Value v = r.readValue();
            sink ^= uint32_t(v.kind());
        }
    }));
    std::vector<Value> kept;
    kept.reserve(frames.size());
    figures["decode every value and keep it"].add(timed([&] {
        for (const auto &[at, length] : frames) {
            const size_t from = valueStart(at);
            ValueReader r(
                std::span(bytes.data() + from, at + length - 4 - from), engine.registry());
            kept.push_back(r.readValue());
        }
    }));
    figures["free the kept values"].add(timed([&] { std::vector<Value>().swap(kept); }));
    {
        KeySkipList list;
        figures["index: insert every key (no values)"].add(timed([&] {
            list.reserve(frames.size());
            for (const auto &[at, length] : frames) {
                const KeyRef key {true, 0,
                    std::string_view(
                        reinterpret_cast<const char *>(&bytes[at + 6]), bytes[at + 5])};
                IndexedFrame f;
                f.offset = int64_t(at);
                f.length = length;
                list.insert(key, std::move(f));
            }
        }));
        figures["index: sort and link the keys"].add(timed([&] { list.settle(); }));
        figures["index: free"].add(timed([&] { list.clear(); }));
    }
    {
        KeyIndex index;
        figures["load with every value built (as before)"].add(timed([&] {
            check(index.load(bytes, engine.registry(), &engine) == -1, "load");
            check(index.length() == entries, "entries missing");
        }));
    }
    benchmark::DoNotOptimize(sink);
    std::vector<uint8_t>().swap(bytes);
    for (const char *where : {"zell", "zell-compacted"}) {
        const std::string name = std::string("open the box (page cache), in this process")
            + (where == std::string("zell") ? "" : ", compacted");
        std::unique_ptr<Zell> z;
        std::shared_ptr<tav::store::Box> box;
        figures[name].add(timed([&] {
            z = std::make_unique<Zell>();
            tav::model::registerAppAdapters(*z);
            z->initDatabase((dir / where).string());
            box = z->openBox("bench", ValueType::any());
            check(box->length() == entries, "entries missing");
        }));
        box->close();
    }
}

// ---- open and first reads, in alternating pairs against LevelDB

constexpr size_t firstReadGets = 100'000;

std::string studyKey(size_t i, bool tasks)
{
    if (!tasks)
        return keys[i];
    char id[32];
    std::snprintf(id, sizeof id, "task-%016zu", i);
    return id;
}

// In a fresh process: open, the first random reads, then every entry in key order.
void firstReadChild(const std::string &who, const fs::path &dir, bool tasks)
{
    std::vector<std::string> picks(firstReadGets);
    for (size_t i = 0; i < picks.size(); ++i)
        picks[i] = studyKey(randomPicks[i], tasks);
    std::vector<Key> zellPicks(picks.begin(), picks.end());
    Engine &e = engine(who);
    size_t seen = 0;
    const double residentBefore = residentMegabytes();
    const double open = timed([&] { e.open(dir); });
    const double get = timed([&] {
        if (who == "zell") {
            auto &z = static_cast<ZellEngine &>(e);
            for (const Key &k : zellPicks)
                seen += z.box->get(k).isNull() ? 0 : 1;
        } else {
            auto &l = static_cast<LevelDbEngine &>(e);
            std::string v;
            for (const std::string &k : picks)
                seen += l.db->Get(leveldb::ReadOptions(), k, &v).ok() ? 1 : 0;
        }
    });
    check(seen == picks.size(), "first reads missed keys");
    size_t entriesSeen = 0;
    const double scan = timed([&] {
        if (who == "zell") {
            auto &z = static_cast<ZellEngine &>(e);
            entriesSeen = z.box->values().size();
        } else {
            auto &l = static_cast<LevelDbEngine &>(e);
            std::unique_ptr<leveldb::Iterator> it(l.db->NewIterator(leveldb::ReadOptions()));
            for (it->SeekToFirst(); it->Valid(); it->Next())
                entriesSeen += it->value().size() > 0 ? 1 : 0;
        }
    });
    check(entriesSeen == entries, "the scan missed entries");
    std::printf("%.6f %.6f %.6f %.1f\n", open, get, scan, residentMegabytes() - residentBefore);
    std::fflush(stdout);
    ::_exit(0); // skip closing: only the open and the reads are measured
}

struct FirstRead
{
    double open, get, scan, residentMb;
};

FirstRead firstReadRun(const std::string &who, const fs::path &dir, bool tasks)
{
    dropFromCache(dir);
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string()
        + "' --entries=" + std::to_string(entries) + " --first-read-child=" + who
        + (tasks ? " --tasks" : "") + " '--open-dir=" + dir.string() + "'";
    FILE *child = ::popen(command.c_str(), "r");
    check(child != nullptr, "could not start the first-read child");
    FirstRead r {};
    check(std::fscanf(child, "%lf %lf %lf %lf", &r.open, &r.get, &r.scan, &r.residentMb) == 4,
        "the first-read child reported nothing");
    check(::pclose(child) == 0, "the first-read child failed");
    return r;
}

std::string loadAverage()
{
    char text[128] = {};
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f))
            text[0] = 0;
        std::fclose(f);
    }
    std::string s(text);
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

int firstReadPairs(int pairs)
{
    for (const bool tasks : {false, true}) {
        const fs::path dir = root / (tasks ? "study-tasks" : "study-small");
        buildStudy(dir, tasks);
        const std::string loadBefore = loadAverage();
        std::map<std::string, Figure> ours, peer, ratio;
        for (int p = 0; p < pairs; ++p) {
            // ours, peer, peer, ours, ...
            FirstRead z {}, l {};
            if (p % 2 == 0) {
                z = firstReadRun("zell", dir / "zell", tasks);
                l = firstReadRun("leveldb", dir / "leveldb", tasks);
            } else {
                l = firstReadRun("leveldb", dir / "leveldb", tasks);
                z = firstReadRun("zell", dir / "zell", tasks);
            }
            const std::pair<const char *, std::pair<double, double>> rows[] = {
                {"open", {z.open, l.open}},
                {"first reads", {z.get, l.get}},
                {"scan after them", {z.scan, l.scan}},
                {"open + first reads + scan", {z.open + z.get + z.scan, l.open + l.get + l.scan}},
                {"resident MB, grown by all this", {z.residentMb, l.residentMb}},
            };
            for (const auto &[row, t] : rows) {
                ours[row].add(t.first);
                peer[row].add(t.second);
                ratio[row].add(t.first / t.second);
            }
        }
        std::printf("\n%s, as written: %zu entries, %zu random first reads; %d pairs (zell, "
                    "leveldb, leveldb, zell, ...), fresh processes, files dropped from the page "
                    "cache; load before %s, after %s\n",
            tasks ? "task records" : "small entries", entries, firstReadGets, pairs,
            loadBefore.c_str(), loadAverage().c_str());
        std::printf("  %-30s %-24s %-24s %s\n", "", "zell: median [range]",
            "leveldb: median [range]", "zell / leveldb per pair: median [range]");
        for (const char *row : {"open", "first reads", "scan after them",
                 "open + first reads + scan", "resident MB, grown by all this"}) {
            const Figure &z = ours[row], &l = peer[row], &r = ratio[row];
            std::printf("  %-30s %7.3f [%.3f-%.3f]  %7.3f [%.3f-%.3f]  %6.2fx [%.2f-%.2f]\n", row,
                z.median(), z.low(), z.high(), l.median(), l.low(), l.high(), r.median(), r.low(),
                r.high());
        }
        std::fflush(stdout);
    }
    return 0;
}

// ---- reading every value: open, then every task record read as the application reads a box

// In a fresh process: open, then every value in key order, each task record looked at (its
// title), kept until the end. zell: Box::values(); leveldb: the entries scanned (bytes only);
// leveldb-decode: the entries scanned and each decoded as the box decodes it (the same reader
// and adapters), kept as the box keeps them.
void scanChild(const std::string &who, const fs::path &dir)
{
    size_t seen = 0, titles = 0;
    const double residentBefore = residentMegabytes();
    std::unique_ptr<ZellEngine> z;
    std::unique_ptr<LevelDbEngine> l;
    std::vector<Value> kept;
    Zell decoder;
    tav::model::registerAppAdapters(decoder);
    const auto look = [&](const Value &v) {
        if (const auto *t = v.asRecord<tav::model::Task>())
            titles += size_t(t->title.size());
        ++seen;
    };
    const double open = timed([&] {
        if (who == "zell") {
            z = std::make_unique<ZellEngine>();
            z->open(dir / "zell");
        } else {
            l = std::make_unique<LevelDbEngine>();
            l->open(dir / "leveldb");
        }
    });
    const double scan = timed([&] {
        if (z) {
            kept = z->box->values();
            for (const Value &v : kept)
                look(v);
            return;
        }
        std::unique_ptr<leveldb::Iterator> it(l->db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            if (who == "leveldb") {
                seen += it->value().size() > 0 ? 1 : 0;
                continue;
            }
            const leveldb::Slice b = it->value();
            tav::store::ValueReader r(
                std::span(reinterpret_cast<const uint8_t *>(b.data()), b.size()),
                decoder.registry());
            kept.push_back(r.readValue());
            look(kept.back());
        }
    });
    check(seen == entries, "the scan missed entries");
    benchmark::DoNotOptimize(titles);
    std::printf("%.6f %.6f %.1f\n", open, scan, residentMegabytes() - residentBefore);
    std::fflush(stdout);
    ::_exit(0); // skip closing: only the open and the reads are measured
}

struct ScanRun
{
    double open, scan, residentMb;
};

ScanRun scanRun(const std::string &who, const fs::path &dir)
{
    dropFromCache(dir);
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' --entries="
        + std::to_string(entries) + " --scan-child=" + who + " '--open-dir=" + dir.string() + "'";
    FILE *child = ::popen(command.c_str(), "r");
    check(child != nullptr, "could not start the scan child");
    ScanRun r {};
    check(std::fscanf(child, "%lf %lf %lf", &r.open, &r.scan, &r.residentMb) == 3,
        "the scan child reported nothing");
    check(::pclose(child) == 0, "the scan child failed");
    return r;
}

// Every task record read after a cold open, ours against LevelDB opened and scanned (bytes
// only) and against LevelDB scanned with every record decoded the same way; PAIRS runs of each
// in turns (zell, leveldb, leveldb-decode, leveldb-decode, leveldb, zell, ...).
int scanPairs(int pairs)
{
    const fs::path dir = root / "study-tasks";
    buildStudy(dir, true);
    const double fileMb = double(fs::file_size(dir / "zell" / "bench.zell")) / 1e6;
    const std::string loadBefore = loadAverage();
    const char *who[] = {"zell", "leveldb", "leveldb-decode"};
    std::map<std::string, Figure> runs[3], vsPlain, vsDecode;
    for (int p = 0; p < pairs; ++p) {
        ScanRun r[3];
        for (int k = 0; k < 3; ++k) {
            const int w = p % 2 == 0 ? k : 2 - k;
            r[w] = scanRun(who[w], dir);
        }
        for (int w = 0; w < 3; ++w) {
            runs[w]["open"].add(r[w].open);
            runs[w]["scan"].add(r[w].scan);
            runs[w]["open + scan"].add(r[w].open + r[w].scan);
            runs[w]["resident MB"].add(r[w].residentMb);
        }
        vsPlain["open + scan"].add((r[0].open + r[0].scan) / (r[1].open + r[1].scan));
        vsDecode["open + scan"].add((r[0].open + r[0].scan) / (r[2].open + r[2].scan));
        vsPlain["resident MB"].add(r[0].residentMb / fileMb);
    }
    std::printf(
        "\ntask records, every value read after a cold open: %zu entries, box file %.1f MB; "
        "%d pairs, fresh processes, files dropped from the page cache; load before %s, "
        "after %s\n",
        entries, fileMb, pairs, loadBefore.c_str(), loadAverage().c_str());
    for (const char *row : {"open", "scan", "open + scan", "resident MB"}) {
        std::printf("  %-12s", row);
        for (int w = 0; w < 3; ++w) {
            const Figure &f = runs[w][row];
            std::printf("  %s %8.3f [%.3f-%.3f]", who[w], f.median(), f.low(), f.high());
        }
        std::printf("\n");
    }
    const Figure &a = vsPlain["open + scan"], &b = vsDecode["open + scan"],
                 &m = vsPlain["resident MB"];
    std::printf("  zell / leveldb, open + scan, per pair: %.2fx [%.2f-%.2f] (goal <= 2x)\n",
        a.median(), a.low(), a.high());
    std::printf("  zell / leveldb-decode, open + scan, per pair: %.2fx [%.2f-%.2f]\n", b.median(),
        b.low(), b.high());
    std::printf("  zell resident / box file: %.2fx [%.2f-%.2f] (goal <= 1.5x)\n", m.median(),
        m.low(), m.high());
    std::fflush(stdout);
    return 0;
}

int openStudy(int runs)
{
    for (const bool tasks : {false, true}) {
        const fs::path dir = root / (tasks ? "study-tasks" : "study-small");
        buildStudy(dir, tasks);
        buildCompactedCopy(dir);
        std::map<std::string, Figure> phases;
        constexpr int peers = 4;
        std::map<std::string, Figure> cold[peers];
        const char *who[] = {"zell", "zell", "leveldb", "sqlite"};
        const char *where[] = {"zell", "zell-compacted", "leveldb", "sqlite"};
        for (int run = 0; run < runs; ++run) {
            for (int w = 0; w < peers; ++w) {
                const ColdOpen c = coldOpen(who[w], dir / where[w]);
                cold[w]["seconds"].add(c.seconds);
                cold[w]["resident"].add(c.residentMb);
                cold[w]["peak"].add(c.peakMb);
            }
            studyPhases(dir, phases);
        }
        const double fileMb = double(fs::file_size(dir / "zell" / "bench.zell")) / 1e6;
        std::printf("\n%s: %zu entries, box file %.1f MB, leveldb %.1f MB, sqlite %.1f MB; "
                    "median of %d runs [range]\n",
            tasks ? "task records" : "small entries", entries, fileMb,
            double(directorySize(dir / "leveldb")) / 1e6,
            double(directorySize(dir / "sqlite")) / 1e6, runs);
        for (auto &[name, f] : phases)
            std::printf(
                "  %-45s %7.3f s  [%.3f-%.3f]\n", name.c_str(), f.median(), f.low(), f.high());
        for (int w = 0; w < peers; ++w) {
            auto &c = cold[w];
            std::printf("  cold open%-9s %7.3f s [%.3f-%.3f]  resident %7.1f MB  peak %7.1f MB"
                        "  (%.2fx the box file)\n",
                w < 2 ? "" : " + scan", c["seconds"].median(), c["seconds"].low(),
                c["seconds"].high(), c["resident"].median(), c["peak"].median(),
                c["resident"].median() / fileMb);
            std::printf("    (%s)\n", where[w]);
        }
        for (int w = 0; w < 2; ++w) {
            std::vector<double> ratios;
            for (int run = 0; run < runs; ++run)
                ratios.push_back(
                    cold[w]["seconds"].runs[size_t(run)] / cold[2]["seconds"].runs[size_t(run)]);
            Figure r {ratios};
            std::printf("  %s / leveldb cold open time: %.2fx [%.2f-%.2f]\n", where[w], r.median(),
                r.low(), r.high());
        }
        std::fflush(stdout);
    }
    return 0;
}

// ---- pairs: every figure from fresh processes, ours and the peer in turns

// Drops the page cache before a cold open: the whole cache when we may (root), else only the
// files under `dir` (what other processes keep cached then still helps or hinders either side).
void dropCaches(const fs::path &dir)
{
    static bool warned = false;
    ::sync();
    if (::geteuid() == 0) {
        if (FILE *f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("3\n", f);
            if (std::fclose(f) == 0)
                return;
        }
    }
    if (!warned) {
        std::printf("note: dropping the whole page cache needs root; only the database's own "
                    "files are dropped before each cold open\n");
        warned = true;
    }
    dropFromCache(dir);
}

std::string selfCommand()
{
    return "'" + fs::read_symlink("/proc/self/exe").string()
        + "' --entries=" + std::to_string(entries);
}

// Runs one child and returns the numbers it printed on one line.
std::vector<double> runChild(const std::string &arguments)
{
    const std::string command = selfCommand() + " " + arguments;
    FILE *child = ::popen(command.c_str(), "r");
    check(child != nullptr, "could not start a child");
    std::vector<double> out;
    double v;
    while (std::fscanf(child, "%lf", &v) == 1)
        out.push_back(v);
    if (::pclose(child) != 0 || out.empty()) {
        std::fprintf(stderr, "store_bench: the child failed: %s\n", command.c_str());
        std::exit(1);
    }
    return out;
}

[[noreturn]] void childDone(std::initializer_list<double> figures)
{
    for (double f : figures)
        std::printf("%.6f ", f);
    std::printf("\n");
    std::fflush(stdout);
    ::_exit(0); // closing is not measured
}

void fillUntimed(Engine &e, bool random)
{
    for (size_t i = 0; i < entries; ++i)
        e.put(random ? randomOrder[i] : i, valueFor(i));
}

// One measured run of a workload in this (fresh) process; prints its seconds.
[[noreturn]] void pairChild(
    const std::string &workload, const std::string &who, const fs::path &dir, uint64_t liveBytes)
{
    prepare();
    if (workload == "fillseq" || workload == "fillrandom") {
        Engine &e = engine(who);
        fs::remove_all(dir);
        ::sync();
        e.open(dir);
        const bool random = workload == "fillrandom";
        childDone({timed([&] { fillUntimed(e, random); })});
    }
    if (workload == "overwrite" || workload == "readrandom") {
        Engine &e = engine(who);
        fs::remove_all(dir);
        e.open(dir);
        fillUntimed(e, true);
        ::sync(); // the fill's write-back does not compete with the run
        if (workload == "overwrite") {
            childDone({timed([&] {
                for (size_t i = 0; i < entries; ++i)
                    e.put(randomPicks[i], valueFor(i + 7));
            })});
        }
        size_t found = 0;
        const double s = timed([&] {
            for (size_t i = 0; i < entries; ++i)
                found += e.get(randomPicks[(i * 7919) % entries]) == 100;
        });
        check(found == entries, "readrandom missed keys");
        childDone({s});
    }
    if (workload == "compaction") {
        // `dir` holds the source box; a scratch copy is compacted (or copied plainly).
        const fs::path scratch = dir.parent_path() / "compaction-scratch";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::copy_file(dir / "bench.zell", scratch / "bench.zell");
        if (who == "zell") {
            ZellEngine z;
            z.open(scratch);
            ::sync();
            childDone({timed([&] { z.box->compact(); })});
        }
        // The peer: as many bytes as the compaction keeps, read and written to a new file
        // sequentially and synced.
        const fs::path to = scratch / "plain-copy";
        ::sync();
        childDone({timed([&] {
            const int in = ::open((scratch / "bench.zell").c_str(), O_RDONLY);
            const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::vector<char> buf(64000);
            uint64_t left = liveBytes;
            while (left > 0) {
                const ssize_t n = ::read(in, buf.data(), std::min<uint64_t>(left, buf.size()));
                if (n <= 0)
                    break;
                check(::write(out, buf.data(), size_t(n)) == n, "copy write");
                left -= uint64_t(n);
            }
            ::fsync(out);
            ::close(out);
            ::close(in);
        })});
    }
    check(false, "unknown pair workload");
    ::_exit(1);
}

struct PairFigure
{
    std::string name;
    bool throughput; // ratio = peer time / our time (higher is better); else our / peer
    std::function<double(const std::string &who)> run; // one run in a fresh process: seconds
    std::string ours = "zell", peer = "leveldb";
};

void runPairs(const PairFigure &f, int pairs)
{
    const std::string loadBefore = loadAverage();
    Figure ours, peer, ratio;
    for (int p = 0; p < pairs; ++p) {
        double a, b;
        if (p % 2 == 0) {
            a = f.run(f.ours);
            b = f.run(f.peer);
        } else {
            b = f.run(f.peer);
            a = f.run(f.ours);
        }
        ours.add(a);
        peer.add(b);
        ratio.add(f.throughput ? b / a : a / b);
        std::fprintf(stderr, "  %s pair %d: %s %.3f s, %s %.3f s\n", f.name.c_str(), p + 1,
            f.ours.c_str(), a, f.peer.c_str(), b);
    }
    std::printf("%-34s %7.3f s [%.3f-%.3f]  %7.3f s [%.3f-%.3f]  %5.2fx [%.2f-%.2f] %s  load %s"
                " / %s\n",
        f.name.c_str(), ours.median(), ours.low(), ours.high(), peer.median(), peer.low(),
        peer.high(), ratio.median(), ratio.low(), ratio.high(),
        f.throughput ? "(throughput)" : "(time)     ", loadBefore.c_str(), loadAverage().c_str());
    std::fflush(stdout);
}

// The bench's own databases for the cold opens and the compaction, written once per run of
// --pairs (in this process; nothing here is measured).
void buildPairSources(bool open, bool compaction, uint64_t &liveBytes)
{
    if (open) {
        for (const char *who : {"zell", "leveldb"}) {
            Engine &e = engine(who);
            const fs::path dir = root / (std::string("open-") + who);
            fs::remove_all(dir);
            e.open(dir);
            fillUntimed(e, true);
            e.close();
        }
    }
    if (compaction) {
        // The box after fillrandom and overwrite, as the single-process run leaves it.
        const fs::path dir = root / "compaction-source";
        fs::remove_all(dir);
        {
            ZellEngine z;
            z.open(dir);
            fillUntimed(z, true);
            for (size_t i = 0; i < entries; ++i)
                z.put(randomPicks[i], valueFor(i + 7));
            check(z.box->deadFrames() > 0, "the compaction source has no dead frame");
            z.close();
        }
        const fs::path probe = root / "compaction-probe";
        fs::remove_all(probe);
        fs::create_directories(probe);
        fs::copy_file(dir / "bench.zell", probe / "bench.zell");
        ZellEngine z;
        z.open(probe);
        z.box->compact();
        liveBytes = z.box->fileLength();
        z.close();
        fs::remove_all(probe);
    }
    ::sync();
}

int pairsMode(int pairs, const std::string &only)
{
    const auto wanted = [&](const std::string &name) {
        if (only.empty())
            return true;
        for (size_t at = 0; at <= only.size();) {
            const size_t comma = std::min(only.find(',', at), only.size());
            if (name.rfind(only.substr(at, comma - at), 0) == 0)
                return true;
            at = comma + 1;
        }
        return false;
    };
    std::vector<PairFigure> figures;
    for (const char *w : {"fillseq", "fillrandom", "overwrite", "readrandom"}) {
        const std::string workload = w;
        figures.push_back({workload, true, [workload](const std::string &who) {
                               return runChild("--pair-child=" + workload + " --engine=" + who
                                   + " '--open-dir=" + (root / ("run-" + who)).string() + "'")[0];
                           }});
    }
    figures.push_back({"open (bench's box; peer opens + scans)", false, [](const std::string &who) {
                           const fs::path dir = root / ("open-" + who);
                           dropCaches(dir);
                           return runChild(
                               "--open-child=" + who + " '--open-dir=" + dir.string() + "'")[0];
                       }});
    const auto study = [](const std::string &set, const std::string &box) {
        return [set, box](const std::string &who) {
            const fs::path dir = root / set / (who == "zell" ? box : who);
            dropCaches(dir);
            return runChild("--open-child=" + who + " '--open-dir=" + dir.string() + "'")[0];
        };
    };
    figures.push_back({"cold open 1M small, as written", false, study("study-small", "zell")});
    figures.push_back(
        {"cold open 1M small, compacted", false, study("study-small", "zell-compacted")});
    figures.push_back({"cold open 1M tasks, as written", false, study("study-tasks", "zell")});
    figures.push_back(
        {"cold open 1M tasks, compacted", false, study("study-tasks", "zell-compacted")});
    uint64_t liveBytes = 0;
    figures.push_back({"compaction (peer: plain copy + fsync)", false,
        [&liveBytes](const std::string &who) {
            return runChild("--pair-child=compaction --engine=" + who
                + " --live-bytes=" + std::to_string(liveBytes)
                + " '--open-dir=" + (root / "compaction-source").string() + "'")[0];
        },
        "zell", "copy"});

    bool needOpen = false, needCompaction = false, needSmall = false, needTasks = false;
    for (const PairFigure &f : figures) {
        if (!wanted(f.name))
            continue;
        needOpen |= f.name.rfind("open (", 0) == 0;
        needCompaction |= f.name.rfind("compaction", 0) == 0;
        needSmall |= f.name.find("1M small") != std::string::npos;
        needTasks |= f.name.find("1M tasks") != std::string::npos;
    }
    buildPairSources(needOpen, needCompaction, liveBytes);
    if (needSmall) {
        buildStudy(root / "study-small", false);
        buildCompactedCopy(root / "study-small");
    }
    if (needTasks) {
        buildStudy(root / "study-tasks", true);
        buildCompactedCopy(root / "study-tasks");
    }
    std::printf("\n%zu entries; %d pairs per figure, each run a fresh process, in turns (ours, "
                "peer, peer, ours, ...); cold opens after dropping the page cache.\n",
        entries, pairs);
    std::printf("%-34s %-26s %-26s %s\n", "figure", "zell: median [range]", "peer: median [range]",
        "per-pair ratio: median [range]   load average before / after");
    for (const PairFigure &f : figures) {
        if (wanted(f.name))
            runPairs(f, pairs);
    }
    return 0;
}

// ---- summary

void printSummary()
{
    const char *peers[] = {"leveldb", "sqlite"};
    std::printf("\n%-13s %14s %14s %14s %10s %10s\n", "workload", "zell", "leveldb", "sqlite",
        "vs leveldb", "vs sqlite");
    const char *throughputRows[]
        = {"fillseq", "fillrandom", "overwrite", "readrandom", "readseq", "readseq again"};
    for (const char *row : throughputRows) {
        auto &r = seconds[row];
        auto opsPerSecond = [&](const char *who) { return double(entries) / r[who]; };
        std::printf("%-13s %10.0f op/s %10.0f op/s %10.0f op/s %9.2fx %9.2fx\n", row,
            opsPerSecond("zell"), opsPerSecond("leveldb"), opsPerSecond("sqlite"),
            r["leveldb"] / r["zell"], r["sqlite"] / r["zell"]);
    }
    auto &o = seconds["open"];
    std::printf("%-13s %12.3f s %12.3f s %12.3f s %9.2fx %9.2fx   (time; peers open + scan)\n",
        "open", o["zell"], o["leveldb"], o["sqlite"], o["zell"] / o["leveldb"],
        o["zell"] / o["sqlite"]);
    auto &c = seconds["compaction"];
    std::printf("%-13s %12.3f s %12.3f s %12.3f s %9.2fx %9.2fx   (time)\n", "compaction",
        c["zell"], c["leveldb"], c["sqlite"], c["zell"] / c["leveldb"], c["zell"] / c["sqlite"]);
    (void)peers;

    std::printf("\ntargets:\n");
    auto ratio = [&](const char *row) { return seconds[row]["leveldb"] / seconds[row]["zell"]; };
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("  fillseq     %.2fx LevelDB throughput (>= 1.2)  %s\n", ratio("fillseq"),
        verdict(ratio("fillseq") >= 1.2));
    std::printf("  fillrandom  %.2fx LevelDB throughput (>= 1.0)  %s\n", ratio("fillrandom"),
        verdict(ratio("fillrandom") >= 1.0));
    std::printf("  overwrite   %.2fx LevelDB throughput (>= 1.2)  %s\n", ratio("overwrite"),
        verdict(ratio("overwrite") >= 1.2));
    std::printf("  readrandom  %.2fx LevelDB throughput (>= 2.0)  %s\n", ratio("readrandom"),
        verdict(ratio("readrandom") >= 2.0));
    const double openVsScan = o["zell"] / seconds["readseq"]["leveldb"];
    std::printf("  open        %.2fx LevelDB's readseq time (<= 2.0)  %s  [%.2fx its cold "
                "open + scan]\n",
        openVsScan, verdict(openVsScan <= 2.0), o["zell"] / o["leveldb"]);
    const double copyRatio = c["zell"] / c["plain copy"];
    std::printf("  compaction  %.2fx a plain copy of the live bytes (<= 2.0)  %s  [copy %.3f s]\n",
        copyRatio, verdict(copyRatio <= 2.0), c["plain copy"]);
    // Engines left out with --benchmark_filter have no database.
    const auto sizeOf = [](const char *who) {
        return randomDirs.count(who) ? double(directorySize(randomDirs[who])) / 1e6 : 0.0;
    };
    std::printf("\nfile sizes after the run: zell %.1f MB, leveldb %.1f MB, sqlite %.1f MB\n",
        sizeOf("zell"), sizeOf("leveldb"), sizeOf("sqlite"));
}

// The first engine to run should not pay for the first touches of the disk and the heap.
void warmUp()
{
    ZellEngine warm;
    warm.open(root / "warm-up");
    for (size_t i = 0; i < std::min<size_t>(entries, 100000); ++i)
        warm.put(i, valueFor(i));
    warm.close();
    fs::remove_all(root / "warm-up");
    ::sync();
}

void registerAll()
{
    const std::vector<std::string> who = {"zell", "leveldb", "sqlite"};
    auto add = [](const std::string &name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (const auto &w : who)
        add("fillseq/" + w, [w](benchmark::State &s) { fill(s, w, false); });
    for (const auto &w : who)
        add("fillrandom/" + w, [w](benchmark::State &s) { fill(s, w, true); });
    for (const auto &w : who)
        add("overwrite/" + w, [w](benchmark::State &s) { overwrite(s, w); });
    for (const auto &w : who)
        add("readrandom/" + w, [w](benchmark::State &s) { readRandom(s, w); });
    for (const auto &w : who)
        add("readseq/" + w, [w](benchmark::State &s) { readSeq(s, w, "readseq"); });
    // The first ordered read after fillrandom also links the keys that were written out of
    // order (see key_skip_list.h); the second pass shows the steady state.
    for (const auto &w : who)
        add("readseq_again/" + w, [w](benchmark::State &s) { readSeq(s, w, "readseq again"); });
    for (const auto &w : who)
        add("open/" + w, [w](benchmark::State &s) { openCold(s, w); });
    add("compaction/plain_copy", [](benchmark::State &s) { plainCopy(s); });
    for (const auto &w : who)
        add("compaction/" + w, [w](benchmark::State &s) { compaction(s, w); });
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    std::string openChild, openDir;
    int studyRuns = 0;
    int firstReads = 0;
    int scans = 0;
    std::string scanChildOf;
    std::string firstReadChildOf;
    bool tasks = false;
    int pairs = 0;
    std::string only, pairChildOf, engineName;
    uint64_t liveBytes = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--entries=", 0) == 0)
            entries = std::stoul(arg.substr(10));
        else if (arg.rfind("--dir=", 0) == 0)
            root = arg.substr(6);
        else if (arg.rfind("--open-child=", 0) == 0)
            openChild = arg.substr(13);
        else if (arg.rfind("--open-dir=", 0) == 0)
            openDir = arg.substr(11);
        else if (arg.rfind("--open-study=", 0) == 0)
            studyRuns = std::stoi(arg.substr(13));
        else if (arg.rfind("--first-read=", 0) == 0)
            firstReads = std::stoi(arg.substr(13));
        else if (arg.rfind("--first-read-child=", 0) == 0)
            firstReadChildOf = arg.substr(19);
        else if (arg.rfind("--scan=", 0) == 0)
            scans = std::stoi(arg.substr(7));
        else if (arg.rfind("--scan-child=", 0) == 0)
            scanChildOf = arg.substr(13);
        else if (arg == "--tasks")
            tasks = true;
        else if (arg.rfind("--pairs=", 0) == 0)
            pairs = std::stoi(arg.substr(8));
        else if (arg.rfind("--only=", 0) == 0)
            only = arg.substr(7);
        else if (arg.rfind("--pair-child=", 0) == 0)
            pairChildOf = arg.substr(13);
        else if (arg.rfind("--engine=", 0) == 0)
            engineName = arg.substr(9);
        else if (arg.rfind("--live-bytes=", 0) == 0)
            liveBytes = std::stoull(arg.substr(13));
        else
            rest.push_back(argv[i]);
    }
    if (!firstReadChildOf.empty()) {
        prepare();
        firstReadChild(firstReadChildOf, openDir, tasks);
    }
    if (!scanChildOf.empty())
        scanChild(scanChildOf, openDir);
    if (!pairChildOf.empty())
        pairChild(pairChildOf, engineName, openDir, liveBytes);
    if (!openChild.empty()) {
        const double took = openAndRead(openChild, openDir);
        std::printf("%.6f %.1f %.1f\n", took, residentMegabytes(), peakMegabytes());
        std::fflush(stdout);
        ::_exit(0); // skip closing: only the opening is measured
    }
    if (root.empty())
        root = fs::current_path() / "store_bench_data";
    if (studyRuns > 0) {
        // The study sets are kept under --dir between runs; they take a while to write.
        fs::create_directories(root);
        prepare();
        return openStudy(studyRuns);
    }
    if (pairs > 0) {
        fs::create_directories(root);
        prepare();
        return pairsMode(pairs, only);
    }
    if (scans > 0) {
        fs::create_directories(root);
        prepare();
        return scanPairs(scans);
    }
    if (firstReads > 0) {
        fs::create_directories(root);
        prepare();
        return firstReadPairs(firstReads);
    }
    fs::remove_all(root);
    fs::create_directories(root);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    prepare();
    warmUp();
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    for (auto &[name, e] : engines) {
        if (randomDirs.count(name))
            e->close();
    }
    benchmark::Shutdown();
    fs::remove_all(root);
    return 0;
}
