/*
 * Builds a complete application in memory and hands out export requests that refer to it by UID.
 * The constructor derives both columns from the record number, moves them into a table and points
 * a chart's view at that table. It keeps the UIDs of the chart and the columns, from which Request
 * forms the parameters for HandleExportTask. Since a cell depends on its record number alone, a
 * caller can recompute it to compare with an export.
 */
#pragma once

// The application the export benchmarks export from: a table "Big" of generated records with the
// text column "Name" and the integer column "Amount", both offered to the viewer, shown by one chart
// on the active dashboard.

#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "application/export/UExportTask.h"
#include "attributes/UAttributePlain.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/tables/TableTesting.h"
#include "rendering/UHTMLwrite.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lu_bench {

// The texts of a record, as the peers generate them too.
inline std::string ExportNameOf(int64_t record) { return "customer-" + std::to_string((record * 7919) % 100000); }
// Amounts stay within 0 to 976 and repeat after 977 records: record 32 gives 992 % 977 = 15.
inline int64_t ExportAmountOf(int64_t record) { return (record * 31) % 977; }

struct TExportBenchApplication {
  DudizezAzevoz::TApplication App{nullptr};
  // Gets the address of App, so it is declared after App and destroyed before it.
  std::unique_ptr<DudizezAzevoz::THTMLwrite> Writer;
  DudizezAzevoz::TUID Item;
  DudizezAzevoz::TUID Name;
  DudizezAzevoz::TUID Amount;

  explicit TExportBenchApplication(int32_t records) {
    lu_bench::RegisterPlainAttribute();
    using namespace DudizezAzevoz;
    // Must precede the CreateUnique below, so that the table's UID is drawn from the fixed seed.
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    TMultiDataSet& dataSet = App.MultiDataSet();
    TTable* table = dataSet.AddTableWithoutNode(
        std::make_unique<lu_test::TTestTable>("Big", TUID::CreateUnique(), records), true);
    std::vector<std::string> names;
    std::vector<std::string> amounts;
    // A negative count would become a huge size here and make reserve throw; zero gives empty
    // columns.
    names.reserve(static_cast<size_t>(records));
    amounts.reserve(static_cast<size_t>(records));
    for (int32_t r = 0; r < records; ++r) {
      names.push_back(ExportNameOf(r));
      amounts.push_back(std::to_string(ExportAmountOf(r)));
    }
    TTableItem* name = table->AddAttribute(
        std::make_unique<TAttributePlain>(nullptr, "Name", adtString, std::move(names)), false, false);
    TTableItem* amount = table->AddAttribute(
        std::make_unique<TAttributePlain>(nullptr, "Amount", adtInteger, std::move(amounts)), false, false);
    for (TTableItem* item : {name, amount}) dataSet.AddToAttributeUIDCache(item);
    table->FViewerAttributesList = {{name->UID(), "Name"}, {amount->UID(), "Amount"}};
    Name = name->UID();
    Amount = amount->UID();
    TNavInfo& navigation = App.NavInfo();
    TDashboard* board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    navigation.FDashboards.SetActiveDashboard(board);
    // The cast relies on AddDashboardItem returning the same item it was given.
    auto* chart = static_cast<TDashboardItemView*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
    chart->FView->Settings.TableName.UID = table->UID();
    chart->FView->InsertLevel(std::make_unique<TViewLevel>(chart->FView.get()), 1);
    Item = chart->UID();
    Writer = std::make_unique<THTMLwrite>(nullptr, &App);
  }

  // The export request of the task over both columns.
  DudizezAzevoz::TRequestParameters Request(const std::string& task) const {
    // The UIDs go into the JSON array unescaped, Name before Amount, so their text must hold no
    // quotes.
    return {{"task", task},
            {"dashboardItemId", Item.ToString()},
            {"Attributes", R"([{"id":")" + Name.ToString() + R"("},{"id":")" + Amount.ToString() + R"("}])"}};
  }
};

}  // namespace lu_bench
