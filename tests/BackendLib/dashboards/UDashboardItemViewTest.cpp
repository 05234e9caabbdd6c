/*
 * Checks that a dashboard item holding a chart view creates, saves, loads, copies and describes
 * that view without losing the links between them. A fixture supplies an application, a dashboard
 * and an item filled with values away from their defaults. The tests send such an item through the
 * XML, JSON and binary forms and compare the result with the source. After a refused load the item
 * is compared with its state before, by address and by bytes. Small helpers turn nodes, views and
 * items into strings, so that whole states can be compared in one equality check.
 */
#include "dashboards/UDashboardItemView.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "fixtures/views/ViewSettingsTesting.h"
#include "json/UJSONBuilder.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UOverlay.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

// A kind that is not registered, to meet the item operations that must refuse another kind.
class TForeignItem : public TDashboardItem {
 public:
  using TDashboardItem::TDashboardItem;
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
};

// Gives a whole node tree as text, so that two documents can be compared at once and a mismatch is
// readable in the test output.
std::string JsonOf(const TBXMLNodePtr& node) {
  TStringStream text;
  WriteBXMLJSON(text, node);
  return text.Data();
}

// The view's own binary form: every member that the view carries, levels and overlays included.
std::string ViewBytes(TView& view, const TUID& owner) {
  // The owner's UID goes into the stream as well, so two results are equal only if both were
  // written for the same owner.
  TStringStream stream;
  view.tofromStream(lu_test::CurrentSave(), stream, owner);
  return stream.Data();
}

std::string ItemBytes(TDashboardItemView& item) {
  TStringStream stream;
  item.tofromStream(lu_test::CurrentSave(), stream);
  return stream.Data();
}

// The bytes are taken by value and moved into the stream, so a caller can pass the same good
// string again and again.
void LoadItemBytes(TDashboardItemView& item, std::string bytes) {
  TStringStream stream(std::move(bytes));
  item.tofromStream(lu_test::CurrentLoad(), stream);
}

// The bytes a UID takes in the binary form: a length and its text.
size_t UIDBytes(const TUID& uid) { return 4 + uid.ToString().size(); }

