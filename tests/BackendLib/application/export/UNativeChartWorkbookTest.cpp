#include "application/export/UNativeChartWorkbook.h"

#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNativeChartSettings.h"
#include "datasources/UExcelReader.h"
#include "export/ULibXL.h"
#include "export/UNativeChartExport.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "rendering/UHTMLwrite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

class NativeChartWorkbook : public lu_test::WebItemsFixture {};

// An export is no render: a chart that was never drawn exports its values all the same.
TEST_F(NativeChartWorkbook, AChartNeverRenderedExportsItsValues) {
  auto* chart =
      AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "chart", dtCenterPane, T1->UID()));
  chart->Settings.SetChartSettings(std::make_unique<TBarChartSettings>());
  chart->Settings.ChartSettings().XAxisAttribute = {Column("TYP")->UID(), "TYP"};
  THTMLwrite writer(nullptr, &App);
  TExcelWriter workbook;
  ExportNativeChart(workbook, *chart, *Board, App, writer, "", true, true, {});

  TExcelReadBook read(ebkXlsx);
  ASSERT_TRUE(read.Load(workbook.Book.Book().SaveToMemory())) << read.ErrorMessage();
  const TExcelReadSheet& sheet = *read.GetSheet(0);
  EXPECT_EQ(TLibXLBook::ReadCell(sheet, 0, 0), "Dataset creation date");
  EXPECT_EQ(TLibXLBook::ReadCell(sheet, 1, 0), "Export date");
  // The header rows at row 3, then one row per bar.
  EXPECT_EQ(TLibXLBook::ReadCell(sheet, 4, 0), "TYP");
  EXPECT_GE(sheet.LastRow(), 7u);
}

}  // namespace
}  // namespace DudizezAzevoz
