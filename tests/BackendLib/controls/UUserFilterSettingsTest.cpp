/*
 * Checks how filter settings compare, how they are saved to and loaded from a node tree, how they
 * are built for a process filter, and how an attribute reference gets its current name. The
 * comparison test applies small edits to two equal objects and compares them in both directions.
 * The storage tests save into a node, look at its child elements, and load it into an object that
 * starts with other values, so that anything left over would show. Small helpers build the
 * references, expressions and graph settings that the cases share.
 */
#include "controls/UUserFilterSettings.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "fixtures/tables/TableTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using lu_test::MessageOf;
namespace uids = lu_test::uids;

// Sets nothing but the UID and the name. Tests pair equal UIDs with different names to show which
// of the two counts.
TTableItemRef Ref(const TUID& uid, const std::string& name) {
  TTableItemRef ref;
  ref.UID = uid;
  ref.Name = name;
  return ref;
}

// The settings are the same in each call, so two expressions made here differ by their text alone.
TExpressionString Expression(const std::string& text) {
  return TExpressionString(TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML), text);
}

// CaseId stays at its default; a test that needs one sets it afterwards, which lets it show
// whether the case takes part in a comparison.
TProcessGraphSettings Graph(const TUID& timestamp, const TUID& activity) {
  TProcessGraphSettings graph;
  graph.EventLogSettings.Timestamp = Ref(timestamp, "time");
  graph.EventLogSettings.Activity = Ref(activity, "activity");
  return graph;
}

TEST(UserFilterSettings, EqualityTable) {
  using TChange = std::function<void(TUserFilterSettings&, TUserFilterSettings&)>;
  // Change edits the two objects in place, a first and b second. Equal is the result expected for
  // a == b and for b == a.
  struct TCase {
    const char* Name;
    TChange Change;
    bool Equal;
  };
  const TCase cases[] = {
      {"same", [](auto&, auto&) {}, true},
      {"attribute names are not compared", [](auto&, auto& b) { b.AttributeName.Name = "other name"; }, true},
      {"attribute UIDs are", [](auto&, auto& b) { b.AttributeName.UID = uids::B; }, false},
      {"period control is no value list",
       [](auto& a, auto& b) {
         // One side names its control and the other says which kinds it accepts, so equality asks
         // whether that control belongs to an accepted kind. The period control does not fit 2,
         // but fits 1 in the next case.
         a.ControlTypeName = "LUControlPeriod";
         b.AcceptedControlKinds = 2;
       },
       false},
      {"period control is a selection filter",
       [](auto& a, auto& b) {
         a.ControlTypeName = "LUControlPeriod";
         b.AcceptedControlKinds = 1;
       },
       true},
      {"accepted kinds are checked both ways",
       [](auto& a, auto& b) {
         // The roles are swapped here: the left side accepts kinds and the right side names the
         // control. A comparison that looked for the control name on the left alone would miss
         // this mismatch.
         a.AcceptedControlKinds = 2;
         b.ControlTypeName = "LURangeSelector";
       },
       false},
      {"an unknown kind takes no control",
       [](auto& a, auto& b) {
         // A kind the comparison does not know must lead to "not equal", not to "accepts
         // anything".
         a.ControlTypeName = "LUListBox";
         b.AcceptedControlKinds = 3;
       },
       false},
      {"accepted kinds without a type name",
       [](auto&, auto& b) { b.AcceptedControlKinds = 2; }, true},
      {"absent inverse agrees with true", [](auto&, auto& b) { b.Inverse = true; }, true},
      {"present inverses must agree",
       [](auto& a, auto& b) {
         // An absent value was equal to true in the case before; a difference counts here because
         // both sides hold a value.
         a.Inverse = false;
         b.Inverse = true;
       },
       false},
      {"read-only differs", [](auto&, auto& b) { b.ReadOnly = true; }, false},
      {"one filter expression", [](auto& a, auto&) { a.FilterExpression.emplace(Expression("a = 1")); }, true},
      {"filter expressions by text",
       [](auto& a, auto& b) {
         // The case above, with an expression on one side, expects equality. The texts decide once
         // both sides have one.
         a.FilterExpression.emplace(Expression("a = 1"));
         b.FilterExpression.emplace(Expression("a = 2"));
       },
       false},
      {"process filter types",
       [](auto& a, auto& b) {
         a.ProcessFilterType = pftStartsWith;
         b.ProcessFilterType = pftEndsWith;
       },
       false},
      {"end activities", [](auto& a, auto& b) { a.ActivityEnd = "x";
         b.ActivityEnd = "y"; }, false},
      {"include end value does not count",
       [](auto& a, auto& b) {
         // Three members differ at once and the objects still compare equal, so adding one of them
         // to the comparison breaks this case.
         a.IncludeEndValue = true;
         b.IncludeEndValue = false;
         b.PreferRange = true;
         b.SearchedForControl = true;
       },
       true},
      {"normal equals filtered", [](auto& a, auto& b) { a.Type = ufNormal;
         // Both objects start as ufFiltered, so a had to become ufNormal first to make the types
         // differ. What the comparison separates is selection from the other two.
         b.Type = ufFiltered; }, true},
      {"selection equals only selection", [](auto&, auto& b) { b.Type = ufSelection; }, false},
      {"two selections", [](auto& a, auto& b) { a.Type = ufSelection;
         b.Type = ufSelection; }, true},
      {"graph settings on one side only", [](auto& a, auto&) { a.GraphSettings.emplace(); }, false},
      {"graphs by timestamp and activity only",
       [](auto& a, auto& b) {
         a.GraphSettings.emplace(Graph(uids::A, uids::B));
         b.GraphSettings.emplace(Graph(uids::A, uids::B));
         b.GraphSettings->EventLogSettings.CaseId = Ref(uids::C, "case");
         // Negating the value of a makes the two sides differ whatever the default is.
         b.GraphSettings->ShowNodeBar = !a.GraphSettings->ShowNodeBar;
       },
       true},
      {"graphs with another activity",
       [](auto& a, auto& b) {
         // The timestamps agree, so the activity UID alone makes the graphs unequal.
         a.GraphSettings.emplace(Graph(uids::A, uids::B));
         b.GraphSettings.emplace(Graph(uids::A, uids::C));
       },
       false},
  };
  for (const TCase& c : cases) {
    // A new pair for each case keeps the edits of one case out of the next.
    TUserFilterSettings a(Ref(uids::A, "Country"), ufFiltered);
    TUserFilterSettings b(Ref(uids::A, "Country"), ufFiltered);
    c.Change(a, b);
    EXPECT_EQ(a == b, c.Equal) << c.Name;
    // The exchanged comparison guards symmetry, which is easy to lose where one side holds a
    // control name and the other the accepted kinds.
    EXPECT_EQ(b == a, c.Equal) << c.Name << " (exchanged)";
  }
}

