#include "store/bulk_memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace tav::store::bulk {

namespace {

constexpr size_t hugePage = size_t(2) << 20;

// A block: its mapping starts at most one huge page before it; the offset is kept in the
// 64 bytes in front of the block.
struct Header
{
    size_t lead; // bytes from the mapping's start to the block
};
constexpr size_t headerRoom = 64;

} // namespace

void populate(void *start, size_t bytes) noexcept
{
    constexpr int populateWrite = 23; // MADV_POPULATE_WRITE, Linux 5.14 and later
    if (bytes == 0)
        return;
    // madvise takes whole pages: from the page that holds the first byte (a block below a huge
    // page starts just after its header, inside its mapping's first page).
    const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(pageSize - 1);
    if (::madvise(reinterpret_cast<void *>(first),
            bytes + (reinterpret_cast<uintptr_t>(start) - first), populateWrite)
        == 0)
        return;
    // Older kernels: touch each page with an atomic add of zero, which changes no byte.
    auto *p = static_cast<char *>(start);
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    for (size_t at = 0; at < bytes; at += page)
        __atomic_fetch_add(p + at, 0, __ATOMIC_RELAXED);
}

void *allocate(size_t bytes)
{
    // Large blocks start on a huge-page boundary (after their header) so that every one of
    // their huge pages can be one.
    const size_t mapped = bytes + headerRoom + (bytes >= hugePage ? hugePage : 0);
    void *mapping
        = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    auto start = reinterpret_cast<uintptr_t>(mapping) + headerRoom;
    if (bytes >= hugePage) {
        start = (start + hugePage - 1) & ~uintptr_t(hugePage - 1);
        ::madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
    }
    auto *header = reinterpret_cast<Header *>(start - headerRoom);
    header->lead = start - reinterpret_cast<uintptr_t>(mapping);
    populate(reinterpret_cast<void *>(start), bytes);
    return reinterpret_cast<void *>(start);
}

void release(void *block, size_t bytes) noexcept
{
    if (!block)
        return;
    const auto start = reinterpret_cast<uintptr_t>(block);
    const size_t lead = reinterpret_cast<const Header *>(start - headerRoom)->lead;
    const size_t mapped = bytes + headerRoom + (bytes >= hugePage ? hugePage : 0);
    ::munmap(reinterpret_cast<void *>(start - lead), mapped);
}

} // namespace tav::store::bulk
