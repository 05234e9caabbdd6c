// The built-in dependency viewer: the document compiled into the program is made by the disabled
// test below, run by hand when the viewer changes:
//   LUMORA_VIEWER_OUT=BackendLib/weblive/DependencyViewer.lup build/tests/backend_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteTheViewerDocument'

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;

// One table per text file of the export, read with tabs and a header row, and one dashboard whose
// items list each table's records.
void MakeViewer(TApplication& viewer) {
  SetUUIDSeed(FixedUUIDSeed());
  viewer.InitNewApplication();
  viewer.ApplicationName = "Dependency viewer";
  TDashboard* board = viewer.NavInfo().AddDashboard("Dependencies", "", TUID::TreeRootId(), TUID());
  int32_t position = 0;
  for (const char* name : {"Generic", "Tables", "Dependencies"}) {
    auto made = std::make_unique<TTableDatasourceGeneric>();
    made->FUID = TUID::CreateUnique();
    made->FName = name;
    made->ConnectionString.SetText(std::string("'driver={lufile};filename=") + name +
                                   ".txt;delim=9;quote=none;hasheader=1'");
    TTable* table = viewer.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), position++);
    auto item = std::make_unique<TDashboardItemView>(board, name, dtCenterPane);
    TView& view = *item->FView;
    view.Settings.TableName.UID = table->UID();
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    board->AddDashboardItem(std::move(item), TUID::TreeRootId());
  }
}

TEST(DependencyViewerDocument, DISABLED_WriteTheViewerDocument) {
  const char* out = std::getenv("LUMORA_VIEWER_OUT");
  ASSERT_NE(out, nullptr) << "LUMORA_VIEWER_OUT names the file to write";
  TApplication viewer(nullptr);
  MakeViewer(viewer);
  TFileStream file(out, fmCreate);
  viewer.WriteProjectDocument(file, "BXML", "", nullptr);
}

}  // namespace
