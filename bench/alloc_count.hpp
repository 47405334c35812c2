#pragma once
// Counts heap allocations, so a benchmark can report how many a path makes. Include it in
// exactly one file of a benchmark program: it replaces the global allocation functions.
#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<uint64_t>& allocations() {
  static std::atomic<uint64_t> count{0};
  return count;
}

// Allocations made while f runs.
template <class F>
uint64_t allocations_in(F&& f) {
  const uint64_t before = allocations().load(std::memory_order_relaxed);
  f();
  return allocations().load(std::memory_order_relaxed) - before;
}

}  // namespace bench

// Not inlined: the compiler would otherwise pair free() with operator new at call sites.
[[gnu::noinline]] void* operator new(std::size_t n) {
  bench::allocations().fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
