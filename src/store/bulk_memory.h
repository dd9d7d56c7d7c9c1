#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tav::store {

// Memory for the engine's large working arrays (an open's blocks and sort arrays, a compaction's
// frame lists): from 1 MiB on, a mapping of its own, in huge pages where the system has them,
// with every page faulted in by one call before it is handed out. Fresh memory touched a page
// at a time costs a fault per 4 KiB page, which on some virtual machines takes longer than
// filling the page; one call for the whole block takes a fraction of that.
namespace bulk {

constexpr size_t threshold = size_t(1) << 20;

// At least `bytes` bytes, aligned to 64; the pages are faulted in, their bytes zero.
void *allocate(size_t bytes);
void release(void *block, size_t bytes) noexcept;
// Faults in the pages of [start, start + bytes) at once, writable, leaving their bytes as they
// are (writes into them meanwhile, from other threads too, are safe).
void populate(void *start, size_t bytes) noexcept;

} // namespace bulk

// A std::allocator that takes blocks of bulk::threshold bytes or more from bulk::allocate.
template <class T> struct BulkAllocator
{
    using value_type = T;

    BulkAllocator() = default;
    template <class U> BulkAllocator(const BulkAllocator<U> &) noexcept { }

    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes >= bulk::threshold)
            return static_cast<T *>(bulk::allocate(bytes));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes >= bulk::threshold)
            bulk::release(p, bytes);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U> friend bool operator==(const BulkAllocator &, const BulkAllocator<U> &)
    {
        return true;
    }
};

template <class T> using BulkVector = std::vector<T, BulkAllocator<T>>;

} // namespace tav::store
