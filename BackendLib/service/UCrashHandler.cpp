#include "service/UCrashHandler.h"

#include "SysUtils.h"
#include "osapi/OSApi.h"
#include "UTextHelpers.h"
#include "text/UStringRoutines.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>

namespace DudizezAzevoz {
namespace {

// Set once and never freed, so that a crash during the program's exit still finds them.
const std::string* DumpFolder = nullptr;
const std::string* SessionLog = nullptr;
// The thread that writes the dump; other crashing threads wait for the process to end.
std::atomic<int64_t> CrashingThread{0};

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Room for the handler on a stack of its own: a stack overflow leaves none on the thread's stack.
constexpr size_t AltStackSize = 256 * 1024;
constexpr size_t MaxPath = 4096 + 64;

// Text built in place without allocating, for use inside a signal handler. Text beyond the
// capacity is dropped and marks the text as cut.
template <size_t N>
class TFixedText {
 public:
  TFixedText& operator<<(const char* text) {
    for (; *text != '\0'; ++text) {
      if (FSize + 1 == N) {
        FCut = true;
        break;
      }
      FData[FSize++] = *text;
    }
    FData[FSize] = '\0';
    return *this;
  }
  // At least minDigits digits, lower-case letters above 9.
  TFixedText& Number(uint64_t value, unsigned base, int minDigits = 1) {
    char digits[64];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0 || count < minDigits);
    char reversed[65];
    for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    return *this << reversed;
  }
  const char* Text() const { return FData; }
  size_t Size() const { return FSize; }
  bool Cut() const { return FCut; }

 private:
  char FData[N] = {};
  size_t FSize = 0;
  bool FCut = false;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

template <size_t N>
bool WriteAll(int fd, const TFixedText<N>& text) {
  return WriteAll(fd, text.Text(), text.Size());
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    default:
      return "unknown";
  }
}

// A random GUID in its 36-character lower-case form; from the clock when no random bytes come.
void MakeDumpId(char (&id)[37]) {
  uint8_t bytes[16];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                 (static_cast<uint64_t>(getpid()) << 44);
    for (uint8_t& byte : bytes) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<uint8_t>(x >> 56);
    }
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
  size_t at = 0;
  for (size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id[at++] = '-';
    id[at++] = "0123456789abcdef"[bytes[i] >> 4];
    id[at++] = "0123456789abcdef"[bytes[i] & 0x0f];
  }
  id[at] = '\0';
}

// The dump: what happened, where, the backtrace of the crashing thread and the memory map
// that resolves its addresses. False when any part could not be written.
bool WriteDump(const char* path, const char* reason, const void* address) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  TFixedText<MaxPath + 1024> head;
  head << "Lumora crash dump\nreason: " << reason << "\naddress: 0x";
  head.Number(reinterpret_cast<uintptr_t>(address), 16, 16) << "\nprocess: ";
  head.Number(static_cast<uint64_t>(getpid()), 10) << "\nthread: ";
  head.Number(static_cast<uint64_t>(syscall(SYS_gettid)), 10)
      << "\nsession log: " << SessionLog->c_str() << "\nbacktrace:\n";
  bool ok = WriteAll(fd, head);
  void* frames[128];
  backtrace_symbols_fd(frames, backtrace(frames, 128), fd);
  ok = WriteAll(fd, "memory map:\n", 12) && ok;
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  ok = maps >= 0 && ok;
  char buffer[4096];
  for (ssize_t n; maps >= 0 && (n = read(maps, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || !WriteAll(fd, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (maps >= 0) close(maps);
  return close(fd) == 0 && ok;
}

[[noreturn]] void HandleCrash(const char* reason, const void* address) {
  const int64_t self = syscall(SYS_gettid);
  int64_t writer = 0;
  if (!CrashingThread.compare_exchange_strong(writer, self)) {
    if (writer == self) _exit(CrashExitCode);  // writing the dump crashed
    for (;;) pause();
  }
  char id[37];
  MakeDumpId(id);
  TFixedText<MaxPath> path;
  path << DumpFolder->c_str() << id << ".dmp";
  const bool written = !path.Cut() && WriteDump(path.Text(), reason, address);
  CrashDumpWritten(DumpFolder->c_str(), id, SessionLog->c_str(), written);
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  TFixedText<64> reason;
  reason << "signal ";
  reason.Number(static_cast<uint64_t>(signal), 10) << " (" << SignalName(signal) << ")";
  HandleCrash(reason.Text(), info != nullptr ? info->si_addr : nullptr);
}

[[noreturn]] void OnTerminate() {
  TFixedText<1024> reason;
  reason << "std::terminate";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      reason << ": unhandled exception: " << e.what();
    } catch (...) {
      reason << ": unhandled exception of a type not derived from std::exception";
    }
  } else {
    reason << " without an exception (a pure virtual call or a direct call)";
  }
  HandleCrash(reason.Text(), nullptr);
}

}  // namespace

void SetUpCrashReporting(const std::string& folder, const std::string& sessionLogPath) {
  if (OSApi::IsDebuggerPresent() || DumpFolder != nullptr) return;
  if (!DirectoryExists(folder) && !CreateDir(folder)) {
    std::cerr << "Failed to initialize crash reporting: " << EscapeControlBytes(folder) << "\n" << std::flush;
    return;
  }
  DumpFolder = new std::string(IncludeTrailingPathDelimiter(folder));
  SessionLog = new std::string(sessionLogPath);
  // The first backtrace loads the unwinder, which allocates; in the handler that could deadlock.
  void* frame[1];
  backtrace(frame, 1);
  stack_t stack{};
  stack.ss_sp = new char[AltStackSize];
  stack.ss_size = AltStackSize;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // The handler stays installed: a second thread that faults while the dump is written must
  // wait in it, not take the default action that ends the process without the exit code.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : FatalSignals) sigaction(signal, &action, nullptr);
  std::set_terminate(OnTerminate);
}

void CrashDumpWritten(const char* folder, const char* dumpId, const char* sessionLogPath, bool succeeded) {
  TFixedText<128> report;
  report << "Written crash dump: " << (succeeded ? "1" : "0") << "\nid: " << dumpId << "\n";
  WriteAll(2, report);
  TFixedText<MaxPath> path;
  path << folder << dumpId << ".txt";
  const int fd = path.Cut() ? -1 : open(path.Text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    TFixedText<MaxPath> content;
    content << sessionLogPath << "\n";
    WriteAll(fd, content);
    close(fd);
  }
  _exit(CrashExitCode);
}

}  // namespace DudizezAzevoz
