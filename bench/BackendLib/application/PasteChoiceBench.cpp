// Paste special of 1,000 attributes with their dependencies, beside the passes the paste cannot do
// without, timed on the same applications in the same run: two save-and-reload proofs of the
// target, one copy of the source, one UID replacement over the source and two reference checks of
// the target. The paste's result is checked: every attribute arrives and refers to the pasted ones.
// Usage: paste_choice_bench [--rounds N]

#include "BenchTiming.h"
#include "application/document/UApplication.h"
#include "application/requests/UCopyBuffer.h"
#include "application/document/USerializationVisitors.h"
#include "attributes/UAttributeExpression.h"
#include "model/UDependencyCallback.h"
#include "model/UMergeTypes.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "uid/UUID.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::TimeMs;

constexpr int Attributes = 1000;

TTable* AddGlobals(TApplication& app, const TUID& uid) {
  auto global = std::make_unique<TTableGlobal>();
  global->FUID = uid;
  global->SetName("Globals");
  return app.MultiDataSet().AddTableWithoutNode(std::move(global), true);
}

// Each expression uses the one before it, so the paste must carry the whole chain.
std::vector<TUID> FillSource(TApplication& app) {
  TTable* globals = AddGlobals(app, TUID(0x10, 1));
  std::vector<TUID> uids;
  const TTableItem* previous = nullptr;
  for (int i = 0; i < Attributes; ++i) {
    auto made = std::make_unique<TAttributeExpression>(nullptr);
    made->SetName("E" + std::to_string(i));
    made->FDisplayName = made->Name();
    made->SetExpression(previous ? AttributeReferenceText(*previous, true, 'A') + " + 1" : "1");
    made->FUID = TUID(0x20, static_cast<uint64_t>(i + 1));
    previous = globals->AddAttributeWithNode(std::move(made), false, false, TUID::TreeRootId(), 0);
    uids.push_back(previous->UID());
  }
  return uids;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  SetUUIDSeed(FixedUUIDSeed());
  std::vector<double> paste, least;
  for (int round = 0; round < rounds; ++round) {
    TApplication source(nullptr);
    source.Opened = true;
    const std::vector<TUID> uids = FillSource(source);
    const std::string buffer = BuildCopyBuffer(uids, source);
    // The target already knows the UIDs: every pasted attribute takes a new one.
    TApplication target(nullptr);
    target.Opened = true;
    FillSource(target);
    TTable* targetGlobals = target.MultiDataSet().GetGlobalTable();

    TFormPasteSpecial form(target, buffer, targetGlobals, TUID());
    std::string reply;
    paste.push_back(TimeMs([&] { reply = form.Paste(); }));
    if (reply != R"({"success":true})") Fail("paste reply " + reply);
    const std::vector<TTableItem*> items = targetGlobals->GetAttributes();
    if (items.size() != 2 * Attributes) Fail("pasted " + std::to_string(items.size() - Attributes) + " attributes");
    const auto* last = dynamic_cast<const TAttributeExpression*>(items.back());
    const TTableItem* beforeLast = items[items.size() - 2];
    if (!last || last->Expression().find(beforeLast->UID().ToString()) == std::string::npos)
      Fail("the last pasted attribute does not use the pasted one before it");

    const Pointers<TApplication> self{&target, &target, &target};
    least.push_back(TimeMs([&] {
      target.VerifySaveAndReload();
      target.VerifySaveAndReload();
      const std::unique_ptr<TApplication> copy = source.Clone();
      std::map<TUID, TUID> renewed;
      for (const TUID& uid : uids) renewed[uid] = TUID::CreateUnique();
      ReplaceUIDs(source, MakeISerialize(source), renewed, {roSkipMappingHistoryLogging});
      if (!target.CheckRefsBasedOnMineTheirs(false, self, NoDependencyTracking)) Fail("reference check");
      if (!target.CheckRefsBasedOnMineTheirs(true, self, NoDependencyTracking)) Fail("reference check");
    }));
  }
  const double ratio = Median(paste) / Median(least);
  std::printf("paste special of %d attributes: %.1f ms, least passes %.1f ms, ratio %.2f (target at most 1.5), %d rounds\n",
              Attributes, Median(paste), Median(least), ratio, rounds);
  return 0;
}
