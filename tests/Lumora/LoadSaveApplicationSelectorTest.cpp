// The program's "-loadsaveapplication" on an application with attribute selectors: the file is read
// and written back, and the selectors come back unchanged node by node.
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlSelector.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Both selectors name their attributes by these UIDs, and the lookups after the reread use them
// again, so an object is recognised by its UID and not by its name.
const TUID Orders(0x10, 1), Customer(0x11, 1), Region(0x12, 1), Dimension(0xC1, 1), Level(0xC2, 1);

class LoadSaveSelectors : public lu_test::WebLiveStdio {
 protected:
  // Fills in the UID, name and caption; every other member of the setting keeps its default.
  static TSelectorAttributeSetting Setting(const TUID& uid, const std::string& name, const std::string& caption) {
    TSelectorAttributeSetting setting;
    setting.Attribute.UID = uid;
    setting.Attribute.Name = name;
    setting.Caption = caption;
    return setting;
  }
  // The table takes over the new control through the moved pointer, so the returned pointer does
  // not own it and may be used only while the table lives. The static_cast is unchecked: it relies
  // on "Switch" creating a TControlSelector.
  static TControlSelector* AddSelector(TTable& table, const TUID& uid, const std::string& name) {
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Switch", nullptr);
    made->SetUID(uid);
    made->FLinkedName = false;
    made->SetName(name);
    made->SetDisplayName(name);
    return static_cast<TControlSelector*>(table.AddAttribute(std::move(made), false, false));
  }
};

// Dimension offers two attributes of the table; Level offers Dimension itself and, in its second
// list, one of them. The program's rewrite keeps every node of the data set.
TEST_F(LoadSaveSelectors, SelectorsListingEachOtherAreRewrittenUnchanged) {
  const std::filesystem::path path = Root / "selectors.lup";
  // Declared outside the block because the document is still compared after the application that
  // wrote it is gone.
  TBXMLDocumentPtr written;
  {
    TApplication app(nullptr);
    TTable* orders = lu_test::NewSalesApplication(app, Orders);
    for (const auto& [uid, name] : {std::pair{Customer, "Customer"}, std::pair{Region, "Region"}}) {
      auto made = std::make_unique<TAttributeExpression>(nullptr);
      made->SetName(name);
      made->FDisplayName = name;
      made->SetExpression("'a'");
      TTableItem* attribute = orders->AddAttribute(std::move(made), false, false);
      attribute->FUID = uid;
    }
    // The two attributes got their UIDs directly in FUID after they had been added, so the cache
    // is rebuilt before selectors that refer to them are set up.
    app.MultiDataSet().RebuildAttributeUIDCache(false);
    TControlSelector* dimension = AddSelector(*orders, Dimension, "Dimension");
    // One caption differs from the attribute's name and one is empty, so both cases are part of
    // the compared node.
    dimension->FAvailableAttributes = {Setting(Customer, "Customer", "Client"), Setting(Region, "Region", "")};
    dimension->FAllowEmptySelection = false;
    dimension->FCustomDots = "More";
    TControlSelector* level = AddSelector(*orders, Level, "Level");
    level->FAvailableAttributes = {Setting(Dimension, "Dimension", "By dimension")};
    level->FMoreAttributes = {Setting(Customer, "Customer", "")};
    level->FSortByName = true;
    written = app.WriteApplicationDocument(nullptr);
    // The stream ends with this block, before the program is started on the same path.
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", written);
  }
  // LoadSave works on the file in place, so everything read from the path below is the program's
  // output and not the file written above.
  ASSERT_EQ(LoadSave(path), 0) << FileText(Root / "loadsave-stderr.txt");
  EXPECT_EQ(FileText(path).substr(0, 4), "BXML");

  TApplication reread(nullptr);
  {
    TFileStream file(path.string(), fmOpenRead);
    reread.ReadFromStream(file);
  }
  // The cast gives null for a missing attribute as well as for one of another type, so the
  // assertion covers both.
  const auto* level = dynamic_cast<const TControlSelector*>(reread.MultiDataSet().GetAttributeByUIDNoCreate(Level));
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->FAvailableAttributes.size(), 1u);
  EXPECT_EQ(level->FAvailableAttributes.front().Attribute.UID, Dimension);
  EXPECT_EQ(level->FAvailableAttributes.front().Caption, "By dimension");
  const auto* dimension =
      dynamic_cast<const TControlSelector*>(reread.MultiDataSet().GetAttributeByUIDNoCreate(Dimension));
  ASSERT_NE(dimension, nullptr);
  EXPECT_FALSE(dimension->FAllowEmptySelection);

  // The reread application is written once more, so the two nodes compared come from the same
  // writer, before and after the round trip.
  const TBXMLDocumentPtr again = reread.WriteApplicationDocument(nullptr);
  const TBXMLNodePtr before = written->DocumentElement()->FindChild("LumoraMultiDataset80");
  const TBXMLNodePtr after = again->DocumentElement()->FindChild("LumoraMultiDataset80");
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  // Without this check, two nodes that both lack the selectors would also compare equal.
  EXPECT_THAT(lu_test::NodeBytes(before), HasSubstr("LUControlSwitch"));
  EXPECT_EQ(lu_test::NodeBytes(after), lu_test::NodeBytes(before));
}

}  // namespace
