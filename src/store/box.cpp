#include "store/box.h"

#include "store/box_storage.h"
#include "store/file_tasks.h"
#include "store/frame.h"
#include "store/key_index.h"
#include "store/utf8.h"
#include "store/value_writer.h"
#include "store/zell.h"
#include "store/zell_error.h"
#include "store/zell_list.h"

#include <unordered_map>

namespace tav::store {

namespace {

// The checksum of the frame that ends at the writer's position.
uint32_t lastCrc(const ValueWriter &w)
{
    const uint8_t *p = w.bytes().data() + w.position() - 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Runs an operation that reports through a completion and turns its outcome into a return or a
// throw. The state is shared because a held file task may finish after this returns.
template <class Start> void runSync(Start &&start)
{
    struct State
    {
        bool finished = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    start([state](std::exception_ptr error) {
        state->finished = true;
        state->error = error;
    });
    if (state->finished && state->error)
        std::rethrow_exception(state->error);
}

void report(Completion &done, std::exception_ptr error)
{
    if (done)
        done(error);
}

} // namespace

Box::Box(Zell *engine, std::string name, ValueType type, std::shared_ptr<FileTaskRunner> runner,
    std::string homePath)
    : engine_(engine)
    , name_(std::move(name))
    , type_(std::move(type))
    , storage_(std::make_unique<BoxStorage>(std::move(homePath), name_))
    , index_(std::make_unique<KeyIndex>())
    , tasks_(std::make_shared<FileTaskQueue>(std::move(runner), name_))
{ }

Box::~Box() = default;

bool Box::compactionRule(size_t liveKeys, uint64_t deadFrames)
{
    return BoxStorage::shouldCompact(liveKeys, deadFrames);
}

void Box::checkOpen() const
{
    if (!open_)
        throw ZellError("Box has already been closed.");
}

void Box::checkWritable()
{
    checkOpen();
    checkDamage();
}

void Box::checkDamage()
{
    if (refusal_.empty() && index_->damageFound().empty() && storage_->keptTailFailure().empty()
        && !storage_->mayHaveChanged())
        return; // the usual case, without a call
    if (refusal_.empty()) {
        // What a read found, what the open could not set aside, what other programs did: all
        // known without a system call in the usual case.
        if (!index_->damageFound().empty()) {
            refuse(index_->damageFound());
        } else if (!storage_->keptTailFailure().empty()) {
            refuse(damagedBox(name_,
                "its damaged end could not be kept aside (" + storage_->keptTailFailure() + ").")
                       .what());
        } else if (const std::string changed = storage_->changedFile(); !changed.empty()) {
            refuse(damagedBox(name_, changed).what());
        } else {
            return;
        }
    }
    throw DamagedBoxError(refusal_);
}

void Box::refuse(const std::string &damage)
{
    if (refusal_.empty())
        refusal_ = damage + " It takes no more writes until it is opened again.";
}

void Box::compacted()
{
    deadFramesAtFailure_ = 0;
    // The box file is a copy of frames each checked as it was copied, and nothing another
    // program did to the old one reaches it: what was found there no longer holds.
    refusal_.clear();
    index_->forgetDamage();
}

std::exception_ptr Box::noteFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DamagedBoxError &e) {
        refuse(e.what());
        return std::make_exception_ptr(DamagedBoxError(refusal_));
    } catch (...) { }
    return error;
}

Value Box::get(const Key &key, Value defaultValue) const
{
    checkOpen();
    if (const Value *v = index_->get(key))
        return *v;
    return defaultValue;
}

bool Box::containsKey(const Key &key) const
{
    checkOpen();
    return index_->contains(key);
}

std::vector<Value> Box::values() const
{
    checkOpen();
    return index_->values();
}

std::vector<Key> Box::keys() const
{
    checkOpen();
    return index_->keys();
}

size_t Box::length() const
{
    checkOpen();
    return index_->length();
}

bool Box::isEmpty() const
{
    return length() == 0;
}

void Box::put(const Key &key, Value value)
{
    if (tryPutInline(key, value))
        compactAfterWrite();
    else
        runSync([&](Completion done) { putAsync(key, std::move(value), std::move(done)); });
}

void Box::putAll(std::vector<std::pair<Key, Value>> entries)
{
    runSync([&](Completion done) { putAllAsync(std::move(entries), std::move(done)); });
}

void Box::remove(const Key &key)
{
    runSync([&](Completion done) { removeAsync(key, std::move(done)); });
}

void Box::removeAll(const std::vector<Key> &keys)
{
    runSync([&](Completion done) { removeAllAsync(keys, std::move(done)); });
}

void Box::compact()
{
    runSync([&](Completion done) { compactAsync(std::move(done)); });
}

void Box::close()
{
    runSync([&](Completion done) { closeAsync(std::move(done)); });
}

ValueWriter &Box::scratch()
{
    if (!scratch_)
        scratch_ = std::make_unique<ValueWriter>(engine_->registry());
    scratch_->clear();
    return *scratch_;
}

void Box::releaseScratch()
{
    // A huge batch leaves a huge buffer; do not keep it around.
    if (scratch_ && scratch_->position() > (size_t(4) << 20))
        scratch_.reset();
}

bool Box::tryPutInline(const Key &key, Value &value)
{
    // The common case gets no batch bookkeeping: with nothing queued and a runner that works at
    // once, the append happens first and the frame is applied after it, which nobody can tell
    // apart from apply-then-append, and a failed append leaves nothing to undo.
    checkWritable();
    if (!tasks_->canRunInline())
        return false;
    const KeyRef ref = KeyRef::of(key);
    const uint64_t hash = index_->prefetch(ref); // its slot arrives while the frame is encoded
    ValueWriter &w = scratch();
    const uint32_t length = writeFrame(w, key, &value);
    const uint32_t crc = lastCrc(w);
    const uint64_t offset = storage_->appendOffset();
    index_->prefetchEntry(hash); // its entry arrives while the frame is written
    try {
        storage_->append(w.bytes());
    } catch (...) {
        std::rethrow_exception(noteFailure(std::current_exception()));
    }
    releaseScratch();
    index_->applyWrittenPut(ref, hash, std::move(value), length, offset, crc);
    return true;
}

bool Box::compactionDue() const
{
    // After a failed compaction the dead frames it left count no more: the next attempt comes
    // when the frames that died since reach the threshold on their own.
    const uint64_t dead = index_->deadFrames();
    return open_ && refusal_.empty()
        && compactionRule(
            index_->length(), dead >= deadFramesAtFailure_ ? dead - deadFramesAtFailure_ : dead);
}

void Box::compactAfterWrite()
{
    // A failed compaction is reported by scheduleCompaction and does not fail the write.
    if (storage_->compactionRunning()) {
        if (!storage_->copyFinished())
            return;
        finishBackgroundCompaction();
    }
    if (compactionDue() && !startBackgroundCompaction())
        runSync([&](Completion done) {
            scheduleCompaction(
                [done = std::move(done)](std::exception_ptr) { done(nullptr); }, true);
        });
}

bool Box::compactionRunning() const
{
    return storage_->compactionRunning();
}

bool Box::startBackgroundCompaction()
{
    // Only where nothing is applied ahead of its append (see the class comment) and where the
    // index knows the file's dead ranges.
    if (!open_ || storage_->appendOffset() < backgroundFrom_ || !tasks_->canRunInline()
        || index_->hasPending() || !index_->deadRangesValid() || storage_->compactionScheduled())
        return false;
    try {
        storage_->startCompaction(*index_, compactionGate_);
    } catch (...) {
        compactionFailed(std::current_exception(), true);
    }
    return true;
}

void Box::finishBackgroundCompaction()
{
    try {
        storage_->finishCompaction(*index_);
        compacted();
    } catch (...) {
        compactionFailed(std::current_exception(), true);
    }
}

void Box::compactionFailed(std::exception_ptr error, bool reportFailure)
{
    // Tried again at the next threshold: a full disk may have room by then, while trying after
    // every write would copy the whole file each time.
    deadFramesAtFailure_ = index_->deadFrames();
    lastCompactionError_ = error;
    noteFailure(error);
    if (!reportFailure)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const ZellError &e) {
        detail::printNotice(e.toString());
    } catch (const std::exception &e) {
        detail::printNotice(e.what());
    } catch (...) {
        detail::printNotice("Compaction failed.");
    }
}

