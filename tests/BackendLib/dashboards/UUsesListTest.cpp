/*
 * Builds small applications and joined data sets in which a few expressions of the global table
 * name items by UID, then constructs a TUsesList and asks which UIDs count as used. The uses are
 * set up before the list is constructed, since the tests query it straight afterwards with no
 * refreshing call. UsedUIDs holds what is named directly, while AttrIsUsed also follows joins and
 * unions down to the attributes they derive from. IsUsed is the question put for dashboards, their
 * items, viewer lists and the export option.
 */
#include "dashboards/UUsesList.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "fixtures/data/JoinTesting.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Gives the form in which an expression text carries a UID: an escape character and the kind
// letter stand both before and after the UID text. The first literal is made a std::string because
// adding a char to a bare literal would move a pointer instead of joining text.
std::string Marked(char kind, const TUID& uid) { return std::string("\x1b") + kind + uid.ToString() + "\x1b" + kind; }

// Two dashboards with one item each; an expression of the global table names the first dashboard's
// item, a second one the second dashboard itself.
TEST(UsesList, ADashboardIsUsedThroughItselfOrThroughOneOfItsItems) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  TNavInfo& nav = app.NavInfo();
  TDashboard* byItem = nav.AddDashboard("ByItem", "", TUID::TreeRootId(), TUID());
  TDashboard* byName = nav.AddDashboard("ByName", "", TUID::TreeRootId(), TUID());
  TDashboard* unused = nav.AddDashboard("Unused", "", TUID::TreeRootId(), TUID());
  // The view is handed over as a unique_ptr, so the returned pointer is a plain reference to the
  // item and must not be deleted here.
  TDashboardItem* used = byItem->AddDashboardItem(std::make_unique<TDashboardItemView>(byItem), TUID::TreeRootId());
  // The unused dashboard gets an item as well, so that merely holding an item is shown not to
  // count as a use.
  TDashboardItem* idle = unused->AddDashboardItem(std::make_unique<TDashboardItemView>(unused), TUID::TreeRootId());
  TTable* globals = app.MultiDataSet().GetGlobalTable();
  const auto addExpression = [&](const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->SetExpression(text);
    return globals->AddAttribute(std::move(item), false, false);
  };
  addExpression("ShowsItem", "activate(" + Marked('S', used->UID()) + ")");
  addExpression("ShowsDashboard", "activate(" + Marked('D', byName->FUID) + ")");
  const TUsesList uses(app);
  const struct {
    const char* name;
    TUID uid;
    bool used;
  } rows[] = {
      {"ItemNamedByAnExpression", used->UID(), true},
      {"DashboardOfThatItem", byItem->FUID, true},
      {"DashboardNamedByAnExpression", byName->FUID, true},
      {"DashboardNothingNames", unused->FUID, false},
      {"ItemNothingNames", idle->UID(), false},
      {"UnknownUID", TUID(0x99, 0x99), false},
  };
  for (const auto& row : rows) EXPECT_EQ(uses.IsUsed(row.uid), row.used) << row.name;
}

// Joined holds the join attribute JoinedColor of Cases.Color and the union Mixed over JoinedColor
// and Events.Activity; Amount has the join attribute JoinedAmount, which nothing uses. The global table
// holds the expressions that use items.
class UsesThroughJoins : public lu_test::JoinFixture {
 protected:
  // The order matters: the base fixture makes the tables and attributes first, the join attributes
  // come next, and the union last because its branches name JoinedColor by UID. The cache is
  // rebuilt once all three are in place, so that lookups by UID can find them.
  void SetUp() override {
    lu_test::JoinFixture::SetUp();
    JoinedColor = AddJoinItem(*Join, *Color, lu_test::PathCases);
    JoinedAmount = AddJoinItem(*Join, *Amount, lu_test::PathCases);
    auto made = std::make_unique<TAttributeUnion>(nullptr);
    made->SetName("Mixed");
    made->AddBranch(JoinedColor->UID(), lu_test::PathCases);
    made->AddBranch(Activity->UID(), lu_test::PathEvents);
    Mixed = static_cast<TAttributeUnion*>(Join->AddAttribute(std::move(made), false, false));
    DataSet.RebuildAttributeUIDCache(false);
  }
  TTableItem* AddExpression(const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->SetExpression(text);
    TTableItem* added = DataSet.GetGlobalTable()->AddAttribute(std::move(item), false, false);
    DataSet.RebuildAttributeUIDCache(false);
    return added;
  }
  TTableItemJoin* JoinedColor = nullptr;
  TTableItemJoin* JoinedAmount = nullptr;
  TAttributeUnion* Mixed = nullptr;
};

TEST_F(UsesThroughJoins, AnAttributeIsUsedThroughTheJoinsAndUnionsThatDeriveFromIt) {
  // The union is the one item named in an expression. From it the use runs to JoinedColor and on
  // to Color, and by the other branch to Activity.
  AddExpression("UsesMixed", "count(" + Marked('A', Mixed->UID()) + ")");
  const TUsesList uses(App);
  const struct {
    const char* name;
    TUID uid;
    // True where UsedUIDs itself holds the UID. The derived rows have false here and true in
    // attrIsUsed, so a caller who looks in the set alone would miss them.
    bool inIndex;
    bool attrIsUsed;
  } rows[] = {
      {"TheUsedUnion", Mixed->UID(), true, true},
      {"JoinAttributeUnderTheUnion", JoinedColor->UID(), false, true},
      {"OriginalTwoStepsDown", Color->UID(), false, true},
      {"OtherBranchOfTheUnion", Activity->UID(), false, true},
      {"OriginalOfAnUnusedJoinAttribute", Amount->UID(), false, false},
      {"UnusedJoinAttribute", JoinedAmount->UID(), false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(uses.UsedUIDs.contains(row.uid), row.inIndex) << row.name;
    EXPECT_EQ(uses.AttrIsUsed(row.uid), row.attrIsUsed) << row.name;
  }
}

// The items an item read when it was last initialised and the node-information columns are not
// uses; a viewer list is.
TEST_F(UsesThroughJoins, ADependencyListIsNoUseButAViewerListIs) {
  // The dependency is inserted by hand, so the test does not need to initialise the join
  // attribute.
  JoinedAmount->FInitializationState.Dependencies().insert(Amount->UID());
  Cases->FNodeInfoColumns.emplace_back(Amount->UID(), "Amount");
  Cases->FViewerAttributesList.emplace_back(Activity->UID(), "Activity");
  const TUsesList uses(App);
  EXPECT_FALSE(uses.AttrIsUsed(Amount->UID())) << "read only by an unused join attribute, a node-information column";
  EXPECT_TRUE(uses.IsUsed(Activity->UID())) << "listed in a viewer list";
}

TEST_F(UsesThroughJoins, TheExportOptionCountsThePublicBasicAttributesOfOutputTables) {
  Cases->FOutputInDataServer = true;
  Amount->SetAvailability(aaPrivate);
  const TUsesList plain(App);
  // Both lists are built from the same application state, so the differing answers for Color come
  // from the option alone.
  const TUsesList exported(App, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
  EXPECT_FALSE(plain.IsUsed(Color->UID()));
  EXPECT_TRUE(exported.IsUsed(Color->UID())) << "public, basic, of an output table";
  EXPECT_FALSE(exported.IsUsed(Amount->UID())) << "private";
  EXPECT_FALSE(exported.IsUsed(Activity->UID())) << "its table is not output";
  // A list built from a null pointer is empty rather than an error.
  EXPECT_TRUE(TUsesList(nullptr).UsedUIDs.empty());
}

}  // namespace
