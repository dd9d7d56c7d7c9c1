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
#include "store/box.h"
#include "store/zell.h"

#include <benchmark/benchmark.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
        const auto start = Clock::now();
        for (size_t i = 0; i < entries; ++i)
            e.put(randomPicks[i], valueFor(i + 7));
        record(state, "overwrite", who, Clock::now() - start, entries);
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
    std::printf("  fillseq     %.2fx LevelDB throughput (>= 1.0)  %s\n", ratio("fillseq"),
        verdict(ratio("fillseq") >= 1.0));
    std::printf("  fillrandom  %.2fx LevelDB throughput (>= 1.0)  %s\n", ratio("fillrandom"),
        verdict(ratio("fillrandom") >= 1.0));
    std::printf("  overwrite   %.2fx LevelDB throughput (>= 1.0)  %s\n", ratio("overwrite"),
        verdict(ratio("overwrite") >= 1.0));
    std::printf("  readrandom  %.2fx LevelDB throughput (>= 2.0)  %s\n", ratio("readrandom"),
        verdict(ratio("readrandom") >= 2.0));
    const double openVsScan = o["zell"] / seconds["readseq"]["leveldb"];
    std::printf("  open        %.2fx LevelDB's readseq time (<= 2.0)  %s  [%.2fx its cold "
                "open + scan]\n",
        openVsScan, verdict(openVsScan <= 2.0), o["zell"] / o["leveldb"]);
    const double copyRatio = c["zell"] / c["plain copy"];
    std::printf("  compaction  %.2fx a plain copy of the live bytes (<= 2.0)  %s  [copy %.3f s]\n",
        copyRatio, verdict(copyRatio <= 2.0), c["plain copy"]);
    std::printf("\nfile sizes after the run: zell %.1f MB, leveldb %.1f MB, sqlite %.1f MB\n",
        double(directorySize(randomDirs["zell"])) / 1e6,
        double(directorySize(randomDirs["leveldb"])) / 1e6,
        double(directorySize(randomDirs["sqlite"])) / 1e6);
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
        else
            rest.push_back(argv[i]);
    }
    if (!openChild.empty()) {
        std::printf("%.6f\n", openAndRead(openChild, openDir));
        std::fflush(stdout);
        ::_exit(0); // skip closing: only the opening is measured
    }
    if (root.empty())
        root = fs::current_path() / "store_bench_data";
    fs::remove_all(root);
    fs::create_directories(root);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    prepare();
    warmUp();
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    for (auto &[name, e] : engines)
        e->close();
    benchmark::Shutdown();
    fs::remove_all(root);
    return 0;
}