void Box::putAsync(const Key &key, Value value, Completion done)
{
    bool written = false;
    try {
        written = tryPutInline(key, value);
    } catch (...) {
        report(done, std::current_exception());
        return;
    }
    if (written) {
        afterWrite(std::move(done));
        return;
    }
    std::vector<BatchFrame> frames(1);
    frames[0].key = key;
    frames[0].value = std::move(value);
    writeFrames(std::move(frames), std::move(done));
}

void Box::putAllAsync(std::vector<std::pair<Key, Value>> entries, Completion done)
{
    std::vector<BatchFrame> frames;
    frames.reserve(entries.size());
    // One frame per key, as a map would hold them: a repeated key keeps its last value.
    if (entries.size() <= 8) {
        for (auto &entry : entries) {
            auto same = std::find_if(frames.begin(), frames.end(),
                [&](const BatchFrame &f) { return f.key == entry.first; });
            if (same != frames.end())
                same->value = std::move(entry.second);
            else
                frames.push_back(BatchFrame {std::move(entry.first), std::move(entry.second)});
        }
    } else {
        std::unordered_map<Key, size_t> at;
        at.reserve(entries.size());
        for (auto &[key, value] : entries) {
            auto [it, fresh] = at.try_emplace(key, frames.size());
            if (fresh)
                frames.push_back(BatchFrame {std::move(key), std::move(value)});
            else
                frames[it->second].value = std::move(value);
        }
    }
    writeFrames(std::move(frames), std::move(done));
}

