/*
 * Tests references, each a UID with a name, as they are saved, loaded and changed by the passes a
 * context selects: UID mapping, listing of uses, conversion of old names and the backwards
 * compatibility mapping. A reference from a document that knew only names carries the special UID
 * Old, which a later pass replaces when it can resolve the name. FakeDataSet answers those lookups
 * from maps that a test fills. Names that stay unresolved leave warnings in a shared log, which is
 * emptied before each test and on each call of Warnings, so the order of calls matters.
 */
#include "actions/UTableItemAction.h"
#include "controls/UTableItemControl.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUIDAndName.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::BeforeMajor;
using lu_test::CurrentLoadSave;

const TUID A(0xA, 0xA), B(0xB, 0xB), C(0xC, 0xC);
// Marks a reference that has a name but no resolved UID yet. It differs from an empty UID, which
// results when there is no name either.
const TUID Old = TUID::UnconvertedOldId();

// Gives the pure virtual functions trivial bodies so that an item can be created with nothing but
// a UID, which is all the lookups need.
template <class Base>
struct Fake : Base {
  // FUID belongs to a base class that depends on the template parameter, so it is found only
  // through this->.
  explicit Fake(TUID uid) { this->FUID = uid; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  int32_t UniqueValueCount() const override { return 0; }
  void OverrideInitialized(int32_t) override {}
  void InitializeImpl() override {}
};

// A data set whose old names resolve from small tables the test fills.
class FakeDataSet : public TMultiDataSet {
 public:
  // The maps own the items and the lookups return plain pointers, which stay valid as long as the
  // entry exists. An unknown name gives null.
  std::map<std::string, std::unique_ptr<TTableItem>> items;
  // The key joins name and table, so an entry under a null table is not found when a particular
  // table is asked for. The conversion test uses this to see the second lookup.
  std::map<std::pair<std::string, TTable*>, std::unique_ptr<TTableItemControl>> controls;
  std::map<std::string, std::unique_ptr<TTableItemAction>> actions;
  std::map<std::string, TTable*> tables;

  TTable* GetTableByName(const std::string& name) const override {
    const auto it = tables.find(name);
    return it == tables.end() ? nullptr : it->second;
  }
  TTableItem* FindTableItemByName(const std::string& name) const override {
    const auto it = items.find(name);
    return it == items.end() ? nullptr : it->second.get();
  }
  TTableItemControl* FindControlByOldName(const std::string& name, TTable* table) const override {
    const auto it = controls.find({name, table});
    return it == controls.end() ? nullptr : it->second.get();
  }
  TTableItem* FindActionByName(const std::string& name, TTable*) const override {
    const auto it = actions.find(name);
    return it == actions.end() ? nullptr : it->second.get();
  }
};

// Keeps the order of the children, so comparing the result checks the order as well as the names.
std::vector<std::string> ChildNames(const TBXMLNodePtr& node) {
  std::vector<std::string> names;
  for (const auto& child : node->FChildNodes) names.push_back(child->Name());
  return names;
}

template <class Ref>
Ref MakeRef(TUID uid, std::string name) {
  Ref r;
  r.UID = uid;
  r.Name = std::move(name);
  return r;
}

class ReferenceMembers : public testing::Test {
 protected:
  // Drops what earlier tests left in the log; otherwise the first call of Warnings would return it
  // too.
  void SetUp() override { TakeCollectedLogMessages(); }
  // Taking the messages empties the log, so a call returns just what was logged since the previous
  // one.
  std::vector<std::string> Warnings() { return TakeCollectedLogMessages(); }
};

TEST_F(ReferenceMembers, XmlFormWritesTheNameOnlyWhenAsked) {
  auto ref = MakeRef<TTableItemRef>(A, "Sales");
  auto node = MakeBXMLNode("Attr");
  CurrentLoadSave(lseSaveXML).tofromAttributeRef(node, ref, "Attr");
  EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"UID", "Name", "_MergeType"}));
  EXPECT_EQ(node->FindChild("UID")->Value(), A.ToString());
  // The Name child is present but blank by default, because the UID alone identifies the target.
  EXPECT_EQ(node->FindChild("Name")->Value(), "");
  EXPECT_EQ(node->FindChild("Name")->FMergeType, mtDontMerge);
  EXPECT_EQ(node->FindChild("_MergeType")->Value(), "4");
  EXPECT_EQ(node->FMergeType, mtBaseRef);

  TLoadSaveContext names;
  names.WriteReferenceNames = true;
  auto named = MakeBXMLNode("Attr");
  CurrentLoadSave(lseSaveXML, &names).tofromAttributeRef(named, ref, "Attr");
  EXPECT_EQ(named->FindChild("Name")->Value(), "Sales");

  // Old identifies no target, so here the name must be written even though it was not asked for;
  // without it the reference could not be resolved later.
  auto old = MakeRef<TTableItemRef>(Old, "Sales");
  auto oldNode = MakeBXMLNode("Attr");
  CurrentLoadSave(lseSaveXML).tofromAttributeRef(oldNode, old, "Attr");
  EXPECT_EQ(oldNode->FindChild("Name")->Value(), "Sales");

  TTableItemRef loaded;
  // Reads the node that was saved with names; the first node has a blank name and would not give
  // back an equal reference.
  CurrentLoadSave(lseLoadXML).tofromAttributeRef(named, loaded, "Attr");
  EXPECT_EQ(loaded, ref);
}

