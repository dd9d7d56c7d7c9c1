/*
 * Maps the front of an open file read-only and gives the mapping back exactly once. The pointer
 * and the size are set together after mmap succeeds, and a move takes both and leaves the source
 * empty, so its destructor unmaps nothing.
 */
#include "store/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tav::store {

MappedFile::MappedFile(int fd, uint64_t length, const std::string &path)
{
    // mmap rejects a length of zero, so an empty file stays unmapped with a null pointer.
    if (length == 0)
        return;
    void *at = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), "Could not map " + path);
    data_ = static_cast<const uint8_t *>(at);
    size_ = static_cast<size_t>(length);
}

MappedFile::~MappedFile()
{
    unmap();
}

MappedFile::MappedFile(MappedFile &&other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
{ }

MappedFile &MappedFile::operator=(MappedFile &&other) noexcept
{
    // Without this test a self-move would unmap the pages it is about to keep.
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedFile::release(size_t from, size_t to) const
{
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Rounded inward, so that bytes outside the range keep their pages: with 4096-byte pages,
    // [100, 9000) becomes [4096, 8192).
    from = (from + page - 1) / page * page;
    to = std::min(to, size_) / page * page;
    if (data_ && from < to) {
        // Clean pages of a file: dropping them loses nothing.
        ::madvise(const_cast<uint8_t *>(data_) + from, to - from, MADV_DONTNEED);
    }
}

void MappedFile::unmap()
{
    if (data_)
        ::munmap(const_cast<uint8_t *>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace tav::store
