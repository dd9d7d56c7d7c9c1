#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tav::store {

// The first bytes of a file mapped read-only into memory. The pages belong to the kernel's page
// cache: they are read from the file when first touched, and release() hands them back, to be
// read again (from the cache, or the disk) should they be touched once more.
//
// The file must not shrink below the mapped length while mapped: touching a page past its end
// kills the process. A box only ever cuts its file behind every frame that it keeps.
class MappedFile
{
public:
    MappedFile() = default;
    // Maps [0, length) of the open file; throws std::system_error naming `path` on failure. An
    // empty length maps nothing.
    MappedFile(int fd, uint64_t length, const std::string &path);
    ~MappedFile();
    MappedFile(MappedFile &&other) noexcept;
    MappedFile &operator=(MappedFile &&other) noexcept;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }
    bool isMapped() const { return data_ != nullptr; }

    // Gives back the whole pages inside [from, to); their bytes stay readable.
    void release(size_t from, size_t to) const;

private:
    void unmap();
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

} // namespace tav::store
