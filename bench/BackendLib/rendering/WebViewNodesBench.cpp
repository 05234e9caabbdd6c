// What the browser waits on before it draws a chart itself: the web view's answer of a tree-map of
// 10,000 records in 100 groups (squarified, sized by an amount), its view information with the first
// nodes, then "json-nodes" below the root until every node is sent. Beside it a bare loop walks the
// same tree depth first and writes the same entries (the same values, read from the product's tree,
// written by the same streaming JSON writer) 100 per answer, carrying its place in the walk from one
// answer to the next as the product does; the answers are compared entry by entry.
// Timed per answer (median of the runs); the product adds the sent flags, the budgets, the label
// layout and the rectangle conversions. Target: every answer at most 1.5x its bare loop.
// Run: QT_QPA_PLATFORM=offscreen build/bench/web_view_nodes_bench [--records N] [--runs N]

#include "BackendLib/ukiv/KivPeer.h"
#include "BenchComputedRounds.h"
#include "BenchTiming.h"
#include "dashboards/UDashboardItemView.h"
#include "json/UJSONBuilder.h"
#include "rendering/UApplicationFonts.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::KivPeer;
using lu_bench::Clock;
using lu_bench::MillisecondsSince;

int32_t Ceil(float value) { return static_cast<int32_t>(std::ceil(static_cast<double>(value))); }

void AddRect(TJSONArray& entry, const TFloatRect& rect) {
  TJSONArray array;
  const int32_t left = Ceil(rect.Left);
  const int32_t top = Ceil(rect.Top);
  array.Add(left).Add(top).Add(Ceil(rect.Right) - left).Add(Ceil(rect.Bottom) - top);
  entry.AddArray(array);
}

// The bare loop: its own sent flags and a depth-first walk, 100 entries per answer, that carries its
// position from one answer to the next as the product does (a walk from the root in every answer would
// grow dearer with each answer).
class TBareNodes {
 public:
  explicit TBareNodes(const TTree& tree) : FTree(tree) { Reset(); }
  void Reset() {
    FSent.clear();
    for (const auto& level : FTree.TreeLevels) FSent.emplace_back(static_cast<size_t>(level->LevelNodesCount), false);
    FPath.assign(1, TStep{0, 0, NotVisited});
  }
  std::string Answer() {
    TJSONArray nodes;
    int32_t budget = 100;
    while (budget > 0 && !FPath.empty()) {
      TStep& step = FPath.back();
      const TTreeLevel& level = *FTree.TreeLevels[static_cast<size_t>(step.Depth)];
      const auto n = static_cast<uint64_t>(step.Index);
      if (step.NextChild == NotVisited) {
        Send(nodes, level, step.Depth, step.Index, budget);
        step.NextChild = level.Down ? level.NFirstChild[n] : 0;
        continue;
      }
      if (level.Down && step.NextChild < level.NFirstChild[n] + level.NChildCount[n]) {
        const TStep child{step.Depth + 1, step.NextChild++, NotVisited};
        FPath.push_back(child);
      } else {
        FPath.pop_back();
      }
    }
    return nodes.GetJSON();
  }

 private:
  static constexpr int32_t NotVisited = -1;
  struct TStep {
    int32_t Depth;
    int32_t Index;
    int32_t NextChild;  // NotVisited until the node itself was offered
  };

  void Send(TJSONArray& nodes, const TTreeLevel& level, int32_t depth, int32_t index, int32_t& budget) {
    const auto n = static_cast<uint64_t>(index);
    if (FSent[static_cast<size_t>(depth)][n]) return;
    FSent[static_cast<size_t>(depth)][n] = true;
    --budget;
    TJSONArray entry;
    const bool grouping = level.Down != nullptr;
    entry.Add(index).Add(depth);
    entry.Add(grouping && level.NLeafCount[n] == 0);
    entry.Add(level.Up ? level.NParent[n] : -1);
    entry.Add(grouping ? level.NChildCount[n] : 0);
    AddRect(entry, level.NodeRect(index));
    entry.AddObject(TJSONObject());
    entry.Add(grouping ? -1 : level.NRecord[n].Index);
    if (level.NRecord.empty()) AddRect(entry, level.NInnerRect[n]);
    nodes.AddArray(entry);
  }

  const TTree& FTree;
  std::vector<std::vector<bool>> FSent;
  std::vector<TStep> FPath;
};

// The "newnodes" array of an answer's text.
std::string NewNodes(const std::string& answer) {
  const size_t at = answer.find("\"newnodes\":");
  if (at == std::string::npos) lu_bench::Fail("an answer without nodes: " + answer.substr(0, 200));
  return answer.substr(at + 11, answer.size() - at - 12);
}

}  // namespace

