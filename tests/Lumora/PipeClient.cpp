/*
 * Starts a server process on two channels and speaks its framed protocol over them. Requests leave
 * through Send; replies come back through ReadSome, on which the exact, skipping and read-to-end
 * readers are built. A reply is a header size, the header, an end marker, then sized chunks up to
 * a second end marker, with all sizes in little-endian form. The readers share one stream
 * position, so a reply must be consumed whole before the next one is read. WaitForExit gives up
 * the process id once the child has been collected, and the destructor kills and collects a child
 * that is still held.
 */
#include "PipeClient.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lumora_test {
namespace {

// Far above anything a working server needs; only a hang reaches it.
constexpr int LimitMs = 60000;
// Stands where a chunk size would, so no chunk can have this size.
constexpr uint32_t EndMarker = 0xFFFFFFFF;

// fds[0] is the end the reading side uses, fds[1] the writing side's.
void MakeChannel(PipeTransport transport, int fds[2]) {
  // Close-on-exec keeps this process's ends out of the child. A child that inherited the writing
  // end of its own input would never see that input end.
  const int r = transport == PipeTransport::Socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds)
                                                   : ::pipe2(fds, O_CLOEXEC);
  if (r != 0) throw PipeClientError(std::string("cannot make a channel: ") + std::strerror(errno));
}

// A hang-up or error on the descriptor also counts as ready, and the read or write that follows
// reports it. A signal restarts the wait with the full limit.
void WaitReady(int fd, short events, const char* what) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, LimitMs);
  } while (r < 0 && errno == EINTR);
  if (r == 0) throw PipeClientError(std::string("timed out: ") + what);
  if (r < 0) throw PipeClientError(std::string("poll failed: ") + std::strerror(errno));
}

// Needs at least four bytes. The cast to uint8_t keeps bytes from 0x80 up from being
// sign-extended; 25 00 00 00 gives 0x25, which is 37.
uint32_t FromLittleEndian(std::string_view bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
  return value;
}

}  // namespace

// 65536 is 0x00010000 and becomes the bytes 00 00 01 00.
std::string LittleEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// With no chunks the two end markers follow each other directly. Frame("{}", {"x"}) takes 4 + 2 +
// 4 + 4 + 1 + 4 = 19 bytes.
std::string Frame(std::string_view header, const std::vector<std::string>& chunks) {
  std::string frame = LittleEndian32(static_cast<uint32_t>(header.size()));
  frame += header;
  frame += LittleEndian32(EndMarker);
  for (const std::string& chunk : chunks) frame += LittleEndian32(static_cast<uint32_t>(chunk.size())) + chunk;
  frame += LittleEndian32(EndMarker);
  return frame;
}

PipeClient::PipeClient(const std::string& program, const std::vector<std::string>& args, const std::string& stderrPath,
                       PipeTransport transport)
    : FSocket(transport == PipeTransport::Socket) {
  // A server that has gone must show as a failed write here, not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  MakeChannel(transport, in);
  MakeChannel(transport, out);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry close-on-exec, so just these two ends survive into the
  // program.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Each start empties the file, so a later server on the same path leaves only its own output
  // there.
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int r = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // This process has just closed its copies of the child's ends. If it kept the output's writing
  // end, reading would never reach the end of the output.
  FInput = in[1];
  FOutput = out[0];
  // posix_spawn returns the error number instead of setting errno, so the message is made from r.
  if (r != 0) {
    FPid = -1;
    throw PipeClientError("cannot start " + program + ": " + std::strerror(r));
  }
}

PipeClient::~PipeClient() {
  // The check matters because kill with -1 would signal every process this user may signal.
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  if (FInput >= 0) ::close(FInput);
  if (FOutput >= 0) ::close(FOutput);
}