// Overwrites four bytes in the machine's own byte order and leaves the length as it is. The caller
// must keep at + 4 within the string. The copy goes through memcpy because the offset need not be
// aligned for an int32_t.
void PutInt32(std::string& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

class DashboardItemView : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  // Declared before the dashboard, which takes its address, and therefore destroyed after it.
  TApplication App{nullptr};
  TDashboard Dashboard{&App};

  // A fixed seed makes the generated UIDs the same in each run.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  // An item whose view has three levels with overlays and every view setting away from its default.
  std::unique_ptr<TDashboardItemView> MakeItemAway() {
    auto item = std::make_unique<TDashboardItemView>(&Dashboard, "Sales chart", dtLeftPane);
    item->FUID = TUID(0x17E, 0x17E);
    TView& view = *item->FView;
    // A new view already has one level, so the loop starts at 1 and inserts two more, at the
    // indexes 1 and 2.
    for (int32_t i = 1; i < 3; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    for (int32_t i = 0; i < 3; ++i) {
      TViewLevel& level = *view.GetLevel(i);
      level.FUID = TUID(0x1E0 + static_cast<uint64_t>(i), 0x1E0);
      level.DivideMethod = divPie;
      level.SortMethod = soExpression;
      // The index goes into the texts and UIDs, so levels that were swapped or doubled on the way
      // would show in a comparison.
      level.SortExpression.SetText("sum(" + std::to_string(i) + ")");
      level.GUICaption = "Caption " + std::to_string(i);
      level.CustomBinCount = 7 + i;
      auto overlay = std::make_unique<TOverlayHint>(&level);
      overlay->FUID = TUID(0x0E0 + static_cast<uint64_t>(i), 0x0E0);
      overlay->Name = "Hint " + std::to_string(i);
      overlay->Visibility = vbSelect;
      level.AddOverlay(std::move(overlay));
    }
    // This reaches the settings object; the members set below belong to the view itself and have
    // to be changed one by one.
    lu_test::SetAllAway(view.Settings);
    view.FUID = TUID(0xABCDEF, 0x123456);
    view.SelectionAttribute = TUID(0x5E1, 0x5E1);
    view.AllowExportTable = false;
    view.AllowAutoSort = false;
    view.NoTilesMessage = "Nothing to show";
    view.QSViewType = qsPie;
    // Differs from QSViewType on purpose of the comparison: if a form mixed up the two values,
    // equal ones would hide it.
    view.LastAppliedQS = qsTreemap;
    return item;
  }

  // Builds the item by its registered type name, the way a loaded document names its kind, and
  // hands it over as the concrete class. The registry's pointer gives up ownership before the new
  // one takes it, so the item has one owner.
  std::unique_ptr<TDashboardItemView> CreateByName() {
    lu::owning_ptr<TDashboardItem> created = CreateDashboardItem("DashelViewport", &Dashboard);
    auto* item = dynamic_cast<TDashboardItemView*>(created.get());
    EXPECT_NE(item, nullptr);
    created.release();
    return std::unique_ptr<TDashboardItemView>(item);
  }

  // Checks the links in both directions: view to item, view to application and each level to its
  // view. The ASSERT leaves only this helper, so a calling test goes on after a missing view.
  void ExpectLinked(const TDashboardItemView& item, TApplication* application) {
    ASSERT_NE(item.FView, nullptr);
    EXPECT_EQ(item.FView->FDashboardItem, &item);
    EXPECT_EQ(item.FView->ModelReader(), application);
    for (const auto& level : item.FView->LevelList) EXPECT_EQ(level->View, item.FView.get());
  }
};

TEST_F(DashboardItemView, RegistryCreatesAViewItemForTheDashboard) {
  auto item = CreateByName();
  EXPECT_EQ(TypeNameOf(*item), "DashelViewport");
  // The registry call passes no name and no position, so these are the values such an item starts
  // with.
  EXPECT_EQ(item->Name, "New chart");
  EXPECT_EQ(item->Position, dtBottomPane);
  EXPECT_FALSE(item->FUID.empty());
  EXPECT_EQ(item->GetDashboard(), &Dashboard);
  ExpectLinked(*item, &App);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { CreateDashboardItem("DashelNoSuchKind", &Dashboard); }),
            "Unknown TypeName: DashelNoSuchKind, application too new/old?");
  // The class is unknown to the registry, so asking for its type name ends in an assertion, unlike
  // the unknown name above, which throws an exception.
  TForeignItem foreign(&Dashboard, "", dtTab);
  EXPECT_THAT(lu_test::AssertionReport([&] { TypeNameOf(foreign); }), HasSubstr("Type unknown"));
}

TEST_F(DashboardItemView, ConstructorNamesTheItemAndGivesTheViewAnIdentity) {
  // An empty name is replaced by the default one, while a given name is kept.
  const struct {
    const char* name;
    const char* expected;
  } rows[] = {{"", "New chart"}, {"Orders", "Orders"}};
  for (const auto& row : rows) {
    TDashboardItemView item(&Dashboard, row.name, dtTopPane);
    EXPECT_EQ(item.Name, row.expected) << row.name;
    EXPECT_EQ(item.Position, dtTopPane);
    EXPECT_FALSE(item.FView->FUID.empty()) << row.name;
    ExpectLinked(item, &App);
  }
  TDashboardItemView first(&Dashboard, "", dtTab);
  TDashboardItemView second(&Dashboard, "", dtTab);
  EXPECT_NE(first.FView->FUID, second.FView->FUID);
  // An item may exist without a dashboard: the view is still built and linked, with a null
  // application. Asking for the dashboard then throws instead of returning null.
  TDashboardItemView orphan(nullptr, "", dtTab);
  ExpectLinked(orphan, nullptr);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { orphan.GetDashboard(); }), "Object is nullptr");
}

