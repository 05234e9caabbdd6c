#include "lu/lock_guarded.h"

#include "UAssert.h"

namespace lu {
namespace {
thread_local bool unique_lock_guard_lock_active = false;
}

lock_guard::lock_guard(std::mutex& mutex) : FMutex(&mutex), FOwns(false) {
  LU_ASSERT_AT(!unique_lock_guard_lock_active, 25, "Only one lock_guard<> may be active at once.");
  unique_lock_guard_lock_active = true;
  try {
    mutex.lock();
  } catch (...) {
    // A failed lock holds nothing, so it must not block later guards of the thread.
    unique_lock_guard_lock_active = false;
    throw;
  }
  FOwns = true;
}

lock_guard::lock_guard(lock_guard&& other) noexcept : FMutex(other.FMutex), FOwns(other.FOwns) { other.FOwns = false; }

lock_guard::~lock_guard() {
  if (FOwns) {
    unique_lock_guard_lock_active = false;
    FMutex->unlock();
  }
}

}  // namespace lu
