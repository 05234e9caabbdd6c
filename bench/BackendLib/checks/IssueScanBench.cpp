// The data-independent scan and the uses index on a generated application of 100 tables with 100
// attributes each, 1,000 of them expressions over their neighbours, beside one binary save of the same
// application in the same run: the save is the least a pass over the application costs.

#include "BenchPlainAttribute.h"
#include "BenchTiming.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "checks/UApplicationIssueScan.h"
#include "dashboards/UUsesList.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tables/UMultiDataSet.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using lu_bench::Clock;
using lu_bench::MillisecondsSince;

namespace {

// The expressions of a table read two plain attributes each, from the first one on, so twice
// ExpressionsPerTable must not exceed the number of plain ones: here 20 of 90.
constexpr int TableCount = 100;
constexpr int AttributesPerTable = 100;
constexpr int ExpressionsPerTable = 10;

// The literal is split because a hex escape takes every hex digit that follows: in one piece, the
// A would become a third digit of \x1b and the escape would no longer fit a char.
std::string Marked(const TUID& uid) { return "\x1b" "A" + uid.ToString() + "\x1b" "A"; }

// Each table: 90 plain attributes, then 10 expressions that each add two plain ones of the table.
void Generate(TApplication& app, std::vector<TUID>& plain) {
  for (int t = 0; t < TableCount; ++t) {
    TTable* table = app.MultiDataSet().AddTableWithoutNode(
        std::make_unique<lu_test::TTestTable>("T" + std::to_string(t), TUID::CreateUnique(), 1), true);
    std::vector<TTableItem*> items;
    for (int a = 0; a < AttributesPerTable - ExpressionsPerTable; ++a)
      items.push_back(lu_test::AddPlainAttribute(table, "A" + std::to_string(a), adtInteger, {"1"}));
    for (int e = 0; e < ExpressionsPerTable; ++e) {
      auto item = std::make_unique<TAttributeExpression>(nullptr);
      item->SetName("E" + std::to_string(e));
      // Expression e reads plain attributes 2e and 2e + 1: E0 reads A0 and A1, E9 reads A18 and
      // A19. No two share an operand, so main can expect exactly two used attributes per
      // expression.
      item->SetExpression(Marked(items[static_cast<size_t>(2 * e)]->UID()) + " + " +
                          Marked(items[static_cast<size_t>(2 * e + 1)]->UID()));
      table->AddAttribute(std::move(item), false, false);
    }
    for (TTableItem* item : items) plain.push_back(item->UID());
  }
  app.MultiDataSet().RebuildAttributeUIDCache(false);
}

}  // namespace

int main() {
  lu_bench::RegisterPlainAttribute();
  // Seeded before Generate, which draws a UID for each table.
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  app.Opened = true;
  std::vector<TUID> plain;
  Generate(app, plain);
  TakeCollectedLogMessages();

  constexpr int Runs = 5;
  std::vector<double> saves, scans, indexes;
  size_t saved = 0, issues = 0, used = 0;
  for (int run = 0; run < Runs; ++run) {
    // The stream is constructed inside the timed span; its size is read after the span, and it is
    // destroyed at the end of the round.
    Clock::time_point start = Clock::now();
    TChunkedMemoryStream stream;
    app.WriteProjectDocument(stream, "BXML", "", nullptr);
    saves.push_back(MillisecondsSince(start));
    saved = static_cast<size_t>(stream.GetSize());

    start = Clock::now();
    // Set back in each run, so the number printed is that of the last run and not the sum of five.
    issues = 0;
    RunApplicationIssueScan(TIssueScanStages{issDataIndependent}, app, nullptr, nullptr,
                            [&](const TApplicationIssue&) { ++issues; });
    scans.push_back(MillisecondsSince(start));

    start = Clock::now();
    // The index is built in the constructor, so the time is taken right after it and the lookups
    // below stay outside.
    const TUsesList uses(app);
    indexes.push_back(MillisecondsSince(start));
    used = uses.UsedUIDs.size();
    // Exactly the 2,000 attributes the expressions read are used; the rest are not.
    size_t usedPlain = 0;
    // Counts over the 9,000 plain attributes only; whatever else UsedUIDs holds shows in the
    // printed total but not in this check.
    for (const TUID& uid : plain) usedPlain += uses.AttrIsUsed(uid) ? 1 : 0;
    if (usedPlain != static_cast<size_t>(TableCount * ExpressionsPerTable * 2))
      lu_bench::Fail("used plain attributes: " + std::to_string(usedPlain));
  }
  if (saved == 0) lu_bench::Fail("the save wrote nothing");
  if (!app.Opened) lu_bench::Fail("the scan left the application closed");
  const double save = lu_bench::Median(saves), scan = lu_bench::Median(scans), index = lu_bench::Median(indexes);
  std::printf("application: %d tables, %d attributes, %d expressions; save %zu bytes, %zu issues, %zu used UIDs\n",
              TableCount, TableCount * AttributesPerTable, TableCount * ExpressionsPerTable, saved, issues, used);
  std::printf("binary save       %8.1f ms\n", save);
  // The targets are only printed: a ratio above them does not change the exit code.
  std::printf("stage 0 scan      %8.1f ms  ratio %.2fx (target at most 4x, within 1 s)\n", scan, scan / save);
  std::printf("uses index        %8.1f ms  ratio %.2fx (target at most 1.5x)\n", index, index / save);
  return 0;
}
