// A child for the tests of child processes and crash dumps:
//   descriptors               prints the numbers of its open descriptors, blank-separated
//   hang                      prints "waiting" and sleeps until it is killed
//   crash <how> <folder> <log> sets up crash reporting and crashes: segfault, abort,
//                             exception, thread-exception, pure-virtual, stack-overflow or
//                             two-threads (a second thread faults while the dump of the first
//                             is held up by a full standard error)

#include "lu/exception.h"
#include "service/UCrashHandler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace lu_test {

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

}  // namespace lu_test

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

void Segfault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

bool HoldsADump(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    found = found || (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0);
  }
  closedir(dir);
  return found;
}

// Fills the pipe of standard error, so that the crash report waits until the parent reads.
void FillStandardError() {
  const int flags = fcntl(2, F_GETFL);
  fcntl(2, F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, 'f');
  while (write(2, filler.data(), filler.size()) > 0) {
  }
  fcntl(2, F_SETFL, flags);
}

int Crash(const std::string& how, const std::string& folder) {
  if (how == "segfault") {
    Segfault();
  } else if (how == "two-threads") {
    std::thread([folder] {
      while (!HoldsADump(folder)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Segfault();
    }).detach();
    FillStandardError();
    Segfault();
  } else if (how == "abort") {
    std::abort();
  } else if (how == "exception") {
    throw lu::exception("thrown on purpose");
  } else if (how == "thread-exception") {
    std::thread([] { throw lu::exception("thrown on a thread"); }).join();
  } else if (how == "pure-virtual") {
    lu_test::TLateCallee callee;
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
    return Crash(argv[2], argv[3]);
  }
  std::fprintf(stderr, "usage: child descriptors | hang | crash <how> <folder> <log>\n");
  return 2;
}
