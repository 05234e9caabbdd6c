#include "application/UApplication.h"

#include "DateUtils.h"
#include "ErrorText.h"
#include "SysUtils.h"
#include "TempFolder.h"
#include "UDateTime.h"
#include "attributes/AttributeTesting.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using attribute_test::AddPlainAttribute;
using lu_test::ErrorText;

const TDateTime First = EncodeDateTime(2024, 3, 1, 10, 30, 0, 0);
const TDateTime Second = EncodeDateTime(2024, 4, 2, 11, 0, 0, 0);

class OverrideDateTimeOnDisk : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    Core.SetConfigurationMode(cmWorkspace);
    App.InitNewApplication();
    App.DataDir = At("data") + "/";
    fs::create_directories(App.DataDir + "LUNCache");
    App.Opened = true;
  }
  std::optional<TDateTime> Input() { return App.GetTableItemOverrideDateTime(NoDependencyTracking)->Input(); }

  TCore Core{atWebLive, "", ""};
  TApplication App{&Core};
};

TEST_F(OverrideDateTimeOnDisk, OpenDesignerApplicationKeepsItOnDisk) {
  App.SetOverrideDateTime(First);
  EXPECT_EQ(ReadFile(App.DataDir + "LUNCache/overridenow.txt"), DateTimeToStr(First, StandardFormatSettings));
  EXPECT_EQ(Input()->Val(), First.Val());
  // With a dataset, or before opening ended, nothing is written.
  Core.SetDataset("ds");
  App.SetOverrideDateTime(Second);
  EXPECT_EQ(ReadFile(App.DataDir + "LUNCache/overridenow.txt"), DateTimeToStr(First, StandardFormatSettings));
  EXPECT_EQ(Input()->Val(), Second.Val());
}

// A moment that cannot be kept changes nothing: the folder is checked before the item.
TEST_F(OverrideDateTimeOnDisk, UnwritableFolderChangesNothing) {
  App.SetOverrideDateTime(First);
  fs::remove_all(App.DataDir + "LUNCache");
  EXPECT_EQ(ErrorText([&] { App.SetOverrideDateTime(Second); }),
            "Cannot write the date override to " + App.DataDir + "LUNCache/.");
  EXPECT_EQ(Input()->Val(), First.Val());
  EXPECT_FALSE(fs::exists(App.DataDir + "LUNCache"));
}

TEST(UniqueAttrNames, ListsEveryItemAndFollowsNameChanges) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  auto orders = std::make_unique<TTableDatasourceGeneric>();
  orders->FName = "Orders";
  orders->FUID = TUID(0x10, 1);
  TTable* table = app.MultiDataSet().AddTableWithoutNode(std::move(orders), true);
  TTableItem* amount = AddPlainAttribute(table, "Amount", adtInteger, {"1"});
  amount->FUID = TUID(0x11, 1);
  TTableItem* secret = AddPlainAttribute(table, "Secret", adtString, {"a"});
  secret->FUID = TUID(0x12, 1);
  secret->FAvailability = aaHidden;
  app.MultiDataSet().RebuildAttributeUIDCache(false);
  const std::string expected = "[{\"uid\":\"" + amount->UID().ToString() + "\",\"name\":\"Amount\"},{\"uid\":\"" +
                               secret->UID().ToString() + "\",\"name\":\"HIDDEN:Secret\"}]";
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);
  // A cached name stays until the set of qualified names sharing its short name changes.
  app.ListNameCache["Amount"][amount->UID()] = "cached";
  EXPECT_NE(app.GetUniqueAttrNames().find("\"name\":\"cached\""), std::string::npos);
  table->FName = "Sales";
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);

  TApplication empty(nullptr);
  EXPECT_EQ(empty.GetUniqueAttrNames(), "[]");
}

}  // namespace
}  // namespace DudizezAzevoz
