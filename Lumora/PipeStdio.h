#pragma once

#include <atomic>
#include <istream>
#include <memory>
#include <ostream>

namespace DudizezAzevoz {

// The pipe server's standard input and output as C++ streams over the two descriptors, with a
// way out that the standard streams lack: after Interrupt every read, also one that waits
// already, ends as at the end of the input, and every write fails, also one that waits for a
// front end that has stopped reading. So a server that stops on its own can always end its
// I/O thread. Writes never wait inside the system call where the descriptor allows that
// (pipes and sockets), and never raise SIGPIPE for a socket.
class TPipeStandardStreams {
 public:
  TPipeStandardStreams(int inputFd = 0, int outputFd = 1);
  TPipeStandardStreams(const TPipeStandardStreams&) = delete;
  TPipeStandardStreams& operator=(const TPipeStandardStreams&) = delete;
  ~TPipeStandardStreams();

  std::istream& Input() { return FInput; }
  // Tied to Input: a read flushes what was written.
  std::ostream& Output() { return FOutput; }

  void Interrupt();
  // Points the output descriptor at the null device, so that the front end sees the end of our
  // output; unwritten bytes are dropped. Repeatable.
  void CloseOutput();

 private:
  class TInputBuffer;
  class TOutputBuffer;

  int FWakeFd;
  std::atomic<bool> FInterrupted{false};
  std::unique_ptr<TInputBuffer> FInputBuffer;
  std::unique_ptr<TOutputBuffer> FOutputBuffer;
  std::istream FInput;
  std::ostream FOutput;
};

// Blocks SIGPIPE for the calling thread, so that its writes into a closed pipe fail with EPIPE
// instead of ending the process.
void BlockBrokenPipeSignal();

}  // namespace DudizezAzevoz
