// Counts C++ heap allocations made through operator new, so that a test can show that a whole
// activation allocates nothing.
#pragma once

#include <cstdint>

namespace vorlent::testing {

// Allocations since the program started.
uint64_t AllocationCount();

// Counts the allocations made while it lives.
class AllocationScope {
 public:
  AllocationScope() : start_(AllocationCount()) {}
  uint64_t count() const { return AllocationCount() - start_; }

 private:
  uint64_t start_;
};

}  // namespace vorlent::testing