TEST_F(ReferenceMembers, JsonFormIsTheUIDText) {
  auto ref = MakeRef<TTableRef>(A, "Sales");
  auto node = MakeBXMLNode("Table");
  CurrentLoadSave(lseSaveJson).tofromTableRef(node, ref, "Table");
  EXPECT_EQ(node->Value(), A.ToString());
  EXPECT_TRUE(node->FChildNodes.empty());
  TTableRef loaded;
  CurrentLoadSave(lseLoadJson).tofromTableRef(node, loaded, "Table");
  EXPECT_EQ(loaded.UID, A);
  // The JSON form holds no name, so it is lost in the round trip.
  EXPECT_EQ(loaded.Name, "");
}

TEST_F(ReferenceMembers, VersionsBeforeUIDReferencesHeldTheName) {
  const TLoadSave nameOnly = BeforeMajor(lseLoadXML, MajorUIDReferences);
  auto node = MakeBXMLNode("Attr");
  node->SetValue("Sales");
  TTableItemRef ref;
  nameOnly.tofromAttributeRef(node, ref, "Attr");
  EXPECT_EQ(ref.UID, Old);
  EXPECT_EQ(ref.Name, "Sales");
  TTableItemRef empty;
  // An empty text means no reference. It must yield an empty UID and not Old, which would make it
  // look like a name still to be resolved.
  nameOnly.tofromAttributeRef(MakeBXMLNode("Attr"), empty, "Attr");
  EXPECT_TRUE(empty.UID.empty());
}

TEST_F(ReferenceMembers, UIDMappingAndBaseReferences) {
  for (bool onlyBase : {false, true}) {
    TLoadSaveContext context;
    context.Kind = rtApplyUIDMapping;
    context.UIDMap = {{A, B}};
    // With A mapped to B, an attribute reference changes only while this is off, but a control
    // reference changes in both rounds.
    context.OnlyMapBaseRefs = onlyBase;
    auto attr = MakeRef<TTableItemRef>(A, "");
    auto node = MakeBXMLNode("Attr");
    CurrentLoadSave(lseSaveXML, &context).tofromAttributeRef(node, attr, "Attr");
    EXPECT_EQ(attr.UID, onlyBase ? A : B);
    // The attribute reference is also written, with its new UID, whereas the control reference
    // below changes in memory and leaves its node empty.
    EXPECT_EQ(node->FindChild("UID")->Value(), attr.UID.ToString());
    auto control = MakeRef<TControlRef>(A, "");
    auto controlNode = MakeBXMLNode("Control");
    CurrentLoadSave(lseSaveXML, &context).tofromControlRef(controlNode, control, "Control");
    EXPECT_EQ(control.UID, B);
    EXPECT_TRUE(controlNode->FChildNodes.empty());
  }
}

