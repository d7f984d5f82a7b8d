#pragma once

#include <cstddef>

namespace vorltest
{

// Counts heap allocations made by the calling thread while a scope is active. The test binary
// replaces the global operator new/delete to feed it.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    size_t start;
};

} // namespace vorltest
