#include "failing_allocation.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace {

std::atomic<long> g_allocations{0};
std::atomic<long> g_allocationsBeforeFailure{-1};  // none fails while negative

void* NextOperatorNew(std::size_t size) {
  using OperatorNew = void* (*)(std::size_t);
  static const auto next = reinterpret_cast<OperatorNew>(dlsym(RTLD_NEXT, "_Znwm"));
  return next(size);
}

}  // namespace

// Every allocation still comes from the operator new that the binary would
// use otherwise (the sanitizers' included), and its operator delete frees it.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (g_allocationsBeforeFailure.load() >= 0 && g_allocationsBeforeFailure.fetch_sub(1) == 0) {
    throw std::bad_alloc();
  }
  return NextOperatorNew(size);
}

long AllocationCount() { return g_allocations; }

FailingAllocation::FailingAllocation(long allocation) { g_allocationsBeforeFailure = allocation; }

FailingAllocation::~FailingAllocation() { g_allocationsBeforeFailure = -1; }

bool FailingAllocation::Failed() const { return g_allocationsBeforeFailure < 0; }
