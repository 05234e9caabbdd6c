/*
 * Answers real HTTP requests inside the test process, so that a client can be tested over a
 * socket. The test passes a handler, gets the address from Url and reads the recorded requests
 * with Seen. Serve runs on the server's thread and calls the handler there, so whatever the
 * handler captures must outlive the server and bear use from that thread.
 */
#pragma once

// A local HTTP/1.1 listener for the tests of outgoing requests: 127.0.0.1 and an ephemeral port,
// started and stopped by the test, so that no test reaches an outside address.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lu_test {

struct TSeenRequest {
  std::string Method;
  std::string Path;
  // Names as sent.
  std::map<std::string, std::string> Headers;
  std::string Body;
};

// An HTTP/1.1 listener on 127.0.0.1 and an ephemeral port, serving one connection at a time on
// its own thread. The handler gives the whole reply text, or nothing to leave the request
// unanswered until the listener stops.
class LocalHttpServer {
 public:
  using THandler = std::function<std::optional<std::string>(const TSeenRequest&)>;

  explicit LocalHttpServer(THandler handler) : FHandler(std::move(handler)) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it is.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(FListen, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(FListen, 16) != 0 ||
        getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "the local listener could not start";
    }
    FPort = ntohs(address.sin_port);
    // Started last, when the socket is listening and the members that Serve uses exist.
    FThread = std::thread([this] { Serve(); });
  }

  ~LocalHttpServer() {
    // Shutting the socket down wakes the accept that Serve waits in, which ends the thread. The
    // descriptor is closed only after the join, so that its number cannot be reused while the
    // thread still uses it.
    shutdown(FListen, SHUT_RDWR);
    FThread.join();
    close(FListen);
    for (const int held : FHeld) close(held);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

  std::vector<TSeenRequest> Seen() {
    std::lock_guard lock(FMutex);
    return FSeen;
  }

  static std::string Reply(int status, const std::string& reason, const std::string& body,
                           const std::string& extraHeaders = "") {
    // Each extra header must bring its own line end, as the blank line that closes the headers
    // follows directly.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
  }

 private:
  void Serve() {
    for (;;) {
      const int connection = accept(FListen, nullptr, nullptr);
      if (connection < 0) return;
      std::optional<TSeenRequest> request = ReadRequest(connection);
      // A connection that ends before its request is complete is neither recorded nor shown to the
      // handler.
      if (!request) {
        close(connection);
        continue;
      }
      {
        // Recorded before the reply, so a client that has its answer finds its request in Seen.
        // The lock ends before the handler runs, which may therefore call Seen itself.
        std::lock_guard lock(FMutex);
        FSeen.push_back(*request);
      }
      const std::optional<std::string> reply = FHandler(*request);
      if (!reply) {
        FHeld.push_back(connection);
        continue;
      }
      size_t sent = 0;
      while (sent < reply->size()) {
        // send may take only a part, hence the loop. MSG_NOSIGNAL turns a client that has gone
        // into an error instead of a signal that ends the process.
        const ssize_t n = send(connection, reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(connection);
    }
  }

  static std::optional<TSeenRequest> ReadRequest(int connection) {
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
      if (n <= 0) return std::nullopt;
      data.append(buffer, static_cast<size_t>(n));
    }
    TSeenRequest request;
    const std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    request.Method = first.substr(0, first.find(' '));
    // The path lies between the first and the last blank: "GET /a HTTP/1.1" has them at 3 and 6,
    // which gives 2 characters from position 4, "/a".
    request.Path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    while (lineEnd != std::string::npos) {
      const size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) request.Headers[line.substr(0, colon)] = line.substr(colon + 2);
    }
    size_t length = 0;
    for (const auto& [name, value] : request.Headers) {
      if (name == "Content-Length" || name == "content-length") length = std::stoul(value);
    }
    // The last read of the headers may already have brought a part of the body; the loop fetches
    // the rest.
    request.Body = data.substr(headerEnd + 4);
    while (request.Body.size() < length) {
      const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
      if (n <= 0) return std::nullopt;
      request.Body.append(buffer, static_cast<size_t>(n));
    }
    return request;
  }

  THandler FHandler;
  int FListen = -1;
  uint16_t FPort = 0;
  std::thread FThread;
  std::mutex FMutex;
  std::vector<TSeenRequest> FSeen;
  // Touched by the server's thread, and by the destructor only after the join, so it needs no
  // lock.
  std::vector<int> FHeld;
};

}  // namespace lu_test
