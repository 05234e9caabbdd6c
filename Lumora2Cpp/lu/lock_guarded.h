#pragma once

#include <mutex>

namespace lu {

// Scoped lock for every module-level mutex of the system. At most one guard may
// be active per thread, whatever mutex it takes, so no thread ever holds two of
// these mutexes and lock-order deadlocks cannot arise.
class lock_guard {
 public:
  // A second active guard on this thread is a broken invariant; nothing is locked then.
  explicit lock_guard(std::mutex& mutex);
  lock_guard(lock_guard&& other) noexcept;
  lock_guard& operator=(lock_guard&&) = delete;
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;
  ~lock_guard();

 private:
  std::mutex* FMutex;
  bool FOwns;
};

}  // namespace lu