TEST_F(ReferenceMembers, ListingReportsKinds) {
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  context.ListSettings = true;
  std::vector<std::pair<TListUsedType, std::string>> uses;
  context.OnUse = [&](const TUID&, std::string& text, TListUsedType type, const std::string&, TLoadSaveContext*) {
    uses.emplace_back(type, text);
  };
  auto control = MakeRef<TControlRef>(A, "Region");
  auto controlNode = MakeBXMLNode("Control");
  CurrentLoadSave(lseSaveXML, &context).tofromControlRef(controlNode, control, "Control");
  EXPECT_EQ(uses, (std::vector<std::pair<TListUsedType, std::string>>{{ltBaseref, "Region"}}));
  EXPECT_TRUE(controlNode->FChildNodes.empty());

  uses.clear();
  auto attr = MakeRef<TTableItemRef>(A, "Amount");
  CurrentLoadSave(lseSaveXML, &context).tofromAttributeRef(MakeBXMLNode("Attr"), attr, "Attr");
  // Stops the test before front and back are used on an empty vector. Only the first and last
  // entries are pinned: the use of the attribute, and the setting that ListSettings adds, whose
  // text is the UID.
  ASSERT_GE(uses.size(), 2u);
  EXPECT_EQ(uses.front(), (std::pair<TListUsedType, std::string>{ltAttribute, "Amount"}));
  EXPECT_EQ(uses.back(), (std::pair<TListUsedType, std::string>{ltSetting, A.ToString()}));

  uses.clear();
  auto chart = MakeRef<TChartRef>(B, "Chart");
  auto item = MakeRef<TDashboardItemRef>(C, "Item");
  // With settings off, each of the two references reports exactly one use.
  context.ListSettings = false;
  CurrentLoadSave(lseSaveXML, &context).tofromChartRef(MakeBXMLNode("Chart"), chart, "Chart");
  CurrentLoadSave(lseSaveXML, &context).tofromDashboardItemRef(MakeBXMLNode("Item"), item, "Item");
  EXPECT_EQ(uses, (std::vector<std::pair<TListUsedType, std::string>>{{ltView, "Chart"}, {ltDashboardItem, "Item"}}));
}

