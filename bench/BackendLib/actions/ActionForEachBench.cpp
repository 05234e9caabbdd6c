// A for-each step over 5,000 values that runs a one-step action per value, beside a bare loop that does
// per value what the loop must: stores the value in the variable (a global persistent table of session
// scope) and de-initializes it, then compiles and evaluates the inner step's expression through the
// Kiv engine. Both in the same run, every result checked: the inner step shows "v=" and the value, so
// the for-each leaves one ".showmessage" command per value, and the bare loop's result must be the
// same text. Every run of either starts with an empty data cache (outside its timer), so that no value
// is answered from the outputs an earlier run stored, and a run that loads a stored output fails.
// Prints one JSON object with the best and the median of the rounds and their ratios (target: at most
// 2); fails when the for-each's median is below the bare loop's.
//
//   action_for_each_bench [--values 5000] [--rounds 3]

#include "BenchComputedRounds.h"
#include "BenchTiming.h"
#include "actions/UActionStepFlow.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
#include "data/UTablePersistent.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

std::string ValueText(int32_t i) { return "v" + std::to_string(i); }

struct TBench {
  TApplication App{nullptr};
  TTablePersistent* Vars = nullptr;
  TTableItem* Item = nullptr;
  TTableItemAction* Loop = nullptr;
  std::string InnerText;

  explicit TBench(int32_t values) {
    App.InitNewApplication();
    App.Opened = true;
    TMultiDataSet& data = App.MultiDataSet();
    auto vars = std::make_unique<TTablePersistent>();
    vars->FUID = TUID::CreateUnique();
    vars->SetName("Vars");
    vars->FTableScope = ptsSession;
    vars->FMayBeGlobal = true;
    vars->FLiveData = true;
    Vars = static_cast<TTablePersistent*>(data.AddTableWithoutNode(std::move(vars), true));
    auto item = std::make_unique<TAttributeDatasource>(Vars);
    item->SetName("Item");
    item->FDisplayName = "Item";
    item->FInputDataAttribute = "Item";
    Item = Vars->AddAttribute(std::move(item), false, false);

    TTable* global = data.GetGlobalTable();
    TTableItemAction* say = AddAction(global, "Say");
    InnerText = "'v=' + " + AttributeReferenceText(*Item, true, 'A');
    auto show = std::make_unique<TActionStepShowMessage>();
    show->SetExpressionText(0, InnerText);
    say->AddActionStep(std::move(show), -1);

    Loop = AddAction(global, "Loop");
    std::string set = "[";
    for (int32_t i = 0; i < values; ++i) set += (i > 0 ? ", '" : "'") + ValueText(i) + "'";
    set += "]";
    auto forEach = std::make_unique<TActionStepForEach>();
    forEach->SetReference(asrAttribute, Item->UID());
    forEach->SetExpressionText(0, set);
    forEach->SetExpressionText(1, "'" + MarkedUIDText(say->UID(), 'A') + "'");
    Loop->AddActionStep(std::move(forEach), -1);
  }

  static TTableItemAction* AddAction(TTable* table, const std::string& name) {
    auto action = std::make_unique<TTableItemAction>(table);
    action->SetName(name);
    action->FDisplayName = name;
    return static_cast<TTableItemAction*>(table->AddAttribute(std::move(action), false, false));
  }

  void RunForEach(int32_t values) {
    TRequestState request;
    const TRunningRequestScope running(App, request);
    bool failed = false;
    TActionExecutionContext context{[&failed](const TApplicationIssue& issue) {
      std::fprintf(stderr, "%s\n", issue.Message.c_str());
      failed = true;
    }};
    if (!Loop->Execute(TActionAndScope{Loop}, context) || failed) lu_bench::Fail("the for-each failed");
    const auto& commands = request.PendingClientCommands;
    if (commands.size() != static_cast<size_t>(values)) lu_bench::Fail("commands: " + std::to_string(commands.size()));
    for (int32_t i = 0; i < values; ++i)
      if (commands[static_cast<size_t>(i)].at(2) != "v=" + ValueText(i))
        lu_bench::Fail("message of value " + ValueText(i));
  }

  void RunBare(int32_t values) {
    const TExpressionStringSettings settings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(127), genHTML);
    const std::vector<TTable*> tables{App.MultiDataSet().GetGlobalTable()};
    for (int32_t i = 0; i < values; ++i) {
      const TExpressionString value(
          TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(127), genNoHTML),
          QuotedStr(ValueText(i)));
      Vars->SetRowAttribute(*Item, value, Vars, nullptr, {}, NullNode);
      Item->DeInitialize("Loop expression for ForEach action");
      TKiv kiv(TExpressionString(settings, InnerText), TDashboardItemOrSettings(), &StandardFormatSettings,
               &App.MultiDataSet(), &tables, nullptr, TExprOptions(), DefaultLoadSave());
      kiv.EvaluateForRecord(-1, false, &NoDependencyTracking, TKivEvalFWFlags{ffLoopReset});
      if (!kiv.Errors.empty() || !kiv.FEvalOut || kiv.FEvalOut->ToStringChecked(&kiv) != "v=" + ValueText(i))
        lu_bench::Fail("bare evaluation of value " + ValueText(i));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  int32_t values = 5000;
  int32_t rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int32_t value = std::max(1, std::stoi(argv[i + 1]));
    if (name == "--values")
      values = value;
    else if (name == "--rounds")
      rounds = value;
  }
  SetUUIDSeed(FixedUUIDSeed());
  TBench bench(values);
  bench::TComputedRounds computed(bench.App);
  std::vector<double> forEach;
  std::vector<double> bare;
  for (int32_t round = 0; round < rounds; ++round) {
    const std::string name = " round " + std::to_string(round + 1);
    computed.Forget();
    computed.Begin();
    forEach.push_back(lu_bench::TimeMs([&] { bench.RunForEach(values); }));
    computed.End("for-each" + name);
    computed.Forget();
    computed.Begin();
    bare.push_back(lu_bench::TimeMs([&] { bench.RunBare(values); }));
    computed.End("bare loop" + name);
    TakeCollectedLogMessages();
  }
  const double best = *std::min_element(forEach.begin(), forEach.end());
  const double bestBare = *std::min_element(bare.begin(), bare.end());
  const double median = lu_bench::Median(forEach), medianBare = lu_bench::Median(bare);
  std::printf("{\"values\": %d, \"rounds\": %d, \"forEachMs\": %.1f, \"bareLoopMs\": %.1f, \"ratio\": %.2f, "
              "\"forEachMedianMs\": %.1f, \"bareLoopMedianMs\": %.1f, \"medianRatio\": %.2f}\n",
              values, rounds, best, bestBare, best / bestBare, median, medianBare, median / medianBare);
  // The bare loop does the least the for-each must: below it, the for-each skipped work.
  if (median < medianBare) lu_bench::Fail("the for-each is faster than its bare loop");
  return 0;
}