int main(int argc, char** argv) {
  int32_t records = 10'000;
  int runs = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--records") == 0) records = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication qt(argc, argv);
  RegisterApplicationFonts();
  SetUUIDSeed(FixedUUIDSeed());

  TFixture fixture(records);
  bench::TComputedRounds computed(fixture.App);
  std::vector<std::string> groups, amounts;
  for (int32_t r = 0; r < records; ++r) {
    groups.push_back("G" + std::to_string(static_cast<int64_t>(r) * 100 / records));
    amounts.push_back(std::to_string(1 + ((static_cast<uint64_t>(r) * 2654435761u) >> 7) % 97));
  }
  TTableItem* group = fixture.AddViewAttribute("Group", adtString, std::move(groups));
  TTableItem* amount = fixture.AddViewAttribute("Amount", adtDouble, std::move(amounts));

  auto item = std::make_unique<TDashboardItemView>(nullptr);
  item->FView = std::make_unique<TView>(item.get(), &fixture.App);
  TView& view = *item->FView;
  view.FUID = TUID::CreateUnique();
  view.Settings.TableName.UID = fixture.Table->UID();
  view.Settings.UserSizeMethod = usersizeSum;
  view.Settings.UserSizeAttribute = {{amount->UID(), amount->Name()}};
  for (int32_t k = 1; k <= 2; ++k) {
    auto level = std::make_unique<TViewLevel>(&view);
    if (k == 1) level->GUIAttribute = {{group->UID(), group->Name()}};
    level->DivideMethod = divSquarify;
    view.InsertLevel(std::move(level), k);
  }
  view.GetLevel(2)->SizeMethod = smVariable;

  const auto newWeb = [&] {
    auto made = std::make_unique<TRenderViewWeb>(*item, &fixture.App);
    made->ViewportWidth = 1600;
    made->ViewportHeight = 1200;
    return static_cast<TRenderViewWeb*>(fixture.Table->AddAttribute(std::move(made), false, false));
  };

  // The first answer: a new render object renders and sends the view information and first nodes.
  std::vector<double> firstTimes;
  for (int run = 0; run < std::max(1, runs / 2); ++run) {
    TRenderViewWeb* web = newWeb();
    TJSONObject reply;
    computed.Begin();
    const auto start = Clock::now();
    web->Render(reply, nullptr);
    firstTimes.push_back(MillisecondsSince(start));
    computed.End("a first answer");
    if (reply.GetJSON().find("\"nodeinfo\"") == std::string::npos) lu_bench::Fail("the first answer has no nodes");
    fixture.Table->RemoveAttributeNoGhost(web->UID());
  }

  TRenderViewWeb& web = *newWeb();
  TJSONObject first;
  web.Render(first, nullptr);
  int64_t nodes = 0;
  for (const auto& level : web.Tree->TreeLevels) nodes += level->LevelNodesCount;
  TBareNodes bare(*web.Tree);

  // One sequence of answers per run: a new cache, then the root's subtree portion by portion.
  std::vector<std::vector<double>> productTimes, bareTimes;
  size_t answers = 0;
  for (int run = 0; run < runs; ++run) {
    bare.Reset();
    std::string uuid;
    for (size_t k = 0;; ++k) {
      auto start = Clock::now();
      const std::string answer = web.NewNodesAtNode(0, 0, uuid).GetJSON();
      const double product = MillisecondsSince(start);
      start = Clock::now();
      const std::string expected = bare.Answer();
      const double loop = MillisecondsSince(start);
      if (NewNodes(answer) != expected)
        lu_bench::Fail("answer " + std::to_string(k) + " differs from the bare loop's entries");
      uuid = std::to_string(web.NodesUuid);
      if (expected == "[]") break;
      if (productTimes.size() <= k) {
        productTimes.emplace_back();
        bareTimes.emplace_back();
      }
      productTimes[k].push_back(product);
      bareTimes[k].push_back(loop);
    }
    if (run == 0) answers = productTimes.size();
    if (productTimes.size() != answers) lu_bench::Fail("runs sent their nodes in different portions");
  }
  if (static_cast<int64_t>(answers) != (nodes + 99) / 100) lu_bench::Fail("not every node was sent, 100 at a time");

  double productTotal = 0, bareTotal = 0, worst = 0;
  size_t worstAt = 0;
  for (size_t k = 0; k < answers; ++k) {
    const double product = lu_bench::Median(productTimes[k]);
    const double loop = lu_bench::Median(bareTimes[k]);
    productTotal += product;
    bareTotal += loop;
    // The last answer may hold a handful of entries, where a bare loop takes no measurable time: the
    // worst is taken over the full answers.
    const bool full = static_cast<int64_t>(k + 1) * 100 <= nodes;
    if (full && product / std::max(loop, 1e-6) > worst) {
      worst = product / std::max(loop, 1e-6);
      worstAt = k;
    }
  }
  std::printf("%lld nodes in %zu answers of json-nodes, %d runs\n", static_cast<long long>(nodes), answers, runs);
  std::printf("first json-viewinfo (render, view information, first nodes): %.2f ms\n", lu_bench::Median(firstTimes));
  std::printf("json-nodes, all answers: product %.2f ms, bare loop %.2f ms, ratio %.2fx\n", productTotal, bareTotal,
              productTotal / std::max(bareTotal, 1e-6));
  std::printf("json-nodes, worst full answer: %.2fx its bare loop (answer %zu: %.3f ms, bare loop %.3f ms; target at most "
              "1.5x)\n",
              worst, worstAt + 1, lu_bench::Median(productTimes[worstAt]), lu_bench::Median(bareTimes[worstAt]));
  // The bare loop writes the same entries with less around them: faster than it, the answers left work out.
  if (productTotal < bareTotal) lu_bench::Fail("the answers were faster than their bare loop");
  return 0;
}