TEST_F(DashboardItemView, DocumentFormRoundTripsTheItemAndItsView) {
  // Each form pairs a save mode with the load mode that reads it; both run through the same
  // tofromXML call.
  const struct { TLoadSaveEnum save, load; } forms[] = {{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}};
  for (const auto& [save, load] : forms) {
    auto saved = MakeItemAway();
    TBXMLNodePtr node = MakeBXMLNode("dashel");
    saved->tofromXML(CurrentLoadSave(save), node);
    EXPECT_EQ(node->FindChild("$type")->Value(), "DashelViewport");
    ASSERT_NE(node->FindChild("View"), nullptr);

    // The target starts as "New chart" in the bottom pane, so the values checked below must have
    // come from the document.
    auto loaded = CreateByName();
    loaded->tofromXML(CurrentLoadSave(load), node);
    ExpectLinked(*loaded, &App);
    EXPECT_EQ(loaded->FUID, saved->FUID);
    EXPECT_EQ(loaded->Name, "Sales chart");
    EXPECT_EQ(loaded->Position, dtLeftPane);
    EXPECT_EQ(loaded->FView->LevelCount(), 3);
    EXPECT_EQ(loaded->FView->GetLevel(2)->Overlays.size(), 1u);
    TBXMLNodePtr again = MakeBXMLNode("dashel");
    loaded->tofromXML(CurrentLoadSave(save), again);
    // The single checks above are samples. Saving the loaded item again and comparing the two
    // documents covers the rest of what the form holds.
    EXPECT_EQ(JsonOf(again), JsonOf(node)) << save.ToInt();
  }
}

// The item is filled with other values first, so the defaults found afterwards were set by the
// load and are not left over from construction.
TEST_F(DashboardItemView, LoadingADocumentWithoutViewGivesADefaultView) {
  auto item = MakeItemAway();
  TBXMLNodePtr node = MakeBXMLNode("dashel");
  item->tofromXML(CurrentLoadSave(lseLoadXML), node);
  // The node was empty before the call, so it is the load that puts the View child into it.
  ASSERT_NE(node->FindChild("View"), nullptr);
  EXPECT_EQ(item->FView->LevelCount(), 1);
  EXPECT_EQ(item->FView->LastAppliedQS, qsHBar);
  EXPECT_EQ(item->Position, dtCenterPane);
  // A missing name loads as empty; the "New chart" default belongs to the constructor.
  EXPECT_EQ(item->Name, "");
  ExpectLinked(*item, &App);
}

TEST_F(DashboardItemView, IdentityKeyPassLeavesTheViewAlone) {
  auto item = MakeItemAway();
  std::vector<std::string> keys;
  TLoadSaveContext context;
  // With this callback in the context, a save reports the names of the identity keys. The list is
  // captured by reference and so has to outlive the save.
  context.IdentityKeyCallback = [&keys](const std::string& key) { keys.push_back(key); };
  TBXMLNodePtr node = MakeBXMLNode("dashel");
  item->tofromXML(CurrentLoadSave(lseSaveXML, &context), node);
  EXPECT_EQ(keys, std::vector<std::string>{"FUID"});
  // The pass stops at the item's own key: neither the view nor the type name is written into the
  // node.
  EXPECT_EQ(node->FindChild("View"), nullptr);
  EXPECT_EQ(node->FindChild("$type"), nullptr);
}

TEST_F(DashboardItemView, BinaryFormRoundTripsTheView) {
  auto saved = MakeItemAway();
  const std::string bytes = ItemBytes(*saved);
  // The item adds nothing of its own to the binary form: it equals the view's bytes written with
  // the item's UID as owner.
  EXPECT_EQ(bytes, ViewBytes(*saved->FView, saved->FUID));
  auto loaded = CreateByName();
  // The stream carries the owner's UID and the load asserts that it matches, so the new item must
  // take the UID first.
  loaded->FUID = saved->FUID;
  LoadItemBytes(*loaded, bytes);
  ExpectLinked(*loaded, &App);
  EXPECT_EQ(loaded->FView->LevelCount(), 3);
  EXPECT_EQ(ViewBytes(*loaded->FView, loaded->FUID), bytes);
}

