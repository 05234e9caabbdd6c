// The dashboard walk of the data-dependent scan on a generated application of 50 dashboards with 10
// chart items each, beside rendering the same items in the same run: each item once and each chart a
// second time at 1000 by 1000. The render is the walk's reference (target at most 1.5x), not a floor: it
// does more than the walk does. Each run of either computes: the data cache's outputs of the runs before
// are taken away first, and a run that still loads one fails.

#include "BenchComputedRounds.h"
#include "BenchPlainAttribute.h"
#include "BenchTiming.h"
#include "application/document/UApplication.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UUsedExpressionManager.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UModelRoles.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderView.h"
#include "tables/UMultiDataSet.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using lu_bench::Clock;
using lu_bench::MillisecondsSince;

namespace {

constexpr int DashboardCount = 50;
constexpr int ItemsPerDashboard = 10;
constexpr int Records = 200;

// One table of a region, a product and an amount per record; on each dashboard ten charts of regions
// and products, the first with a title that does not compile.
void Generate(TApplication& app) {
  TTable* table = app.MultiDataSet().AddTableWithoutNode(
      std::make_unique<lu_test::TTestTable>("Sales", TUID::CreateUnique(), Records), true);
  std::vector<std::string> regions, products, amounts;
  for (int r = 0; r < Records; ++r) {
    regions.push_back("R" + std::to_string(r % 7));
    products.push_back("P" + std::to_string(r % 23));
    amounts.push_back(std::to_string(r % 97 + 1));
  }
  std::vector<TTableItem*> columns{lu_test::AddPlainAttribute(table, "Region", adtString, regions),
                                   lu_test::AddPlainAttribute(table, "Product", adtString, products),
                                   lu_test::AddPlainAttribute(table, "Amount", adtInteger, amounts)};
  for (TTableItem* column : columns) app.MultiDataSet().AddToAttributeUIDCache(column);
  TNavInfo& navigation = app.NavInfo();
  for (int d = 0; d < DashboardCount; ++d) {
    TDashboard* board = navigation.AddDashboard("D" + std::to_string(d), "", TUID::TreeRootId(), TUID());
    for (int i = 0; i < ItemsPerDashboard; ++i) {
      auto* item = static_cast<TDashboardItemView*>(board->AddDashboardItem(
          std::make_unique<TDashboardItemView>(board, "C" + std::to_string(i), dtCenterPane), TUID::TreeRootId()));
      if (i == 0) item->DisplayName.SetText("(1 +");
      TView& view = *item->FView;
      view.Settings.TableName.UID = table->UID();
      for (int l = 0; l < 3; ++l) {
        auto level = std::make_unique<TViewLevel>(&view);
        if (l < 2) {
          level->InternalAttribute = {
              {columns[static_cast<size_t>(l)]->UID(), columns[static_cast<size_t>(l)]->Name()}};
          level->GUIAttribute = level->InternalAttribute;
        }
        view.InsertLevel(std::move(level), l + 1);
      }
    }
  }
}

// Every item rendered once and every chart again at 1000 by 1000, without checks.
void RenderAll(TApplication& app) {
  TModelRoles context = &app;
  for (const auto& board : app.NavInfo().FDashboards) {
    app.NavInfo().FDashboards.SetActiveDashboard(board.get());
    for (const auto& item : board->Dashels) {
      app.NavInfo().SetActiveDashboardItem(item->UID());
      TRenderDashboardItem* render = CreateRenderDashboardItem(context.Reader, item.get());
      if (render == nullptr) lu_bench::Fail("no render object");
      TJSONObject json;
      render->Render(json, item.get());
      if (auto* view = dynamic_cast<TRenderView*>(render)) view->RenderView(1000, 1000, false, 0, 0);
    }
  }
}

}  // namespace

int main() {
  lu_bench::RegisterPlainAttribute();
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  app.Opened = true;
  bench::TComputedRounds computed(app);
  Generate(app);
  TakeCollectedLogMessages();

  constexpr int Runs = 3;
  std::vector<double> renders, scans;
  size_t issues = 0, titles = 0;
  for (int run = 0; run < Runs; ++run) {
    computed.Forget();
    computed.Begin();
    renders.push_back(lu_bench::TimeMs([&] { RenderAll(app); }));
    computed.End("render " + std::to_string(run + 1));
    issues = titles = 0;
    const TApplicationIssueCallback count = [&](const TApplicationIssue& issue) {
      ++issues;
      if (issue.ItemPath.ends_with(".DisplayName")) ++titles;
    };
    const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
    TUsedExpressionManager manager(app, dropped);
    computed.Forget();
    computed.Begin();
    scans.push_back(lu_bench::TimeMs([&] { ScanDashboards(app, nullptr, count, manager); }));
    computed.End("walk " + std::to_string(run + 1));
    TakeCollectedLogMessages();
    // Each dashboard's faulty title is found once, and nothing else is wrong.
    if (titles == 0 || titles % DashboardCount != 0) lu_bench::Fail("title issues: " + std::to_string(titles));
    if (issues != titles) lu_bench::Fail("issues: " + std::to_string(issues) + ", titles " + std::to_string(titles));
  }
  const double render = lu_bench::Median(renders), scan = lu_bench::Median(scans);
  std::printf("application: %d dashboards, %d items each, %d records; %zu issues\n", DashboardCount, ItemsPerDashboard,
              Records, issues);
  std::printf("render every item   %8.1f ms\n", render);
  std::printf("dashboard walk      %8.1f ms  ratio %.2fx (target at most 1.5x)\n", scan, scan / render);
  return 0;
}
