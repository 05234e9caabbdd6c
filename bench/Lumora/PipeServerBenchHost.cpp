// The pipe server with the two request types the benchmark sends: "ping" (a small JSON reply)
// and "big" (a stream body of "size" bytes). With -raw=N it writes N bytes of the same data to
// standard output instead, plainly, for the comparison with an ordinary pipe.

#include "PipeServer.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "weblive/UWebLive.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr size_t BlockSize = 65536;

const std::vector<char>& Block() {
  static const std::vector<char> block = [] {
    std::vector<char> bytes(BlockSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
  }();
  return block;
}

class TBlockStream : public TStream {
 public:
  explicit TBlockStream(int64_t size) : FLeft(size) {}
  int64_t Read(void* buffer, uint64_t count) override {
    const auto n = static_cast<int64_t>(std::min<uint64_t>({count, BlockSize, static_cast<uint64_t>(FLeft)}));
    std::memcpy(buffer, Block().data(), static_cast<size_t>(n));
    FLeft -= n;
    return n;
  }
  int64_t Write(const void*, uint64_t) override { throw lu::exception("read-only"); }

 private:
  int64_t FLeft;
};

class TBenchWebLive : public TWebLive {
 protected:
  TWebResponse handleSingleRequestQuery(const TStringMap& params) override {
    const auto type = params.find("type");
    if (type != params.end() && type->second == "ping") return TWebResponse(std::string("{\"pong\":true}"));
    if (type != params.end() && type->second == "big")
      return TWebResponse(std::make_unique<TBlockStream>(std::stoll(params.at("size"))));
    return TWebLive::handleSingleRequestQuery(params);
  }
};

int WriteRaw(int64_t size) {
  while (size > 0) {
    const auto n = static_cast<size_t>(std::min<int64_t>(size, BlockSize));
    const ssize_t written = ::write(1, Block().data(), n);
    if (written <= 0) return 1;
    size -= written;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0].starts_with("-raw=")) return WriteRaw(std::stoll(args[0].substr(5)));
  return WebLiveCommand(lu::CommandLineParams(std::move(args)), [] { return std::make_unique<TBenchWebLive>(); });
}
