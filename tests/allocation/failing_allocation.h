#ifndef LORVEX_TESTS_ALLOCATION_FAILING_ALLOCATION_H_
#define LORVEX_TESTS_ALLOCATION_FAILING_ALLOCATION_H_

// Allocation failures on demand, for the paths that only an exhausted heap
// takes. This binary's operator new counts every allocation of the process;
// while a FailingAllocation lives, the allocation that it names throws
// std::bad_alloc instead. Only the tests of this folder are linked with it,
// so no other test runs on a replaced operator new.

long AllocationCount();

class FailingAllocation {
 public:
  // Makes the `allocation`-th allocation from now (0 the next) fail.
  explicit FailingAllocation(long allocation);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the allocation was reached, and failed.
  bool Failed() const;
};

#endif  // LORVEX_TESTS_ALLOCATION_FAILING_ALLOCATION_H_