TEST_F(ReferenceMembers, ConversionOfOldNames) {
  FakeDataSet dataSet;
  TTable table;
  table.FUID = C;
  dataSet.items["Amount"] = std::make_unique<Fake<TTableItemControl>>(A);
  // Stored under the null table, so that a lookup with the current table misses and the search
  // over all tables finds it.
  dataSet.controls[{"Region", nullptr}] = std::make_unique<Fake<TTableItemControl>>(B);
  dataSet.tables["Orders"] = &table;
  TLoadSaveContext context;
  context.Kind = rtConvertFromOldNames;
  context.DataSet = &dataSet;
  const TLoadSave ls = CurrentLoadSave(lseSaveXML, &context);

  struct Case {
    std::string name;
    TUID expected;
    std::vector<std::string> warnings;
  };
  // The name ".." stands for no attribute and gives an empty UID. The two expression names stay
  // Old silently, while an unknown name stays Old with a warning.
  const std::vector<Case> attributes = {
      {"Amount", A, {}},
      {"..", TUID(), {}},
      {"x.View_Filter_Expression", Old, {}},
      {"Internal_Expression_3", Old, {}},
      {"Nope", Old, {"Warning: 6.1 convert: attr not found: Nope. "}},
  };
  for (const auto& c : attributes) {
    auto ref = MakeRef<TTableItemRef>(Old, c.name);
    ls.tofromAttributeRef(MakeBXMLNode("Attr"), ref, "Attr");
    EXPECT_EQ(ref.UID, c.expected) << c.name;
    // The call also empties the log, so a warning of one row cannot turn up in the next.
    EXPECT_EQ(Warnings(), c.warnings) << c.name;
  }
  // A resolved reference is left alone.
  auto resolved = MakeRef<TTableItemRef>(C, "Amount");
  ls.tofromAttributeRef(MakeBXMLNode("Attr"), resolved, "Attr");
  EXPECT_EQ(resolved.UID, C);

  // The lookup now tries "Region" in this table first, finds nothing there and goes on to the
  // entry for all tables, which gives B.
  context.CurrentTable = &table;
  auto control = MakeRef<TControlRef>(Old, "Region");
  auto controlNode = MakeBXMLNode("Control");
  ls.tofromControlRef(controlNode, control, "Control");
  EXPECT_EQ(control.UID, B) << "found among all tables after the current table";
  EXPECT_TRUE(controlNode->FChildNodes.empty());
  auto missingControl = MakeRef<TControlRef>(Old, "Gone");
  ls.tofromControlRef(MakeBXMLNode("Control"), missingControl, "Control");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Warning: 6.1 convert: control not found: Gone. "});

  // A name that is no action is tried as an attribute next. The data set knows "Go" as neither,
  // hence two warnings in that order.
  auto action = MakeRef<TActionRef>(Old, "Go");
  ls.tofromActionRef(MakeBXMLNode("Action"), action, "Action");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Warning: 6.1 convert: action not found: Go.",
                                                  "Warning: 6.1 convert: attr not found: Go. "}));

  auto tableRef = MakeRef<TTableRef>(Old, "Orders");
  ls.tofromTableRef(MakeBXMLNode("Table"), tableRef, "Table");
  EXPECT_EQ(tableRef.UID, C);
  auto missingTable = MakeRef<TTableRef>(Old, "Lines");
  ls.tofromTableRef(MakeBXMLNode("Table"), missingTable, "Table");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Warning: 6.1 convert: Table not found: Lines."});

  // Chart names are resolved through this mapping and not through a lookup function of the data
  // set.
  dataSet.ChartNameMapping["Funnel"] = A;
  auto chart = MakeRef<TChartRef>(Old, "Funnel");
  ls.tofromChartRef(MakeBXMLNode("Chart"), chart, "Chart");
  EXPECT_EQ(chart.UID, A);
  auto unknownChart = MakeRef<TChartRef>(Old, "Pie");
  ls.tofromChartRef(MakeBXMLNode("Chart"), unknownChart, "Chart");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Warning: 6.1 convert: chart not found: Pie."});
  // A failed chart lookup also changes the data set: it leaves the name in the mapping with an
  // empty UID.
  EXPECT_TRUE(dataSet.ChartNameMapping.contains("Pie"));
  EXPECT_TRUE(dataSet.ChartNameMapping.at("Pie").empty());
}

TEST_F(ReferenceMembers, BackwardsCompatibilityMappings) {
  FakeDataSet dataSet;
  dataSet.AttributeNameMapping["Amount"] = A;
  dataSet.ControlNameMapping["Region"] = B;
  dataSet.ChartNameMapping["Funnel"] = C;
  TLoadSaveContext context;
  context.Kind = rtApplyOldNameMapping;
  context.DataSet = &dataSet;
  const TLoadSave ls = CurrentLoadSave(lseSaveXML, &context);

  auto attr = MakeRef<TTableItemRef>(Old, "Amount");
  ls.tofromAttributeRef(MakeBXMLNode("Attr"), attr, "Attr");
  EXPECT_EQ(attr.UID, A);
  // An attribute name beginning with "user_" that is not in the mapping stays unresolved without a
  // warning, unlike "Other" below.
  auto user = MakeRef<TTableItemRef>(Old, "user_Region");
  ls.tofromAttributeRef(MakeBXMLNode("Attr"), user, "Attr");
  EXPECT_EQ(user.UID, Old);
  EXPECT_TRUE(Warnings().empty());
  auto unknown = MakeRef<TTableItemRef>(Old, "Other");
  ls.tofromAttributeRef(MakeBXMLNode("Attr"), unknown, "Attr");
  EXPECT_EQ(Warnings(), std::vector<std::string>{
                            "Warning: Attribute name not found in the backwards compatibility mapping: Other."});

  auto control = MakeRef<TControlRef>(A, "Region");
  ls.tofromControlRef(MakeBXMLNode("Control"), control, "Control");
  EXPECT_EQ(control.UID, B) << "controls are mapped whatever their UID";
  // Charts are mapped by name as well even when they already have a UID: A gives way to C.
  auto chart = MakeRef<TChartRef>(A, "Funnel");
  ls.tofromChartRef(MakeBXMLNode("Chart"), chart, "Chart");
  EXPECT_EQ(chart.UID, C);
  // For charts the "user_" prefix does not suppress the warning.
  auto unknownChart = MakeRef<TChartRef>(A, "user_Pie");
  ls.tofromChartRef(MakeBXMLNode("Chart"), unknownChart, "Chart");
  EXPECT_EQ(Warnings(), std::vector<std::string>{
                            "Warning: Chart name not found in the backwards compatibility mapping: user_Pie."});
}

