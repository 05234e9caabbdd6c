#pragma once

// A client of the pipe protocol that drives a server process from outside: it starts the
// program with its standard input and output connected to this process and its standard error
// written to a file, sends request lines and reads reply frames. Every wait gives up after a
// generous limit with a PipeClientError, so that a server that hangs fails a test instead of
// hanging it.

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumora_test {

struct PipeClientError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How the server's standard input and output are connected: pipes, or stream sockets as node.js
// gives them to its children.
enum class PipeTransport { Pipe, Socket };

struct ReplyFrame {
  std::string raw;     // every byte of the frame
  std::string header;  // the header block
  std::vector<uint32_t> chunkSizes;
  std::string body;  // the chunks joined
};

// The little-endian 32-bit form the frames use.
std::string LittleEndian32(uint32_t value);
// A whole frame with that header block and those body chunks.
std::string Frame(std::string_view header, const std::vector<std::string>& chunks);

class PipeClient {
 public:
  PipeClient(const std::string& program, const std::vector<std::string>& args, const std::string& stderrPath,
             PipeTransport transport = PipeTransport::Pipe);
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;
  // Kills a server that still runs.
  ~PipeClient();

  void Send(std::string_view bytes);
  void SendLine(std::string_view line) { Send(std::string(line) + "\r\n"); }
  void CloseInput();

  std::string ReadExactly(size_t count);
  ReplyFrame ReadReply();
  ReplyFrame Request(std::string_view line) {
    SendLine(line);
    return ReadReply();
  }
  // Everything up to the end of the server's output.
  std::string ReadToEnd();
  // For large bodies: what ReadReply and ReadToEnd read, dropped as it comes; the body's size.
  uint64_t SkipReply();
  uint64_t SkipToEnd();
  // The exit code; a server that does not end is killed and reported.
  int WaitForExit();

 private:
  // Up to count bytes; 0 at the end of the output.
  size_t ReadSome(char* buffer, size_t count);
  void Skip(size_t count);

  pid_t FPid = -1;
  int FInput = -1;   // the server's standard input
  int FOutput = -1;  // the server's standard output
  bool FSocket = false;
};

// The server's standard error so far.
std::string FileText(const std::string& path);
// Waits until the file holds the text; false when it never does within the limit.
bool WaitForText(const std::string& path, std::string_view text);

}  // namespace lumora_test