void Box::removeAsync(const Key &key, Completion done)
{
    removeAllAsync(std::vector<Key> {key}, std::move(done));
}

void Box::removeAllAsync(const std::vector<Key> &keys, Completion done)
{
    try {
        checkOpen();
    } catch (...) {
        report(done, std::current_exception());
        return;
    }
    // Only keys that have a value now get a deletion frame, each once.
    std::vector<BatchFrame> frames;
    for (const Key &key : keys) {
        if (!index_->contains(key))
            continue;
        if (keys.size() > 1 && std::any_of(frames.begin(), frames.end(), [&](const BatchFrame &f) {
                return f.key == key;
            }))
            continue;
        BatchFrame f;
        f.key = key;
        f.deleted = true;
        frames.push_back(std::move(f));
    }
    writeFrames(std::move(frames), std::move(done));
}

void Box::writeFrames(std::vector<BatchFrame> frames, Completion done)
{
    bool written = false;
    try {
        checkWritable();
        if (frames.empty()) {
            report(done, nullptr);
            return;
        }
        // Encode first: a value that cannot be written fails the call before anything changes.
        ValueWriter &w = scratch();
        for (BatchFrame &f : frames) {
            f.length = writeFrame(w, f.key, f.deleted ? nullptr : &f.value);
            f.crc = lastCrc(w);
        }
        if (tasks_->canRunInline()) {
            uint64_t offset = storage_->appendOffset();
            try {
                storage_->append(w.bytes());
            } catch (...) {
                std::rethrow_exception(noteFailure(std::current_exception()));
            }
            releaseScratch();
            for (BatchFrame &f : frames) {
                index_->applyWritten(
                    KeyRef::of(f.key), std::move(f.value), f.deleted, f.length, offset, f.crc);
                offset += f.length;
            }
            written = true;
        }
    } catch (...) {
        report(done, std::current_exception());
        return;
    }
    if (written)
        afterWrite(std::move(done));
    else
        queueBatch(std::move(frames), std::move(done));
}

void Box::queueBatch(std::vector<BatchFrame> frames, Completion done)
{
    // The scratch buffer holds the encoded batch: the task takes its own copy.
    const auto encoded = scratch_->bytes();
    std::vector<uint8_t> bytes(encoded.begin(), encoded.end());
    releaseScratch();
    if (!index_->beginBatch(std::move(frames))) {
        report(done, nullptr);
        return;
    }
    auto self = shared_from_this();
    const uint64_t size = bytes.size();
    tasks_->push(
        FileTaskRunner::Kind::Append,
        [self, bytes = std::move(bytes)] {
            // What the box found while the batch waited counts as well.
            self->checkDamage();
            self->storage_->append(bytes);
        },
        [self, size, done = std::move(done)](std::exception_ptr error) mutable {
            if (error) {
                error = self->noteFailure(error);
                self->index_->cancelBatch();
                report(done, error);
                return;
            }
            self->index_->commitBatch(self->storage_->appendOffset() - size);
            self->afterWrite(std::move(done));
        });
}