TEST_F(ReferenceMembers, ListsRoundTripAndControlListsDropRepeatedUIDs) {
  std::vector<TControlRef> controls = {MakeRef<TControlRef>(A, ""), MakeRef<TControlRef>(B, ""),
                                       MakeRef<TControlRef>(A, ""), MakeRef<TControlRef>(Old, "x"),
                                       MakeRef<TControlRef>(Old, "y")};
  auto node = MakeBXMLNode("Item");
  CurrentLoadSave(lseSaveXML).tofromUIDNameList(node, controls, "Controls");
  ASSERT_TRUE(node->FindChild("Controls"));
  EXPECT_TRUE(node->FindChild("Controls")->isArray());
  std::vector<TControlRef> loaded;
  CurrentLoadSave(lseLoadXML).tofromUIDNameList(node, loaded, "Controls");
  std::vector<TUID> uids;
  for (const auto& r : loaded) uids.push_back(r.UID);
  // The second A is dropped, but both references with the UID Old stay: they share it only because
  // neither is resolved, and their names x and y may mean different controls.
  EXPECT_EQ(uids, (std::vector<TUID>{A, B, Old, Old}));

  std::vector<TTableItemRef> attrs = {MakeRef<TTableItemRef>(A, ""), MakeRef<TTableItemRef>(A, "")};
  auto attrNode = MakeBXMLNode("Item");
  CurrentLoadSave(lseSaveXML).tofromAttributeRefList(attrNode, &attrs, "Attrs");
  // A null list writes no element at all, not even an empty array.
  CurrentLoadSave(lseSaveXML).tofromAttributeRefList(attrNode, nullptr, "Nothing");
  EXPECT_FALSE(attrNode->FindChild("Nothing"));
  // The old entry must be replaced by the loaded ones and not kept in front of them.
  std::vector<TTableItemRef> attrsLoaded = {MakeRef<TTableItemRef>(C, "stale")};
  CurrentLoadSave(lseLoadXML).tofromAttributeRefList(attrNode, &attrsLoaded, "Attrs");
  EXPECT_EQ(attrsLoaded, attrs) << "attribute lists keep repeats";
}

TEST_F(ReferenceMembers, NodeVariantsUseAChild) {
  auto ref = MakeRef<TTableItemRef>(A, "");
  auto node = MakeBXMLNode("Item");
  // Takes the parent and keeps the reference in a child of the given name, while
  // tofromAttributeRef writes straight into the node it gets.
  CurrentLoadSave(lseSaveXML).tofromAttributeRefNode(node, ref, "BasedOn");
  ASSERT_TRUE(node->FindChild("BasedOn"));
  EXPECT_EQ(node->FindChild("BasedOn")->FindChild("UID")->Value(), A.ToString());
  TTableItemRef loaded;
  CurrentLoadSave(lseLoadXML).tofromAttributeRefNode(node, loaded, "BasedOn");
  EXPECT_EQ(loaded.UID, A);
}

}  // namespace