// An optional member without a value is written as an element with no children, and loading such
// an element clears the member.
TEST(UserFilterSettings, AbsentMembersSaveAsEmptyElementsAndLoadAbsent) {
  TUserFilterSettings settings(Ref(uids::A, "Country"), ufSelection);
  settings.FilterExpression.emplace(Expression("a = 1"));
  settings.ReadOnly = true;
  auto node = MakeBXMLNode("Filter");
  settings.tofromXML(CurrentLoadSave(lseSaveXML), node);
  for (const char* key :
       {"GraphSettings", "ControlTypeName", "ProcessFilterType", "Inverse", "ActivityStart", "ActivityEnd",
        "IncludeEndValue"}) {
    const TBXMLNodePtr element = node->FindChild(key);
    // Stops the test before the pointer is used; the key tells which element is missing.
    ASSERT_NE(element, nullptr) << key;
    EXPECT_TRUE(element->FChildNodes.empty()) << key;
  }
  ASSERT_NE(node->FindChild("AttributeName"), nullptr);
  EXPECT_EQ(node->FindChild("AttributeName")->FindChild("UID")->Value(), uids::A.ToString());
  EXPECT_EQ(node->FindChild("Type")->Value(), "2");
  // Both members were set above and still have no element: they are not part of the saved form, so
  // a load cannot bring them back.
  EXPECT_EQ(node->FindChild("FilterExpression"), nullptr);
  EXPECT_EQ(node->FindChild("ReadOnly"), nullptr);

  // The target starts with another UID, another type and three filled optionals. A load that
  // skipped empty elements would leave those three in place.
  TUserFilterSettings back(Ref(uids::B, ""), ufNormal);
  back.ControlTypeName = "LUListBox";
  back.Inverse = true;
  back.GraphSettings.emplace();
  back.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(back.AttributeName.UID, uids::A);
  EXPECT_EQ(back.Type, ufSelection);
  EXPECT_FALSE(back.ControlTypeName);
  EXPECT_FALSE(back.Inverse);
  EXPECT_FALSE(back.GraphSettings);
  EXPECT_FALSE(back.ProcessFilterType);
  EXPECT_FALSE(back.IncludeEndValue);
}