void Box::afterWrite(Completion done)
{
    if (storage_->compactionRunning()) {
        if (!storage_->copyFinished()) {
            report(done, nullptr);
            return;
        }
        finishBackgroundCompaction();
    }
    if (compactionDue() && !startBackgroundCompaction()) {
        // The write's frames are on disk: whatever the compaction does, the write succeeded.
        scheduleCompaction(
            [done = std::move(done)](std::exception_ptr) mutable { report(done, nullptr); }, true);
        return;
    }
    report(done, nullptr);
}

void Box::compactAsync(Completion done)
{
    try {
        // Allowed on a damaged box: the copy checks every frame it takes, and a copy in place
        // is a sound file again. Not over a damaged end the open could not keep aside.
        checkOpen();
        if (!storage_->keptTailFailure().empty())
            checkDamage();
        if (storage_->compactionRunning()) {
            // The copy under way first; what died since is compacted below.
            try {
                storage_->finishCompaction(*index_);
                compacted();
            } catch (...) {
                compactionFailed(std::current_exception(), false);
                throw;
            }
        }
    } catch (...) {
        report(done, std::current_exception());
        return;
    }
    if (index_->deadFrames() == 0) {
        report(done, nullptr);
        return;
    }
    scheduleCompaction(std::move(done), false);
}

void Box::scheduleCompaction(Completion done, bool reportFailure)
{
    if (storage_->compactionScheduled()) {
        // One is queued: none starts besides it.
        report(done, nullptr);
        return;
    }
    storage_->setCompactionScheduled(true);
    auto self = shared_from_this();
    auto deferred = std::make_shared<bool>(false);
    tasks_->push(
        FileTaskRunner::Kind::Compact,
        [self, deferred] {
            // Writes that are applied in memory but not yet on disk keep what they replaced only
            // in memory; a rollback restores it and it must still be in the file then. So the
            // copy waits until no write is pending (they are queued behind this task).
            if (self->index_->hasPending()) {
                *deferred = true;
                return;
            }
            self->storage_->compact(*self->index_);
        },
        [self, deferred, reportFailure, done = std::move(done)](std::exception_ptr error) mutable {
            if (error) {
                self->storage_->setCompactionScheduled(false);
                self->compactionFailed(error, reportFailure);
                report(done, error);
                return;
            }
            self->storage_->setCompactionScheduled(false);
            if (!*deferred)
                self->compacted();
            if (*deferred && self->open_) {
                // Again behind the writes that were pending; this caller waits for that one.
                self->scheduleCompaction(std::move(done), reportFailure);
                return;
            }
            report(done, nullptr);
        });
}

void Box::closeAsync(Completion done)
{
    beginClose(std::move(done), true);
}

void Box::beginClose(Completion done, bool forgetInEngine)
{
    if (!open_) {
        report(done, nullptr);
        return;
    }
    if (storage_->compactionRunning())
        finishBackgroundCompaction(); // a failure is reported; the box file is whole either way
    open_ = false;
    index_->closeEvents();
    if (forgetInEngine && engine_)
        engine_->forgetBox(name_, this);
    auto self = shared_from_this();
    tasks_->push(
        FileTaskRunner::Kind::Close,
        [self] {
            self->index_->setFile(-1);
            self->storage_->close();
        },
        [done = std::move(done)](std::exception_ptr error) mutable { report(done, error); });
}

int Box::watch(std::function<void(const BoxChangeEvent &)> listener)
{
    checkOpen();
    return index_->subscribe(std::move(listener));
}

void Box::unwatch(int id)
{
    index_->unsubscribe(id);
}

std::shared_ptr<StoredEntry> Box::entry(const Key &key)
{
    checkOpen();
    return index_->entry(key);
}

uint64_t Box::deadFrames() const
{
    return index_->deadFrames();
}

uint64_t Box::fileLength() const
{
    return storage_->appendOffset();
}

const std::string &Box::path() const
{
    return storage_->boxPath();
}

size_t Box::pendingWrites() const
{
    return index_->pendingCount();
}

} // namespace tav::store
