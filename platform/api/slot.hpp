#pragma once
// A replaceable operation: callers call through the slot at call time, so a replacement
// (or a wrapper around the previous function) reaches every caller.
#include <functional>
#include <stdexcept>
#include <utility>

namespace kel {

template <class Sig>
class Slot;

template <class R, class... A>
class Slot<R(A...)> {
 public:
  using Fn = std::function<R(A...)>;

  Slot() = default;
  explicit Slot(Fn f) : fn_(std::move(f)) {}

  R operator()(A... args) const {
    if (!fn_) throw std::logic_error("operation is not defined");
    return fn_(std::forward<A>(args)...);
  }
  const Fn& get() const { return fn_; }
  void set(Fn f) { fn_ = std::move(f); }
  // Installs f and gives back the function it replaced, for wrappers.
  Fn replace(Fn f) { return std::exchange(fn_, std::move(f)); }
  explicit operator bool() const { return bool(fn_); }

 private:
  Fn fn_;
};

}  // namespace kel