// A present value sits in a "data" child below the element of its member. That extra level keeps a
// present zero, false or empty text apart from an absent value.
TEST(UserFilterSettings, PresentMembersRoundTripThroughData) {
  TUserFilterSettings settings(Ref(uids::A, "Case"), ufFiltered);
  settings.GraphSettings.emplace(Graph(uids::B, uids::C));
  settings.ControlTypeName = "LUProcessFilter";
  settings.ProcessFilterType = pftGoesThroughAny;
  settings.Inverse = false;
  settings.ActivityStart = "Order";
  // Present but empty: it must come back as an empty text and not as nullopt.
  settings.ActivityEnd = "";
  settings.IncludeEndValue = true;
  auto node = MakeBXMLNode("Filter");
  settings.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // The first process filter type is stored as "0", so a zero here must not be read as "no type".
  EXPECT_EQ(node->FindChild("ProcessFilterType")->FindChild("data")->Value(), "0");
  EXPECT_EQ(node->FindChild("Inverse")->FindChild("data")->Value(), "0");
  EXPECT_EQ(node->FindChild("IncludeEndValue")->FindChild("data")->Value(), "1");
  EXPECT_EQ(node->FindChild("ActivityStart")->FindChild("data")->Value(), "Order");
  ASSERT_NE(node->FindChild("GraphSettings")->FindChild("data"), nullptr);
  EXPECT_FALSE(node->FindChild("GraphSettings")->FindChild("data")->FChildNodes.empty());

  TUserFilterSettings back(Ref(TUID(), ""), ufSelection);
  back.tofromXML(CurrentLoadSave(lseLoadXML), node);
  // Equality leaves out IncludeEndValue and most of the graph settings, so the members are also
  // checked one by one below.
  EXPECT_TRUE(back == settings);
  ASSERT_TRUE(back.GraphSettings);
  EXPECT_EQ(back.GraphSettings->EventLogSettings.Activity.UID, uids::C);
  EXPECT_EQ(back.ControlTypeName, std::optional<std::string>("LUProcessFilter"));
  EXPECT_EQ(back.ProcessFilterType, std::optional<TProcessFilterType>(pftGoesThroughAny));
  EXPECT_EQ(back.Inverse, std::optional<bool>(false));
  EXPECT_EQ(back.ActivityStart, std::optional<std::string>("Order"));
  EXPECT_EQ(back.ActivityEnd, std::optional<std::string>(""));
  EXPECT_EQ(back.IncludeEndValue, std::optional<bool>(true));

  // A number outside the enum makes the load throw instead of storing an invalid value.
  node->FindChild("ProcessFilterType")->FindChild("data")->SetValue("6");
  EXPECT_EQ(MessageOf([&] { back.tofromXML(CurrentLoadSave(lseLoadXML), node); }), "Invalid enum value.");
}

TEST(UserFilterSettings, InverseDataZeroLoadsAsPresentFalse) {
  auto node = MakeBXMLNode("Filter");
  node->AddChild("Inverse")->AddChild("data")->SetValue("0");
  TUserFilterSettings back(Ref(uids::A, ""), ufNormal);
  // The node holds nothing but Inverse. The load accepts that, leaves the other optionals absent
  // and adds elements to the node, so a caller cannot count on the node being unchanged.
  back.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(back.Inverse, std::optional<bool>(false));
  EXPECT_FALSE(back.ControlTypeName);
  ASSERT_NE(node->FindChild("ActivityEnd"), nullptr) << "missing elements are added";
}

