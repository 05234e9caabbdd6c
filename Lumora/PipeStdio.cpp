#include "PipeStdio.h"

#include "lu/exception.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr size_t InputBufferSize = 65536;
// Large enough that a chunk header and its 64 KiB chunk mostly leave in one system call.
constexpr size_t OutputBufferSize = 262144;

// Waits until fd is ready for events or the wake descriptor fires; false for the wake.
bool WaitFor(int fd, short events, int wakeFd) {
  pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if (fds[1].revents != 0) return false;
    // Readiness, a hang-up or an error: the following call reports which.
    return true;
  }
}

}  // namespace

class TPipeStandardStreams::TInputBuffer : public std::streambuf {
 public:
  TInputBuffer(int fd, int wakeFd, const std::atomic<bool>& interrupted)
      : FFd(fd), FWakeFd(wakeFd), FInterrupted(interrupted), FBuffer(InputBufferSize) {
    setg(FBuffer.data(), FBuffer.data(), FBuffer.data());
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      if (FInterrupted.load() || !WaitFor(FFd, POLLIN, FWakeFd)) return traits_type::eof();
      const ssize_t n = ::read(FFd, FBuffer.data(), FBuffer.size());
      if (n > 0) {
        setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + n);
        return traits_type::to_int_type(*gptr());
      }
      if (n == 0) return traits_type::eof();
      // A descriptor that another program left non-blocking reports "not yet": wait again.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // The stream turns this into its bad state, which the reader reports as a failed read.
      throw std::system_error(errno, std::generic_category(), "read");
    }
  }

 private:
  int FFd;
  int FWakeFd;
  const std::atomic<bool>& FInterrupted;
  std::vector<char> FBuffer;
};

class TPipeStandardStreams::TOutputBuffer : public std::streambuf {
 public:
  TOutputBuffer(int fd, int wakeFd, const std::atomic<bool>& interrupted)
      : FFd(fd), FWakeFd(wakeFd), FInterrupted(interrupted), FBuffer(OutputBufferSize) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
      FSocket = true;
    } else if (S_ISFIFO(st.st_mode)) {
      // A description of our own for the same pipe: non-blocking there leaves the shared one alone.
      FOwnFd = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ResetPut();
  }

  ~TOutputBuffer() override { CloseOwn(); }

  // The null device in place of the output; what is still buffered is dropped.
  void Close() {
    ResetPut();
    CloseOwn();
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, FFd);
      ::close(null);
    }
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto count = static_cast<size_t>(n);
    if (count > static_cast<size_t>(epptr() - pptr())) {
      if (!Flush()) return 0;
      // What would fill most of the buffer goes out directly instead of being copied first.
      if (count >= FBuffer.size() / 2) return WriteAll(s, count) ? n : 0;
    }
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
  }

  int sync() override { return Flush() ? 0 : -1; }

 private:
  void ResetPut() { setp(FBuffer.data(), FBuffer.data() + FBuffer.size()); }

  void CloseOwn() {
    if (FOwnFd >= 0) ::close(FOwnFd);
    FOwnFd = -1;
  }

  bool Flush() {
    const auto pending = static_cast<size_t>(pptr() - pbase());
    const bool ok = pending == 0 || WriteAll(pbase(), pending);
    ResetPut();
    return ok;
  }

  bool WriteAll(const char* data, size_t count) {
    const int fd = FOwnFd >= 0 ? FOwnFd : FFd;
    while (count > 0) {
      if (FInterrupted.load()) return false;
      const ssize_t n = FSocket ? ::send(fd, data, count, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, data, count);
      if (n > 0) {
        data += n;
        count -= static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(fd, POLLOUT, FWakeFd)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  int FFd;
  int FOwnFd = -1;
  bool FSocket = false;
  int FWakeFd;
  const std::atomic<bool>& FInterrupted;
  std::vector<char> FBuffer;
};

TPipeStandardStreams::TPipeStandardStreams(int inputFd, int outputFd)
    : FWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      FInputBuffer(std::make_unique<TInputBuffer>(inputFd, FWakeFd, FInterrupted)),
      FOutputBuffer(std::make_unique<TOutputBuffer>(outputFd, FWakeFd, FInterrupted)),
      FInput(FInputBuffer.get()),
      FOutput(FOutputBuffer.get()) {
  if (FWakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  FInput.tie(&FOutput);
}

TPipeStandardStreams::~TPipeStandardStreams() { ::close(FWakeFd); }

void TPipeStandardStreams::Interrupt() {
  FInterrupted.store(true);
  // The counter stays above zero, so every later wait ends at once as well.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(FWakeFd, &one, sizeof one);
}

void TPipeStandardStreams::CloseOutput() { FOutputBuffer->Close(); }

void BlockBrokenPipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace DudizezAzevoz