TEST_F(DashboardItemView, DamagedStreamsAreRefusedAndKeepTheView) {
  auto item = MakeItemAway();
  const std::string good = ItemBytes(*item);
  TView& view = *item->FView;
  // Adds up what lies before the level count: the owner's UID, one byte, the view's UID and the
  // selection attribute. A new member written ahead of the count moves this offset.
  const size_t levelCountAt = UIDBytes(item->FUID) + 1 + UIDBytes(view.FUID) + UIDBytes(view.SelectionAttribute);
  const size_t divideMethodAt =
      levelCountAt + 4 + UIDBytes(view.GetLevel(0)->FUID) + UIDBytes(view.GetLevel(0)->GUIAttribute.UID) + 4;
  // Confirms the computed offset before anything is damaged: the three levels appear as 3 in the
  // low byte first. The explicit length 4 is needed because the text contains zero bytes.
  ASSERT_EQ(good.compare(levelCountAt, 4, std::string("\x03\0\0\0", 4)), 0);
  // Each level takes more than 160 bytes.
  const auto tooMany = static_cast<int32_t>((good.size() - levelCountAt - 4) / 160 + 1);
  // Each row overwrites one number. With 1600 bytes after the count, tooMany would be 1600 / 160 +
  // 1 = 11, one more level than could fit. The two types at the end take the last eight bytes,
  // hence the offsets from the end.
  const struct {
    const char* name;
    size_t at;
    int32_t value;
    std::string message;
  } rows[] = {
      {"no level", levelCountAt, 0, "Invalid level count: 0"},
      {"negative level count", levelCountAt, -1, "Invalid level count: -1"},
      {"more levels than bytes left", levelCountAt, 0x7FFFFFFF, "Invalid level count: 2147483647"},
      {"one level more than the bytes left could hold", levelCountAt, tooMany,
       "Invalid level count: " + std::to_string(tooMany)},
      {"divide method out of range", divideMethodAt, 99, "Invalid enum value: 99"},
      {"negative divide method", divideMethodAt, -5, "Invalid enum value: -5"},
      {"quick-start type out of range", good.size() - 8, qsDistribution + 1, "Invalid enum value: 29"},
      {"last applied type out of range", good.size() - 4, -1, "Invalid enum value: -1"},
  };
  const std::string viewBefore = ViewBytes(view, item->FUID);
  TView* before = item->FView.get();
  for (const auto& row : rows) {
    // Starts from the good bytes in each row, so the damages do not add up.
    std::string bytes = good;
    PutInt32(bytes, row.at, row.value);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadItemBytes(*item, bytes); }), row.message) << row.name;
    EXPECT_EQ(item->FView.get(), before) << row.name;
  }
  // A stream cut short after the level count is refused by the count already.
  const struct {
    size_t cut;
    const char* message;
  } cuts[] = {
      {0, "Stream Read Error"},
      {10, "Stream Read Error"},
      {levelCountAt + 4, "Invalid level count: 3"},
      {good.size() - 1, "Stream Read Error"},
  };
  // The last cut removes a single byte, so nearly the whole view has been read when the load
  // fails, and the old view must still be in place.
  for (const auto& row : cuts) {
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadItemBytes(*item, good.substr(0, row.cut)); }), row.message)
        << row.cut;
  }
  EXPECT_EQ(item->FView.get(), before);
  // The same address would not reveal a view that was changed in place, so its bytes are compared
  // too.
  EXPECT_EQ(ViewBytes(*item->FView, item->FUID), viewBefore);
}

TEST_F(DashboardItemView, BinaryFormOfAnotherItemIsABrokenInvariant) {
  auto item = MakeItemAway();
  const std::string bytes = ItemBytes(*item);
  // This item has a UID of its own, which differs from the one in the stream. The mismatch is an
  // assertion, not the exception that damaged bytes cause.
  TDashboardItemView other(&Dashboard, "", dtTab);
  EXPECT_THAT(lu_test::AssertionLine([&] { LoadItemBytes(other, bytes); }), HasSubstr("itemUID == loadedUID"));
}

