// A child for the tests of child processes and crash dumps:
//   descriptors               prints the numbers of its open descriptors, blank-separated
//   hang                      prints "waiting" and sleeps until it is killed
//   crash <how> <folder> <log> sets up crash reporting and crashes: segfault, abort,
//                             exception, thread-exception, pure-virtual or stack-overflow

#include "lu/exception.h"
#include "service/UCrashHandler.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace crash_test {

// Calls its pure virtual function while the derived part does not exist yet, through a
// pointer the compiler cannot see through. Outside the anonymous namespace, so that the
// compiler cannot know every override and call the only one directly.
struct TEarlyCaller;
void CallRun(TEarlyCaller* caller);
void (*volatile CallRunThrough)(TEarlyCaller*) = CallRun;
struct TEarlyCaller {
  TEarlyCaller() { CallRunThrough(this); }
  virtual ~TEarlyCaller() = default;
  virtual void Run() = 0;
};
void CallRun(TEarlyCaller* caller) { caller->Run(); }
struct TLateCallee : TEarlyCaller {
  void Run() override {}
};

}  // namespace crash_test

namespace {

int PrintDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const int last = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536 ? 65536 : static_cast<int>(limit.rlim_cur);
  std::string seen;
  for (int fd = 0; fd < last; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) seen += (seen.empty() ? "" : " ") + std::to_string(fd);
  }
  std::printf("%s\n", seen.c_str());
  return 0;
}

volatile bool KeepRecursing = true;

int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (!KeepRecursing) return 0;
  return Recurse(depth + 1) + frame[0];
}

int Crash(const std::string& how) {
  if (how == "segfault") {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (how == "abort") {
    std::abort();
  } else if (how == "exception") {
    throw lu::exception("thrown on purpose");
  } else if (how == "thread-exception") {
    std::thread([] { throw lu::exception("thrown on a thread"); }).join();
  } else if (how == "pure-virtual") {
    crash_test::TLateCallee callee;
  } else if (how == "stack-overflow") {
    return Recurse(0);
  }
  std::fprintf(stderr, "unknown crash: %s\n", how.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "descriptors") return PrintDescriptors();
  if (mode == "hang") {
    std::printf("waiting\n");
    std::fflush(stdout);
    sleep(600);
    return 0;
  }
  if (mode == "crash" && argc == 5) {
    DudizezAzevoz::SetUpCrashReporting(argv[3], argv[4]);
    return Crash(argv[2]);
  }
  std::fprintf(stderr, "usage: child descriptors | hang | crash <how> <folder> <log>\n");
  return 2;
}
