// The pipe server with the request types the benchmark sends: "ping" (a small JSON reply), "big"
// (a stream body of "size" bytes) and "bareClearFocusControl" (what "clearFocusControl" does,
// answered without the steps every dispatched request takes). With -raw=N it writes N bytes of the
// same data to standard output instead, plainly, for the comparison with an ordinary pipe. With
// -attributes=N first, the handler's core runs in legacy mode with an end user's session and an
// opened application of one table with N plain attributes.

#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "PipeServer.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "core/UCore.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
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
 public:
  TBenchWebLive() = default;
  explicit TBenchWebLive(int32_t attributes)
      : TWebLive(std::make_unique<TCore>(atWebLive, std::string(R"({"DefaultEnvironment": "_legacy"})"))) {
    // The identifiers of the benchmark's items; the same every run.
    SetUUIDSeed(FixedUUIDSeed());
    TApplication& app = Application();
    app.Opened = true;
    TTable* table = app.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("T", 4), true);
    for (int32_t i = 0; i < attributes; ++i) {
      auto made = std::make_unique<TAttributePlain>(nullptr, "A" + std::to_string(i), adtString,
                                                    std::vector<std::string>{"a", "b", "a", "c"});
      made->SetUID(TUID::CreateUnique());
      table->AddAttribute(std::move(made), false, false);
    }
    app.MultiDataSet().RebuildAttributeUIDCache(false);
    DataSet = &app.MultiDataSet();
    Core().UserSession.UserId = "bench";
  }

 protected:
  TWebResponse handleSingleRequestQuery(const TStringMap& params, TMultiPartParser* upload) override {
    const auto type = params.find("type");
    if (type != params.end() && type->second == "ping") return TWebResponse(std::string("{\"pong\":true}"));
    if (type != params.end() && type->second == "bareClearFocusControl") {
      DataSet->ClearFocusControl();
      return TWebResponse(std::string("{}"));
    }
    if (type != params.end() && type->second == "big")
      return TWebResponse(std::make_unique<TBlockStream>(std::stoll(params.at("size"))));
    return TWebLive::handleSingleRequestQuery(params, upload);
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
  lu_bench::RegisterPlainAttribute();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0].starts_with("-raw=")) return WriteRaw(std::stoll(args[0].substr(5)));
  if (!args.empty() && args[0].starts_with("-attributes=")) {
    const auto attributes = static_cast<int32_t>(std::stol(args[0].substr(12)));
    args.erase(args.begin());
    return WebLiveCommand(lu::CommandLineParams(std::move(args)),
                          [attributes] { return std::make_unique<TBenchWebLive>(attributes); });
  }
  return WebLiveCommand(lu::CommandLineParams(std::move(args)), [] { return std::make_unique<TBenchWebLive>(); });
}