// One write may take only part of the bytes, so the loop continues with the rest. Empty input
// sends nothing.
void PipeClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    WaitReady(FInput, POLLOUT, "the server does not read its input");
    const ssize_t n = FSocket ? ::send(FInput, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                              : ::write(FInput, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw PipeClientError(std::string("send failed: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PipeClient::CloseInput() {
  ::close(FInput);
  // Keeps the destructor from closing a descriptor number that may be in use again by then.
  FInput = -1;
}

// The limit applies to each wait anew, so slow but steady output does not time out.
size_t PipeClient::ReadSome(char* buffer, size_t count) {
  for (;;) {
    WaitReady(FOutput, POLLIN, "no reply from the server");
    const ssize_t n = ::read(FOutput, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PipeClientError(std::string("read failed: ") + std::strerror(errno));
    return static_cast<size_t>(n);
  }
}

std::string PipeClient::ReadExactly(size_t count) {
  std::string bytes(count, '\0');
  size_t done = 0;
  while (done < count) {
    const size_t n = ReadSome(bytes.data() + done, count - done);
    if (n == 0)
      throw PipeClientError("the server's output ended after " + std::to_string(done) + " of " + std::to_string(count) +
                            " bytes");
    done += n;
  }
  return bytes;
}

// Every read goes through take, so raw also holds the sizes and markers. For chunks of 65536 and 1
// byte the loop reads two sizes and stops at the marker.
ReplyFrame PipeClient::ReadReply() {
  ReplyFrame frame;
  const auto take = [&](size_t count) {
    std::string bytes = ReadExactly(count);
    frame.raw += bytes;
    return bytes;
  };
  frame.header = take(FromLittleEndian(take(4)));
  if (FromLittleEndian(take(4)) != EndMarker) throw PipeClientError("no end marker after the header");
  for (uint32_t size = FromLittleEndian(take(4)); size != EndMarker; size = FromLittleEndian(take(4))) {
    frame.chunkSizes.push_back(size);
    frame.body += take(size);
  }
  return frame;
}

std::string PipeClient::ReadToEnd() {
  std::string bytes;
  char buffer[65536];
  for (size_t n = ReadSome(buffer, sizeof buffer); n > 0; n = ReadSome(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

void PipeClient::Skip(size_t count) {
  // Kept for each thread, so large bodies do not allocate a buffer for every chunk.
  static thread_local std::vector<char> scratch(1 << 20);
  while (count > 0) {
    // Reading no more than count leaves the next chunk's size in the stream.
    const size_t n = ReadSome(scratch.data(), std::min(count, scratch.size()));
    if (n == 0) throw PipeClientError("the server's output ended inside a chunk");
    count -= n;
  }
}

uint64_t PipeClient::SkipReply() {
  Skip(FromLittleEndian(ReadExactly(4)));
  if (FromLittleEndian(ReadExactly(4)) != EndMarker) throw PipeClientError("no end marker after the header");
  // 64 bits wide because the chunks together may exceed what one 32-bit size can hold.
  uint64_t body = 0;
  for (uint32_t size = FromLittleEndian(ReadExactly(4)); size != EndMarker; size = FromLittleEndian(ReadExactly(4))) {
    Skip(size);
    body += size;
  }
  return body;
}

uint64_t PipeClient::SkipToEnd() {
  std::vector<char> buffer(1 << 20);
  uint64_t total = 0;
  for (size_t n = ReadSome(buffer.data(), buffer.size()); n > 0; n = ReadSome(buffer.data(), buffer.size())) total += n;
  return total;
}

// Reads no output while it waits, so a server blocked on a full channel has to end by itself. An
// end by signal gives 128 plus its number, for example 137 for SIGKILL.
int PipeClient::WaitForExit() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(FPid, &status, WNOHANG);
    if (r == FPid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
      FPid = -1;
      throw PipeClientError("the server did not end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child has been collected and its id may be reused, so the destructor must not kill it.
  FPid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that does not exist gives an empty string, so WaitForText may start before the file is
// there.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool WaitForText(const std::string& path, std::string_view text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
  while (FileText(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace lumora_test
