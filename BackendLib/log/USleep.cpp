/*
 * Sleeps against a fixed steady-clock deadline, so that an early wake-up goes back to waiting
 * instead of shortening the pause.
 */
#include "log/USleep.h"

#include <chrono>
#include <thread>

namespace DudizezAzevoz {

void SleepMilliseconds(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_until(end);
}

}  // namespace DudizezAzevoz