TEST_F(DashboardItemView, AssignReplacesTheViewByACopyOfItsOwn) {
  TApplication otherApp(nullptr);
  TDashboard otherDashboard(&otherApp);
  auto source = MakeItemAway();
  for (const bool keepUID : {false, true}) {
    TDashboardItemView target(&otherDashboard, "Target", dtTab);
    TView* before = target.FView.get();
    target.Assign(*source, keepUID);
    EXPECT_NE(target.FView.get(), before) << keepUID;
    // Compares the equality with the flag, so one line covers both cases: equal UIDs when kept,
    // different ones when not.
    EXPECT_EQ(target.FUID == source->FUID, keepUID);
    EXPECT_EQ(target.Name, "Sales chart");
    EXPECT_EQ(target.Position, dtLeftPane);
    EXPECT_EQ(target.GetDashboard(), &otherDashboard);
    // The view takes the source view's application; it still points back to this item.
    ExpectLinked(target, &App);
    const TView& copy = *target.FView;
    EXPECT_FALSE(copy.FUID.empty());
    // The view gets a new UID even with keepUID, which governs the item's UID and, as checked
    // below, the level UIDs.
    EXPECT_NE(copy.FUID, source->FView->FUID) << keepUID;
    // The view's own name and internal name are not copied with its settings.
    TViewSettings expected(source->FView->Settings);
    expected.Name.clear();
    expected.InternalName.clear();
    EXPECT_EQ(lu_test::Describe(copy.Settings), lu_test::Describe(expected)) << keepUID;
    ASSERT_EQ(copy.LevelCount(), 3);
    EXPECT_EQ(copy.GetLevel(1)->GUICaption, "Caption 1");
    EXPECT_EQ(copy.GetLevel(1)->Overlays.size(), 1u);
    EXPECT_EQ(copy.GetLevel(1)->FUID == source->FView->GetLevel(1)->FUID, keepUID);
    EXPECT_EQ(copy.LastAppliedQS, qsTreemap);
  }
  TDashboardItemView self(&Dashboard, "Self", dtTab);
  self.FView->LastAppliedQS = qsRose;
  const TUID viewUID = self.FView->FUID;
  // Assigning an item to itself still goes through a copy: the content survives, but the view has
  // a new UID afterwards.
  self.Assign(self, true);
  EXPECT_EQ(self.FView->LastAppliedQS, qsRose);
  EXPECT_NE(self.FView->FUID, viewUID);
  ExpectLinked(self, &App);
  TForeignItem foreign(&Dashboard, "", dtTab);
  EXPECT_THAT(lu_test::AssertionReport([&] { self.Assign(foreign, false); }),
              HasSubstr("Invalid cast: wrong type or null."));
}

TEST_F(DashboardItemView, JsonNamesTheViewOnlyInTheFullForm) {
  auto item = MakeItemAway();
  TJSONObject brief;
  item->WriteJSON(brief, true);
  // The brief form is compared as a whole, so an additional key would fail here.
  EXPECT_EQ(brief.GetJSON(),
            "{\"type\":\"dashel\",\"subtype\":\"DashelViewport\",\"lastqs\":" + std::to_string(qsTreemap) + "}");
  TJSONObject full;
  item->WriteJSON(full, false);
  const std::string text = full.GetJSON();
  EXPECT_THAT(text, HasSubstr("\"viewref\":"));
  EXPECT_THAT(text, HasSubstr("\"position\":\"LeftPane\""));
  EXPECT_THAT(text, HasSubstr("\"lastqs\":" + std::to_string(qsTreemap)));
  EXPECT_LT(text.find("\"position\""), text.find("\"lastqs\""));
}

class DashboardItemViewTables : public lu_test::TableSetFixture {};

TEST_F(DashboardItemViewTables, TableSettingsAndFiltersComeFromTheView) {
  TDashboard dashboard(&App);
  TTable* orders = AddTestTable("Orders", TUID(0x0D, 0x0D));
  TDashboardItemView item(&dashboard, "", dtTab);
  item.FView->Settings.TableName = {{orders->UID(), "Orders"}};
  item.FView->Settings.ActiveFiltersList = {{{TUID(0xF1, 1), "First"}}, {{TUID(0xF2, 2), "Second"}}};
  EXPECT_EQ(item.GetTable(), orders);
  const std::vector<TControlRef> filters = item.GetActiveFilterUIDs();
  ASSERT_EQ(filters.size(), 2u);
  // The second entry is checked, which shows that the order of the filters is kept.
  EXPECT_EQ(filters[1].UID, TUID(0xF2, 2));
  EXPECT_EQ(filters[1].Name, "Second");
  EXPECT_EQ(item.GetSettings(), &item.FView->Settings);
  EXPECT_EQ(item.GetSettingsConst(), &item.FView->Settings);
  EXPECT_EQ(item.GetSettingsTagName(), "View");
  // A table that no longer exists falls back as the view does.
  item.FView->Settings.TableName = {{TUID(0x404, 0x404), "Gone"}};
  EXPECT_EQ(item.GetTable(), orders);
  TDashboardItemView orphan(nullptr, "", dtTab);
  // Without a dashboard the item reports no table, instead of throwing as GetDashboard does.
  EXPECT_EQ(orphan.GetTable(), nullptr);
}

}  // namespace