// The case of the event log becomes the filtered attribute, while the table and the event log go
// into new graph settings. The filter type and the inverse flag are passed through, and nullopt
// stays absent.
TEST(UserFilterSettings, ProcessFilterTakesTheEventLogOfProcessGraphSettings) {
  TProcessGraphSettings graph = Graph(uids::B, uids::C);
  graph.EventLogSettings.CaseId = Ref(uids::A, "Case");
  graph.TableName.UID = uids::T1;
  // Set to true so that the false found in the result proves that this option was not copied.
  graph.ShowNodeBar = true;
  const TUserFilterSettings filter =
      TUserFilterSettings::ForProcessFilter(graph, ufFiltered, pftDirectlyFollowed, std::nullopt);
  EXPECT_EQ(filter.AttributeName.UID, uids::A);
  EXPECT_EQ(filter.ControlTypeName, std::optional<std::string>("LUProcessFilter"));
  EXPECT_EQ(filter.ProcessFilterType, std::optional<TProcessFilterType>(pftDirectlyFollowed));
  EXPECT_FALSE(filter.Inverse);
  EXPECT_FALSE(filter.ActivityStart);
  EXPECT_EQ(filter.Type, ufFiltered);
  ASSERT_TRUE(filter.GraphSettings);
  EXPECT_EQ(filter.GraphSettings->TableName.UID, uids::T1);
  EXPECT_EQ(filter.GraphSettings->EventLogSettings.Timestamp.UID, uids::B);
  EXPECT_FALSE(filter.GraphSettings->ShowNodeBar) << "only the table and the event log are taken";

  // Settings without an event log still give a filter: the table is kept, while the attribute and
  // the activity have empty UIDs.
  TDashboardItemSettings plain;
  plain.TableName.UID = uids::T2;
  const TUserFilterSettings other = TUserFilterSettings::ForProcessFilter(plain, ufNormal, std::nullopt, true);
  EXPECT_EQ(other.AttributeName.UID, TUID());
  EXPECT_EQ(other.Inverse, std::optional<bool>(true));
  ASSERT_TRUE(other.GraphSettings);
  EXPECT_EQ(other.GraphSettings->TableName.UID, uids::T2);
  EXPECT_EQ(other.GraphSettings->EventLogSettings.Activity.UID, TUID());

  TUserFilterSettings copy(Ref(uids::C, ""), ufSelection);
  copy = filter;
  EXPECT_TRUE(copy == filter);
  // The case is not part of the comparison, so the check above would not notice if the assignment
  // lost it.
  EXPECT_EQ(copy.GraphSettings->EventLogSettings.CaseId.UID, uids::A);
}

// A JSON save adds an element next to "Type" that describes the enum, while "Type" itself still
// holds the number.
TEST(UserFilterSettings, JsonSavesDescribeTheType) {
  TUserFilterSettings settings(Ref(uids::A, "Country"), ufFiltered);
  auto node = MakeBXMLNode("Filter");
  settings.tofromXML(CurrentLoadSave(lseSaveJson), node);
  const TBXMLNodePtr description = node->FindChild("Type-$type");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->FindChild("type")->Value(), "EnumValue");
  EXPECT_EQ(description->FindChild("size")->Value(), "3");
  EXPECT_EQ(description->FindChild("name")->Value(), "TUserFilterType");
  EXPECT_EQ(node->FindChild("Type")->Value(), "1");
}

class UserFilterSettingsNames : public lu_test::TableSetFixture {};

// The item is looked up by UID and its list name replaces the stored one. A UID that no item has
// leaves the name as it was and raises no error.
TEST_F(UserFilterSettingsNames, RefreshTakesTheItemsListName) {
  TTableItem* item = AddItem(AddTestTable("T", uids::T1), "Country", uids::A);
  TTableItemRef known = Ref(uids::A, "old name");
  RefreshAttributeRefName(App, known);
  // The expected text is read from the item, so the test holds whatever ListName makes of
  // "Country".
  EXPECT_EQ(known.Name, item->ListName());
  TTableItemRef unknown = Ref(uids::B, "kept");
  RefreshAttributeRefName(App, unknown);
  EXPECT_EQ(unknown.Name, "kept");
}

}  // namespace
