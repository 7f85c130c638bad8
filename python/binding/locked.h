// A chain of the binding and its lock: one call at a time, as a chain carries what waits
// from call to call. A call lets go of the GIL before it waits for the lock.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <utility>

namespace qfpython {

template <class Chain>
class Locked {
 public:
  explicit Locked(Chain chain) : chain_(std::move(chain)) {}

  // What does not change from call to call, read without the lock.
  const Chain& fixed() const { return chain_; }

  template <class Call>
  auto locked(Call&& call) {
    pybind11::gil_scoped_release released;
    const std::lock_guard lock(mutex_);
    return call(chain_);
  }

 private:
  Chain chain_;
  std::mutex mutex_;
};

}  // namespace qfpython
