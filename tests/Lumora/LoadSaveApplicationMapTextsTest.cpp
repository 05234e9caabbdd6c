// The program's "-loadsaveapplication" on an application whose chart shows map groups: a hint that
// builds a name/value table and a label that looks values up in a value map come back unchanged.
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Builds an application in memory, saves it, lets the program load and save the file, then reads
// the file back and compares. The fixed UIDs tie the stages together: the expressions refer to the
// map by its UID, and the reread chart is searched for the overlays by theirs. Equality is checked
// twice, on the expression texts and on the bytes of whole document sections.
const TUID Orders(0x10, 1), Status(0x11, 1), StatusMap(0x12, 1), Hint(0x13, 1), Label(0x14, 1);

class LoadSaveMapTexts : public lu_test::WebLiveStdio {
 protected:
  // Makes a group holding a single string. The name is given explicitly, so its generation is
  // switched off.
  static std::unique_ptr<TCluster> Group(const std::string& name, const std::string& text) {
    auto group = std::make_unique<TStringsTypeCluster>();
    group->FUniqueStringsInCluster.Add(text);
    group->Name = name;
    group->GenerateName = false;
    return group;
  }
};

TEST_F(LoadSaveMapTexts, AHintTableAndAMapLabelAreRewrittenUnchanged) {
  const std::filesystem::path path = Root / "maptexts.lup";
  // Declared outside the block because the document and both texts are compared after the
  // application that produced them is gone.
  TBXMLDocumentPtr written;
  std::string hintText;
  std::string labelText;
  {
    TApplication app(nullptr);
    TTable* orders = lu_test::NewSalesApplication(app, Orders);
    auto statusMade = std::make_unique<TAttributeExpression>(nullptr);
    statusMade->SetName("Status");
    statusMade->FDisplayName = "Status";
    // A constant, so every record has the value "open", which is the string of the map's group
    // "Active".
    statusMade->SetExpression("'open'");
    TTableItem* status = orders->AddAttribute(std::move(statusMade), false, false);
    // Set only after the attribute was added, so the UID cache has to be rebuilt further down.
    status->FUID = Status;
    auto made = std::make_unique<TAttributeMap>(nullptr);
    made->FUID = StatusMap;
    made->SetName("StatusMap");
    made->FDisplayName = "StatusMap";
    // The map needs the attribute as owned by the table, hence the pointer returned by
    // AddAttribute.
    made->ClusterEngine().SetInputAttribute(status);
    made->ClusterEngine().AddCluster(Group("Active", "open"));
    made->ClusterEngine().AddCluster(Group("Missing", NullClusterMarker));
    TTableItem* map = orders->AddAttribute(std::move(made), false, false);
    // Runs once both attributes are in the table with their final UIDs.
    app.MultiDataSet().RebuildAttributeUIDCache(false);

    const std::string statusRef = AttributeReferenceText(*status, true, 'A');
    // The map is passed as a quoted text: its UID between two escape marks, each the escape
    // character followed by 'A'.
    const std::string mapText =
        "'" + std::string{KivEscape, 'A'} + map->UID().ToString() + std::string{KivEscape, 'A'} + "'";
    // Two name/value pairs: "Status" with the attribute itself and "Group" with the map's result
    // for it.
    hintText = "namevaluetable('Status', " + statusRef + ", 'Group', applymap(" + mapText + ", " + statusRef + "))";
    labelText = "applymap(" + mapText + ", " + statusRef + ", true)";

    TDashboard& dashboard = *app.NavInfo().FDashboards[0];
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Chart", dtBottomPane);
    item->FView->InsertLevel(std::make_unique<TViewLevel>(item->FView.get()), 1);
    // Both overlays are attached to this last level.
    TViewLevel& records = *item->FView->LevelList.back();
    auto hint = std::make_unique<TOverlayHint>(&records);
    hint->FUID = Hint;
    hint->Expression.SetText(hintText);
    records.AddOverlay(std::move(hint));
    auto label = std::make_unique<TOverlayLabel>(&records);
    label->FUID = Label;
    label->Expression.SetText(labelText);
    // As a saved label has it: a label never written before takes its orientation at its first write.
    label->Orientation = lrHorizontal;
    records.AddOverlay(std::move(label));
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    // The same document is the content of the file and the baseline of the comparison, so the two
    // can't differ from the start.
    written = app.WriteApplicationDocument(nullptr);
    // The stream closes at the end of the block, before the program opens the file.
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", written);
  }
  ASSERT_EQ(LoadSave(path), 0) << FileText(Root / "loadsave-stderr.txt");

  TApplication reread(nullptr);
  {
    TFileStream file(path.string(), fmOpenRead);
    reread.ReadFromStream(file);
  }
  const TView& chart = lu_test::ChartOf(reread);
  // The cast gives null both for an absent overlay and for one that came back as another type.
  const auto* hint = dynamic_cast<const TOverlayHint*>(chart.FindOverlay(Hint));
  const auto* label = dynamic_cast<const TOverlayLabel*>(chart.FindOverlay(Label));
  ASSERT_NE(hint, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(hint->Expression.Text(), hintText);
  EXPECT_EQ(label->Expression.Text(), labelText);
  const TBXMLDocumentPtr again = reread.WriteApplicationDocument(nullptr);
  // The chart lies in the first section, the attributes and the map in the second.
  for (const char* section : {"NavInfo", "LumoraMultiDataset80"}) {
    const TBXMLNodePtr before = written->DocumentElement()->FindChild(section);
    const TBXMLNodePtr after = again->DocumentElement()->FindChild(section);
    ASSERT_NE(before, nullptr) << section;
    ASSERT_NE(after, nullptr) << section;
    EXPECT_EQ(lu_test::NodeBytes(after), lu_test::NodeBytes(before)) << section;
  }
  // Makes sure the compared section really held the hint's expression, so that equality says
  // something about it.
  EXPECT_THAT(lu_test::NodeBytes(written->DocumentElement()->FindChild("NavInfo")), HasSubstr("namevaluetable"));
}

}  // namespace
