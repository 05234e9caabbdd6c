#include "merge/UMergeConflict.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/merge/ConflictNodes.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "json/UJSONBuilder.h"
#include "merge/UThreewayMerge.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using lu_test::ErrorText;
using lu_test::NameUID;
using lu_test::TItemWorld;
using testing::ElementsAre;
using testing::HasSubstr;

// The escape character marks the parts of an item label inside a message, so ordinary text with
// "<" or ":" is not taken for one.
const std::string Esc = "\x1b";

// Builds a label as ESC "<" UID ESC ":" name ESC ">". The name is the fallback for an item that
// cannot be found. The UID is passed as text so that tests can put in one that does not parse.
std::string Label(const std::string& uidText, const std::string& name) {
  return Esc + "<" + uidText + Esc + ":" + name + Esc + ">";
}

// A note about one item, so that the item look-ups have something to find.
class TItemNote : public TMergeWarning {
 public:
  TItemNote(TMergeConflict* parent, std::string message, TUID item)
      : TMergeWarning(parent, std::move(message), nullptr, nullptr, nullptr), Item(item) {}
  // The base warning has no item of its own to report; with this override the searches by item UID
  // can find the note.
  TUID ItemUID() const override { return Item; }
  TUID Item;
};

// An item-level conflict that holds the item's XML, as a model class's conflict would.
class THolder : public TMergeWarning {
 public:
  // Xml may be null as long as no child asks for the parent's XML; the tests of resolution tasks
  // make use of that.
  explicit THolder(TMergeConflict* parent, TBXMLNodePtr xml) : TMergeWarning(parent), Xml(std::move(xml)) {}
  // Hands out a copy, so a child can edit it freely and the holder changes only when SetParentXml
  // gives the result back.
  TBXMLNodePtr GetParentXml() override {
    TBXMLNodePtr copy = MakeBXMLNode("Root");
    CopyNode(Xml, copy, false);
    return copy;
  }
  void SetParentXml(const TBXMLNodePtr& node) override {
    // Choosing a version that lacks the element leaves a node marked deleted. Dropping such nodes
    // here makes a later FindChild return null for them.
    node->RemoveDeletedNodes();
    Xml = node;
    // Counts the write-backs, which shows how many separate edits a resolution made.
    ++Writes;
  }
  void Resolve(TMergeResolveOption option) override {
    // Records the choice and touches no XML, so these holders can stand for conflicts of any
    // content.
    Resolved.push_back(option);
    if (Sink) Sink->push_back(option);
  }
  TBXMLNodePtr Xml;
  // Where resolutions are also reported, for holders that leave the tree once resolved.
  std::vector<TMergeResolveOption>* Sink = nullptr;
  int32_t Writes = 0;
  std::vector<TMergeResolveOption> Resolved;
};

class MergeConflict : public testing::Test {
 protected:
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  template <class T, class... Args>
  T* Add(TMergeConflict& parent, Args&&... args) {
    // The conflict is built with its parent and then handed over to it. The returned pointer does
    // not own it and is valid while the conflict stays in the tree.
    auto conflict = std::make_unique<T>(&parent, std::forward<Args>(args)...);
    T* raw = conflict.get();
    parent.AddChildConflict(std::move(conflict));
    return raw;
  }

  // Turns conflicts into their messages, so that lists can be compared in order and failures are
  // readable.
  static std::vector<std::string> Messages(const std::vector<TMergeConflict*>& list) {
    std::vector<std::string> messages;
    for (const TMergeConflict* conflict : list) messages.push_back(conflict->FMessage);
    return messages;
  }
};

TEST_F(MergeConflict, ATreeLinksEveryConflictToItsOwnerAndTheRoot) {
  TApplicationMergeConflict root;
  // The group starts without a parent and gets its leaf before it is attached, which tests linking
  // from the bottom up.
  auto group = std::make_unique<TMergeWarning>(nullptr, "G", nullptr, nullptr, nullptr);
  auto leaf = std::make_unique<TMergeWarning>(group.get(), "L", nullptr, nullptr, nullptr);
  TMergeConflict* rawGroup = group.get();
  TMergeConflict* rawLeaf = leaf.get();
  // The leaf knows its parent but not yet a root, since the group above it is not in a tree.
  EXPECT_EQ(rawLeaf->AllConflicts, nullptr);
  group->AddChildConflict(std::move(leaf));
  root.AddChildConflict(std::move(group));
  EXPECT_EQ(rawGroup->ParentConflict, &root);
  EXPECT_EQ(rawLeaf->ParentConflict, rawGroup);
  // Attaching the group must set the root in the conflicts below it too, not just in the group
  // itself.
  EXPECT_EQ(rawLeaf->AllConflicts, &root);
  EXPECT_EQ(root.AllConflicts, &root);
  EXPECT_EQ(root.DisplayName(), "Application");
  EXPECT_NE(rawGroup->FUID, rawLeaf->FUID);
  // The count includes the root: root, group and leaf make 3.
  EXPECT_EQ(root.CountConflicts(), 3);
}

TEST_F(MergeConflict, LeavesAreCollectedInPreOrder) {
  TApplicationMergeConflict root;
  TMergeConflict* a = Add<TMergeWarning>(root, "A", nullptr, nullptr, nullptr);
  Add<TMergeWarning>(*a, "A1", nullptr, nullptr, nullptr);
  Add<TMergeWarning>(*a, "A2", nullptr, nullptr, nullptr);
  TMergeConflict* b = Add<TMergeWarning>(root, "B", nullptr, nullptr, nullptr);
  EXPECT_THAT(Messages(root.LeafConflicts()), ElementsAre("A1", "A2", "B"));
  // LeafConflicts looks below the conflict it is called on, so a leaf gives an empty list.
  // CollectConflicts counts the conflict itself and gives the leaf back.
  EXPECT_TRUE(b->LeafConflicts().empty());
  std::vector<TMergeConflict*> own;
  b->CollectConflicts(own);
  EXPECT_THAT(Messages(own), ElementsAre("B"));
}

TEST_F(MergeConflict, RemovingALeafRemovesTheGroupsItLeavesEmpty) {
  // The tree is root{A{B{C}}, D}, five conflicts with the root. Removing C leaves B empty, then A,
  // and both go: root and D remain, count 2. Removing D empties no group, count 4. Removing A
  // takes its subtree along, count 2. An unknown UID changes nothing, and naming the root clears
  // its children but keeps the root, count 1.
  const struct {
    const char* name;
    const char* remove;
    std::vector<std::string> leaves;
    int64_t count;
  } rows[] = {
      {"OnlyLeafOfAChain", "C", {"D"}, 2},
      {"OneOfTwoLeaves", "D", {"C"}, 4},
      {"AGroup", "A", {"D"}, 2},
      {"Unknown", "?", {"C", "D"}, 5},
      {"TheRootItself", "root", {}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TApplicationMergeConflict root;
    TMergeConflict* a = Add<TMergeWarning>(root, "A", nullptr, nullptr, nullptr);
    TMergeConflict* b = Add<TMergeWarning>(*a, "B", nullptr, nullptr, nullptr);
    TMergeConflict* c = Add<TMergeWarning>(*b, "C", nullptr, nullptr, nullptr);
    TMergeConflict* d = Add<TMergeWarning>(root, "D", nullptr, nullptr, nullptr);
    // The UIDs are copied before the removal, because the pointers to removed conflicts dangle
    // afterwards.
    const std::map<std::string, TUID> ids{
        {"A", a->FUID}, {"C", c->FUID}, {"D", d->FUID}, {"root", root.FUID}, {"?", TUID(9, 9)}};
    root.RemoveConflict(ids.at(row.remove));
    EXPECT_EQ(Messages(root.LeafConflicts()), row.leaves);
    EXPECT_EQ(root.CountConflicts(), row.count);
  }
}

TEST_F(MergeConflict, ConflictsAreFoundByTheirOwnOrTheirItemsUIDAndExtracted) {
  TApplicationMergeConflict root;
  TMergeConflict* group = Add<TMergeWarning>(root, "G", nullptr, nullptr, nullptr);
  TMergeConflict* note = Add<TItemNote>(*group, "N", TUID(5, 5));
  Add<TItemNote>(root, "M", TUID(6, 6));
  EXPECT_EQ(root.FindConflict(note->FUID), note);
  EXPECT_EQ(root.FindConflict(TUID(1, 1)), nullptr);
  EXPECT_EQ(root.FindConflictByItemUID(TUID(5, 5)), note);
  // N was the one child of G, so the group goes with it, just as in a removal by the conflict's
  // own UID.
  root.RemoveConflictByItemUID(TUID(5, 5));
  EXPECT_THAT(Messages(root.LeafConflicts()), ElementsAre("M"));
  root.RemoveConflictByItemUID(TUID(7, 7));
  // An item UID that no conflict has is ignored: the root and M are still there.
  EXPECT_EQ(root.CountConflicts(), 2);

  const TUID id = root.ChildConflicts[0]->FUID;
  // Extracting takes the child out of the tree without destroying it and gives its ownership to
  // the caller. A second call with the same UID finds nothing and returns null.
  std::unique_ptr<TMergeConflict> taken = root.ExtractChildConflict(id);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->FMessage, "M");
  EXPECT_TRUE(root.ChildConflicts.empty());
  EXPECT_EQ(root.ExtractChildConflict(id), nullptr);
}

TEST_F(MergeConflict, LabelsShowTheCurrentNameInOnePass) {
  // The two open versions stand for the sources of current names. "Sales" exists in theirs alone,
  // so a label for it can be resolved only if the look-up goes on after mine fails.
  TItemWorld mine, thrs;
  thrs.Add("Sales", {});
  const TUID sales = NameUID("Sales");
  // A name holding label characters is shown as it is and never scanned again.
  mine.AddTable(Label(sales.ToString(), "inner"), TUID(0x77, 0x77));
  // This constructor links the root to the open applications without version documents, enough for
  // naming items.
  TApplicationMergeConflict root(TApplicationMergeConflict::TOpenVersions{}, &mine.App, &thrs.App);
  const std::string unknown = TUID(8, 8).ToString();
  // A label is replaced by the item's present name if mine or theirs knows the UID, else by the
  // name stored in the label, else by the UID's text. Text outside the labels is copied. A label
  // without its closing mark is not a label and stays as it was written.
  const struct {
    const char* name;
    std::string message;
    std::string shown;
  } rows[] = {
      {"PlainText", "Attribute X", "Attribute X"},
      {"KnownInTheirsOnly", "Rename " + Label(sales.ToString(), "old"), "Rename Sales"},
      {"UnknownWithFallback", Label(unknown, "Kept") + "!", "Kept!"},
      {"UnknownWithoutFallback", Label(unknown, ""), unknown},
      {"TwoLabels", Label(sales.ToString(), "") + "," + Label(unknown, "k"), "Sales,k"},
      {"NameHoldingALabel", Label(TUID(0x77, 0x77).ToString(), "t"), Label(sales.ToString(), "inner")},
      {"UnclosedLabelStaysText", Esc + "<" + unknown + Esc + ":x", Esc + "<" + unknown + Esc + ":x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TMergeConflict* conflict = Add<TMergeWarning>(root, row.message, nullptr, nullptr, nullptr);
    EXPECT_EQ(conflict->DisplayName(), row.shown);
  }
  // Ties the helper of these tests to the real writer of labels: both must produce the same
  // characters.
  EXPECT_EQ(ItemReferenceLabel(sales, "n"), Label(sales.ToString(), "n"));
}

TEST_F(MergeConflict, ALabelWhoseUIDDoesNotParseFailsTheName) {
  TApplicationMergeConflict root;
  // A closed label with an unreadable UID is an error even though a fallback name is there, in
  // contrast to a valid UID that is merely unknown.
  for (const std::string& message : {Label("xyz", "n"), "A " + Label("bad", "") + " B"}) {
    SCOPED_TRACE(message);
    TMergeConflict* conflict = Add<TMergeWarning>(root, message, nullptr, nullptr, nullptr);
    EXPECT_EQ(ErrorText([&] { conflict->DisplayName(); }), "Invalid UID.");
  }
}

TEST_F(MergeConflict, TheListIsWrittenInPreOrderAndHidesAllOrNoneChildren) {
  TApplicationMergeConflict root;
  const TBXMLNodePtr base = MakeBXMLNode("Item"), mine = MakeBXMLNode("Item"), thrs = MakeBXMLNode("Item");
  // The three values differ (2, 5 and 6), so the entry has to show each under its own key.
  base->AddChild("B")->SetValue("2");
  mine->AddChild("B")->SetValue("5");
  thrs->AddChild("B")->SetValue("6");
  TMergeConflict* xml = Add<TBasicXMLMergeConflict>(root, std::vector<std::string>{"B"}, std::string(),
                                                   base->FindChild("B"), mine->FindChild("B"), thrs->FindChild("B"));
  Add<TMultiBasicXMLMergeConflict>(root, std::vector<std::string>(), "", base, mine, thrs,
                                   std::set<std::string>{"B", "C"});
  // The status follows from which nodes are present: base without mine reads "Deleted", mine
  // without base reads "Added", and both together "Changed".
  Add<TMergeWarning>(root, "gone", base, nullptr, thrs);
  Add<TMergeWarning>(root, "new", nullptr, mine, nullptr);
  TJSONArray list;
  // The caller supplies the parent id for the root's entry; deeper entries use the UID of the
  // conflict above them.
  root.WriteJSONList(list, TUID().ToString());
  const std::string json = list.GetJSON();
  const std::string id = xml->FUID.ToString();
  // The order of the keys is part of the expected text. The "nodename" is the path of the node
  // within its own document, while "xmltag" is the path used for writing below the project item.
  const std::string expected =
      "{\"status\":\"Changed\",\"itemid\":\"" + id + "\",\"nodeid\":\"" + id + "\",\"parentid\":\"" +
      root.FUID.ToString() +
      "\",\"type\":\"mergeconflict\",\"subtype\":\"MergeXml\",\"name\":\"\",\"sortindex\":-1,"
      "\"details\":{\"base\":\"2\",\"mine\":\"5\",\"theirs\":\"6\",\"nodename\":\"<root>.Item.B\","
      "\"textbaseddiff\":false},\"message\":\"\",\"ProjectItem\":{\"itemid\":\"" +
      TUID().ToString() + "\",\"xmltag\":[\"B\"]}}";
  EXPECT_THAT(json, HasSubstr(expected));
  EXPECT_THAT(json, HasSubstr("\"subtype\":\"MergeProject\",\"name\":\"Application\""));
  EXPECT_THAT(json, HasSubstr("\"subtype\":\"MergeXmlMulti\",\"name\":\"Multi conflict\""));
  EXPECT_THAT(json, HasSubstr("{\"status\":\"Deleted\""));
  EXPECT_THAT(json, HasSubstr("{\"status\":\"Added\""));
  // The root, its four children, none of the two below the all-or-none conflict.
  size_t entries = 0;
  // Each entry holds this type text once, so counting its occurrences counts the entries.
  for (size_t at = json.find("\"type\":\"mergeconflict\""); at != std::string::npos;
       at = json.find("\"type\":\"mergeconflict\"", at + 1))
    ++entries;
  EXPECT_EQ(entries, 5u);
  // The same rule holds for collecting leaves: the all-or-none conflict counts as one leaf and its
  // children are passed over, so they cannot be picked singly.
  EXPECT_EQ(root.LeafConflicts().size(), 4u);
  TMergeConflict* warning = Add<TMergeWarning>(root, "w", nullptr, nullptr, nullptr);
  // A warning stands for no item and has no XML to offer its children.
  EXPECT_EQ(ErrorText<lu::exception>([&] { warning->GetParentXml(); }),
            "TODO: implement Set/GetParentXml for MergeWarning");
}

TEST_F(MergeConflict, XMLConflictsWriteTheChosenVersionThroughTheirParent) {
  const TBXMLNodePtr base = MakeBXMLNode("Item"), mine = MakeBXMLNode("Item"), thrs = MakeBXMLNode("Item");
  // The element B exists in base and mine, while theirs has an empty E, so taking theirs means
  // deleting B.
  base->AddChild("E")->AddChild("B")->SetValue("2");
  mine->AddChild("E")->AddChild("B")->SetValue("5");
  thrs->AddChild("E");
  // The merged item starts with mine's value. F belongs to no version and shows whether a write
  // disturbs its neighbours.
  const TBXMLNodePtr merged = MakeBXMLNode("Item");
  merged->AddChild("E")->AddChild("B")->SetValue("5");
  merged->AddChild("F")->SetValue("f");
  TApplicationMergeConflict root;
  THolder* holder = Add<THolder>(root, merged);
  TMergeConflict* conflict =
      Add<TBasicXMLMergeConflict>(*holder, std::vector<std::string>{"E", "B"}, std::string(),
                                  base->FindChild("E")->FindChild("B"), mine->FindChild("E")->FindChild("B"), nullptr);
  conflict->Resolve(mroBase);
  EXPECT_EQ(holder->Xml->FindChild("E")->FindChild("B")->FValue, "2");
  EXPECT_EQ(holder->Xml->FindChild("F")->FValue, "f");
  conflict->Resolve(mroTheirs);
  // The theirs node of the conflict is null, and resolving to it removes the element instead of
  // writing an empty one.
  EXPECT_EQ(holder->Xml->FindChild("E")->FindChild("B"), nullptr);
  // Each resolution reads the parent's XML once and writes it back once.
  EXPECT_EQ(holder->Writes, 2);

  // A path the parent's XML lacks is made there.
  TMergeConflict* deeper = Add<TBasicXMLMergeConflict>(*holder, std::vector<std::string>{"G", "H"}, std::string(),
                                                       nullptr, mine->FindChild("E"), nullptr);
  // The chosen node gives the content and the path gives the place: the children of mine's E end
  // up below G.H, so B is found there.
  deeper->Resolve(mroMine);
  ASSERT_NE(holder->Xml->FindChild("G"), nullptr);
  EXPECT_NE(holder->Xml->FindChild("G")->FindChild("H")->FindChild("B"), nullptr);

  // Makes one child conflict for each named property. A property that a version lacks is added to
  // that version's node, so the inputs themselves are changed by the constructor.
  auto* multi = Add<TMultiBasicXMLMergeConflict>(*holder, std::vector<std::string>(), "Names", base, mine, thrs,
                                                 std::set<std::string>{"E", "F"});
  EXPECT_EQ(multi->ChildConflicts.size(), 2u);
  ASSERT_NE(thrs->FindChild("F"), nullptr);  // the missing property was added to theirs
  EXPECT_THAT(multi->DetailsJSON().GetJSON(), HasSubstr("{\"nodename\":\"Names\",\"multiconflicts\":[{"));
  const int32_t before = holder->Writes;
  // The choice is passed on to the two children, and each writes the parent on its own, hence two
  // more writes.
  multi->Resolve(mroMine);
  EXPECT_EQ(holder->Writes, before + 2);
}

TEST_F(MergeConflict, DetailsOfTypedValuesReferencesAndIcons) {
  const TBXMLNodePtr item = MakeBXMLNode("Item");
  const TBXMLNodePtr mode = item->AddChild("Mode");
  mode->SetValue("1");
  // The type of a value is kept in a sibling named after it with "-$type" at the end. The details
  // show it under "$type", so the client can display the 1 as a value of that type.
  item->AddChild("Mode-$type")->AddChild("type")->SetValue("EnumValue");
  TApplicationMergeConflict root;
  EXPECT_EQ(Add<TBasicXMLMergeConflict>(root, std::vector<std::string>{"Mode"}, std::string(), nullptr, mode, nullptr)
                ->DetailsJSON()
                .GetJSON(),
            "{\"$type\":{\"type\":\"EnumValue\"},\"mine\":\"1\",\"nodename\":\"<root>.Item.Mode\","
            "\"textbaseddiff\":false}");

  const TBXMLNodePtr icon = MakeBXMLNode("Icon");
  // Here the type lies in a "$type" child of the element that holds the data. For an icon the
  // bytes are sent as Base64: "ab" becomes "YWI=".
  icon->AddChild("$type")->SetValue("IconImage");
  const TBXMLNodePtr data = icon->AddChild("Data");
  data->SetValue("ab");
  EXPECT_THAT(Add<TBasicXMLMergeConflict>(root, std::vector<std::string>{"Data"}, std::string(), data, nullptr, nullptr)
                  ->DetailsJSON()
                  .GetJSON(),
              HasSubstr("{\"$type\":\"IconImage\",\"base\":\"YWI=\""));

  const TBXMLNodePtr ref = MakeBXMLNode("Ref");
  // A reference is shown by its UID, not by its child nodes, and the merge type of the node is
  // what marks it as one.
  ref->FMergeType = mtBaseRef;
  ref->AddChild("UID")->SetValue(TUID(3, 3).ToString());
  const TBXMLNodePtr list = MakeBXMLNode("L");
  // A list is written as a JSON array. The type "array" comes from mine here, because the other
  // node present is a reference.
  list->FType = lutArray;
  list->AddChild("")->SetValue("x");
  const std::string details =
      Add<TBasicXMLMergeConflict>(root, std::vector<std::string>{"R"}, std::string(), ref, list, nullptr)
          ->DetailsJSON()
          .GetJSON();
  EXPECT_THAT(details, HasSubstr("\"$type\":\"array\",\"base\":\"" + TUID(3, 3).ToString() + "\",\"mine\":[\"x\"]"));

  const TBXMLNodePtr bad = MakeBXMLNode("Ref");
  bad->FMergeType = mtBaseRef;
  // The UID is parsed and not just copied, so a broken reference raises an error instead of
  // reaching the client.
  bad->AddChild("UID")->SetValue("nonsense");
  TMergeConflict* broken =
      Add<TBasicXMLMergeConflict>(root, std::vector<std::string>{"R"}, std::string(), bad, nullptr, nullptr);
  EXPECT_EQ(ErrorText<lu::exception>([&] { broken->DetailsJSON(); }), "Invalid UID.");
  TMergeConflict* empty =
      Add<TBasicXMLMergeConflict>(root, std::vector<std::string>{"R"}, std::string(), nullptr, nullptr, nullptr);
  // With no node in any version there is nothing to take a name or a type from, which the method
  // treats as a programming error.
  EXPECT_THAT(AssertionReport([&] { empty->DetailsJSON(); }), HasSubstr("AnyNode"));
}

// Three version documents with a conflict below the root whose nodes lie in each of them.
struct TStoredTree {
  TBXMLNodePtr Base = MakeBXMLNode("LumoraProjectFile"), Mine = MakeBXMLNode("LumoraProjectFile"),
               Thrs = MakeBXMLNode("LumoraProjectFile");
  std::unique_ptr<TApplicationMergeConflict> Root;

  TStoredTree() {
    // The three documents have the same shape, root{E{B}}, so a node's number depends only on its
    // document and depth.
    for (const TBXMLNodePtr* doc : {&Base, &Mine, &Thrs}) (*doc)->AddChild("E")->AddChild("B")->SetValue("v");
    Mine->FindChild("E")->FindChild("B")->SetValue("m");
    Root = std::make_unique<TApplicationMergeConflict>(nullptr, Base, Mine, Thrs, nullptr);
    // The group has a node in mine alone, which puts both a set and a null reference into the
    // stored form.
    auto group = std::make_unique<TMergeWarning>(Root.get(), "group", nullptr, Mine->FindChild("E"), nullptr);
    group->AddChildConflict(std::make_unique<TBasicXMLMergeConflict>(
        group.get(), std::vector<std::string>{"E", "B"}, std::string(), Base->FindChild("E")->FindChild("B"),
        Mine->FindChild("E")->FindChild("B"), Thrs->FindChild("E")->FindChild("B")));
    // This kind carries three type names and no nodes, so reading it back must leave its node
    // pointers null.
    group->AddChildConflict(std::make_unique<TModifyModifyTypesConflict>(group.get(), "a", "b", "c"));
    Root->AddChildConflict(std::move(group));
  }

  // Builds a new node on each call, so a test can damage the result and save the tree again.
  TBXMLNodePtr Save() const {
    const TBXMLNodePtr node = MakeBXMLNode("Conflicts");
    Root->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    return node;
  }
};

// The major version can be replaced to act as an older file; the minor version stays the current
// one.
std::unique_ptr<TApplicationMergeConflict> Load(const TBXMLNodePtr& node,
                                                TVersionSet major = ApplicationCurrentMajorVersion) {
  auto root = std::make_unique<TApplicationMergeConflict>();
  root->tofromXML(TLoadSave(lseLoadXML, std::move(major), ApplicationCurrentMinorVersion), node);
  return root;
}

TEST_F(MergeConflict, TheRootStoresTheTreeWithNodeNumbers) {
  TStoredTree tree;
  const TBXMLNodePtr stored = tree.Save();
  // Pre-order numbers: base 1..3, mine 4..6, theirs 7..9.
  const TBXMLNodePtr children = stored->FindChild("Children");
  const TBXMLNodePtr group = children->FChildNodes[0];
  // Mine's root is 4, E is 5 and B is 6. The group points to E, the inner conflict to the B of
  // each document: 3, 6 and 9.
  EXPECT_EQ(group->FindChild("MineRef")->FValue, "5");
  const TBXMLNodePtr xml = group->FindChild("Children")->FChildNodes[0];
  EXPECT_EQ(xml->FindChild("BaseRef")->FValue, "3");
  EXPECT_EQ(xml->FindChild("ThrsRef")->FValue, "9");
  EXPECT_EQ(xml->FindChild("$type")->FValue, "MergeXml");

  const std::unique_ptr<TApplicationMergeConflict> loaded = Load(stored);
  ASSERT_EQ(loaded->ChildConflicts.size(), 1u);
  TMergeConflict& loadedGroup = *loaded->ChildConflicts[0];
  EXPECT_EQ(loadedGroup.ParentConflict, loaded.get());
  // Compared by pointer: a loaded conflict must refer into the loaded documents and not hold a
  // copy, so that nodes and documents stay one tree.
  EXPECT_EQ(loadedGroup.MineNode, loaded->MineRoot->FindChild("E"));
  EXPECT_EQ(loadedGroup.BaseNode, nullptr);
  ASSERT_EQ(loadedGroup.ChildConflicts.size(), 2u);
  const auto* loadedXml = dynamic_cast<const TBasicXMLMergeConflict*>(loadedGroup.ChildConflicts[0].get());
  ASSERT_NE(loadedXml, nullptr);
  EXPECT_EQ(loadedXml->AllConflicts, loaded.get());
  EXPECT_EQ(loadedXml->MineNode->FValue, "m");
  EXPECT_EQ(loadedXml->ThrsNode, loaded->ThrsRoot->FindChild("E")->FindChild("B"));
  EXPECT_EQ(loadedXml->XmlTagsToConflict, (std::vector<std::string>{"E", "B"}));
  // The UID survives storing, which lets a client go on using the ids it knew before the file was
  // reopened.
  EXPECT_EQ(loadedXml->FUID, tree.Root->ChildConflicts[0]->ChildConflicts[0]->FUID);
  const auto* types = dynamic_cast<const TModifyModifyTypesConflict*>(loadedGroup.ChildConflicts[1].get());
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->MineType, "b");
  EXPECT_EQ(types->BaseNode, nullptr);
  EXPECT_EQ(loaded->BaseNode, loaded->BaseRoot);  // the roots carry the first number of each document
  ASSERT_NE(loaded->LoadXML, nullptr);
  EXPECT_EQ(loaded->LoadXML->Mode(), lseLoadXML);
  // The list that turns numbers into nodes serves the load alone and is emptied when it ends.
  EXPECT_TRUE(loaded->NodeList.empty());
}

TEST_F(MergeConflict, DamagedNodeNumbersAndOldFilesAreRefused) {
  TStoredTree tree;
  // The three documents hold nine nodes, so 9 is the last valid number and 10 lies one past the
  // end. 9000000000 does not fit into 32 bits, so it must not wrap round into the valid range.
  const struct {
    const char* name;
    const char* value;
  } rows[] = {{"Negative", "-1"}, {"OneTooFar", "10"}, {"Huge", "9000000000"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TBXMLNodePtr stored = tree.Save();
    stored->FindChild("Children")->FChildNodes[0]->FindChild("MineRef")->SetValue(row.value);
    EXPECT_EQ(ErrorText<lu::exception>([&] { Load(stored); }), "Invalid application.");
  }
  const TBXMLNodePtr stored = tree.Save();
  // The number 9 belongs to theirs but is accepted in MineRef: the range runs over the three
  // documents together and is not split by version.
  stored->FindChild("Children")->FChildNodes[0]->FindChild("MineRef")->SetValue("9");
  EXPECT_NO_THROW(Load(stored));
  stored->FindChild("ThrsRoot")->SetValue("");
  EXPECT_EQ(ErrorText<lu::exception>([&] { Load(stored); }), "Invalid application.");

  EXPECT_EQ(ErrorText<lu::exception>([&] { Load(tree.Save(), TVersionSet(83, {})); }),
            "Application with conflicts is too old (resolve conflicts in an older software version).");
  // The version test looks at the whole set and not just its first number. 83 alone is refused,
  // while 80 together with 84 is accepted.
  EXPECT_NO_THROW(Load(tree.Save(), TVersionSet(80, {84})));

  // A node outside the three documents cannot be numbered.
  tree.Root->ChildConflicts[0]->BaseNode = MakeBXMLNode("Elsewhere");
  EXPECT_EQ(ErrorText<lu::exception>([&] { tree.Save(); }), "Invalid application.");
}

TEST_F(MergeConflict, AStoredRootWithoutADocumentReadsNull) {
  TStoredTree tree;
  // Each pointer into theirs has to be cleared along with the document; a reference left behind
  // would name a node that no stored document holds, and saving would fail.
  tree.Root->ThrsRoot = nullptr;
  tree.Root->ThrsNode = nullptr;
  tree.Root->ChildConflicts[0]->ChildConflicts[0]->ThrsNode = nullptr;
  const TBXMLNodePtr stored = tree.Save();
  // A null document is left out of the file and not stored as an empty one, and loading turns the
  // missing element back into null.
  EXPECT_EQ(stored->FindChild("ThrsRoot"), nullptr);
  const auto loaded = Load(stored);
  EXPECT_EQ(loaded->ThrsRoot, nullptr);
  EXPECT_NE(loaded->BaseRoot, nullptr);
}

TEST_F(MergeConflict, KindsRoundTripByRegisteredNameAndUnknownNamesAreRefused) {
  const TLoadSave save(lseSaveJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The variable has the base type, as the function takes a reference to such a pointer: saving
  // reads the object from it, loading puts a new one into it.
  std::unique_ptr<TMergeConflict> conflict =
      std::make_unique<TColorRefConflict>(nullptr, Nodes(cpMerge, nullptr, nullptr, nullptr, MakeBXMLNode("C"),
                                                         nullptr, MakeBXMLNode("C")),
                                          std::vector<std::string>{"C"});
  const TBXMLNodePtr node = MakeBXMLNode("X");
  tofromMergeConflict(save, node, conflict);
  EXPECT_EQ(node->FindChild("$type")->FValue, "ColorRefConflict");
  ASSERT_NE(node->FindChild("$type-$type"), nullptr);
  // The JSON form also describes the "$type" field with the list of its possible values. The test
  // pins their number at 27.
  EXPECT_EQ(node->FindChild("$type-$type")->FindChild("values")->FChildNodes.size(), 27u);
  std::unique_ptr<TMergeConflict> loaded;
  tofromMergeConflict(TLoadSave(lseLoadJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node,
                      loaded);
  ASSERT_NE(dynamic_cast<TColorRefConflict*>(loaded.get()), nullptr);
  EXPECT_EQ(loaded->FUID, conflict->FUID);

  // A node without "$type" gives an empty type name, which explains the gap before the comma in
  // the expected message.
  const TBXMLNodePtr untyped = MakeBXMLNode("X");
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              tofromMergeConflict(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                                  untyped, loaded);
            }),
            "Unknown TypeName: , application too new/old?");
  std::unique_ptr<TMergeConflict> none;
  // Saving needs an object whose kind can be written; a null pointer is caught by an assertion.
  EXPECT_THAT(AssertionReport([&] { tofromMergeConflict(save, node, none); }), HasSubstr("Value"));
}

// A toy item kind: its type is a text, and its own merge is the generic merge of its node.
struct TToy {
  std::string Type;
};

// Records what the shared item protocol asks of a concrete conflict: with which result the merge
// of the properties was called and whether base was passed. An empty list of calls therefore
// proves that the protocol decided by itself.
class TToyConflict : public TMergeConflictPointersTemplate<TToyConflict, TToy, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;
  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TToy& item) const override { return item.Type; }
  // Merges the children of the node if both sides have one, and returns whether that left
  // conflicts. The protocol uses this answer to decide whether the item's conflict is kept.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TToy>& ptrs) {
    Calls.push_back(result);
    SawBase = ptrs.Base != nullptr;
    if (nodes.Mine && nodes.Thrs) nodes.MergeRemainingChildren({}, *this);
    return !ChildConflicts.empty();
  }
  std::vector<MergeResult> Calls;
  bool SawBase = false;
};

TEST_F(MergeConflict, TheItemProtocolActsOnTheNodeMergesResult) {
  // The toys a and a2 are separate objects of one type, and b has another, so the protocol must
  // compare the type names and not the addresses.
  TToy a{"A"}, a2{"A"}, b{"B"};
  // A "-" in a value column means that the version has no such item. The written column is the
  // value in the result node and calls lists the expected merges of properties. For example,
  // ModifyDeleteKeepsMine has v, m and nothing: mine's "m" is written, the message gets ",
  // Modify/Delete", and the properties are not merged, since one side has none.
  const struct {
    const char* name;
    TMergeCompareType mode;
    const char* base;
    const char* mine;
    const char* thrs;
    TToy *pBase, *pMine, *pThrs;
    MergeResult result;
    bool kept;
    const char* message;
    const char* written;
    std::vector<MergeResult> calls;
  } rows[] = {
      {"DeleteModifyKeepsTheirs", cpMerge, "v", "-", "t", &a, nullptr, &a2, mrDeleteModify, true,
       "X, Modify/Delete", "t", {}},
      {"ModifyDeleteKeepsMine", cpMerge, "v", "m", "-", &a, &a2, nullptr, mrModifyDelete, true, "X, Modify/Delete",
       "m", {}},
      {"InsertInsert", cpMerge, "-", "m", "t", nullptr, &a, &a2, mrInsertInsert, true,
       "X, insert/insert merge, this should not happen.", "m", {}},
      {"ModifyModifyWithAConflict", cpMerge, "v", "m", "t", &a, &a2, &a, mrModifyModify, true, "X", "m",
       {mrModifyModify}},
      {"ModifyModifyOfTwoTypes", cpMerge, "v", "m", "t", &a, &a2, &b, mrModifyModify, true, "X", "m", {}},
      {"DeletedByMine", cpMerge, "v", "-", "v", &a, nullptr, &a2, mrSucces, true, "X, deleted", "", {}},
      {"DeletedByTheirs", cpMerge, "v", "v", "-", &a, &a2, nullptr, mrSucces, true, "X, deleted", "", {}},
      {"DecidedWithoutAConflict", cpMerge, "v", "v", "v", &a, &a2, &a, mrSucces, false, "X", "v", {mrSucces}},
      {"AddedOnOneSide", cpMerge, "-", "m", "-", nullptr, &a, nullptr, mrSucces, false, "X", "", {}},
      {"DifferenceAdded", cpDiff, "-", "m", "m", nullptr, &a, &a, mrInsertInsert, true, "X", "m", {mrInsertInsert}},
      {"DifferenceUnchanged", cpDiff, "v", "v", "v", &a, &a, &a, mrSucces, false, "X", "", {}},
      {"DifferenceChanged", cpDiff, "v", "m", "m", &a, &a, &a, mrModifyModify, true, "X", "m", {mrModifyModify}},
      {"DifferenceDeletedIsAnInsertionOfTheOld", cpDiff, "v", "-", "-", &a, nullptr, nullptr, mrDeleteModify, true,
       "X", "v", {mrInsertInsert}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto item = [](const char* value) -> TBXMLNodePtr {
      if (std::string(value) == "-") return nullptr;
      TBXMLNodePtr node = MakeBXMLNode("Item");
      node->AddChild("P")->SetValue(value);
      return node;
    };
    // In a difference, theirs must be the very same node as mine, not an equal one, so the thrs
    // column is not used for those rows.
    TBXMLNodePtr base = item(row.base), mine = item(row.mine), thrs = row.mode == cpMerge ? item(row.thrs) : mine;
    Nodes nodes(row.mode, nullptr, nullptr, base, mine, thrs, MakeBXMLNode("Item"));
    TApplicationMergeConflict root;
    auto conflict = std::make_unique<TToyConflict>(&root);
    conflict->FMessage = "X";
    // Returns whether the conflict has something to show and should stay; the caller decides what
    // to do with it.
    const bool kept = conflict->ProcessMergeResult(nodes, row.result, Pointers<TToy>{row.pBase, row.pMine, row.pThrs});
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(conflict->FMessage, row.message);
    EXPECT_EQ(conflict->Calls, row.calls);
    EXPECT_EQ(conflict->BaseNode, base);
    EXPECT_EQ(conflict->MineNode, mine);
    const TBXMLNodePtr written = nodes.Result->FindChild("P");
    EXPECT_EQ(written ? written->FValue : "", row.written);
    // A deletion decided without a clash is still kept as a conflict and flagged, because other
    // items may refer to the deleted one.
    EXPECT_EQ(conflict->DeletedButPossiblyUsed, std::string(row.message) == "X, deleted");
    // Items of two types have no common properties to merge, so a conflict about the types takes
    // the place of the merge. Mine's content stays in the result until the user chooses.
    if (std::string(row.name) == "ModifyModifyOfTwoTypes") {
      ASSERT_EQ(conflict->ChildConflicts.size(), 1u);
      const auto* types = dynamic_cast<const TModifyModifyTypesConflict*>(conflict->ChildConflicts[0].get());
      ASSERT_NE(types, nullptr);
      EXPECT_EQ(types->DetailsJSON().GetJSON(),
                "{\"nodename\":\"<root>.TModifyModifyTypesConflict.$type\",\"base\":\"A\",\"mine\":\"A\","
                "\"theirs\":\"B\"}");
    }
    // An item deleted in a difference is handled as if the old one had been inserted: the old item
    // takes the place of the new, and base is passed as null so that its properties are listed.
    if (std::string(row.name) == "DifferenceDeletedIsAnInsertionOfTheOld") {
      EXPECT_FALSE(conflict->SawBase);
    }
    // A changed value must show up as a conflict of the property itself, not as the fallback
    // warning that stands in when nothing was found.
    if (std::string(row.name) == "DifferenceChanged") {
      ASSERT_EQ(conflict->ChildConflicts.size(), 1u);
      EXPECT_EQ(dynamic_cast<const TMergeWarning*>(conflict->ChildConflicts[0].get()), nullptr);
    }
    // The root takes the conflict in each row, including those where the protocol said it need not
    // be kept.
    root.AddChildConflict(std::move(conflict));
  }
}

TEST_F(MergeConflict, ADifferenceWithoutPropertyConflictsGetsAWarning) {
  TToy a{"A"};
  const TBXMLNodePtr base = MakeBXMLNode("Item"), mine = MakeBXMLNode("Item");
  base->AddChild("P")->SetValue("v");
  mine->AddChild("P")->SetValue("v");
  TApplicationMergeConflict root;
  auto conflict = std::make_unique<TToyConflict>(&root);
  Nodes nodes(cpDiff, nullptr, nullptr, base, mine, mine, MakeBXMLNode("Item"));
  // The nodes are equal, yet the caller says that the item was modified. The merge of properties
  // finds nothing, and without the added warning the user would see a difference with no content.
  EXPECT_TRUE(conflict->ProcessMergeResult(nodes, mrModifyModify, Pointers<TToy>{&a, &a, &a}));
  ASSERT_EQ(conflict->ChildConflicts.size(), 1u);
  EXPECT_EQ(conflict->ChildConflicts[0]->FMessage, "Warning: doRecursiveMerge is inconsistent with mergeresult.");
  root.AddChildConflict(std::move(conflict));

  auto differing = std::make_unique<TToyConflict>(&root);
  const TBXMLNodePtr other = MakeBXMLNode("Item");
  // Here theirs is a node of its own. A difference requires mine and theirs to be one node, and
  // the protocol asserts this before it compares anything.
  Nodes broken(cpDiff, nullptr, nullptr, base, mine, other, MakeBXMLNode("Item"));
  EXPECT_THAT(AssertionReport([&] { differing->ProcessMergeResult(broken, mrModifyModify, {&a, &a, &a}); }),
              HasSubstr("Mine and theirs is the same for differences."));
}

TEST_F(MergeConflict, ATypesConflictResolvesItsParent) {
  TApplicationMergeConflict root;
  THolder* holder = Add<THolder>(root, MakeBXMLNode("Item"));
  // A choice between types cannot be written as a single property, so the conflict passes it to
  // its parent, which can replace the whole item.
  Add<TModifyModifyTypesConflict>(*holder, "a", "b", "c")->Resolve(mroMine);
  EXPECT_THAT(holder->Resolved, ElementsAre(mroMine));
}


TEST_F(MergeConflict, ResolutionTasks) {
  // The columns l1, l2 and m hold the choices that each holder must receive, and left the leaves
  // that remain. ResolveAll reaches the leaves below the named conflict: on G it resolves L1 and
  // L2, on the leaf M it resolves nobody, yet M leaves the tree. MarkResolved removes without
  // resolving. With an unknown UID a resolve task requests no update, while MarkResolved still
  // asks for ruSettings.
  const struct {
    const char* name;
    const char* task;
    const char* target;  // "G" the group of L1 and L2, "L1", "M" a leaf at the root, "-" nothing known
    std::vector<TMergeResolveOption> l1, l2, m;
    std::vector<std::string> left;
    TRequestUpdateSet updates;
  } rows[] = {
      {"ResolveMineOnALeaf", "ResolveMine", "L1", {mroMine}, {}, {}, {"L2", "M"}, {ruClearRenderViews, ruSettings}},
      {"ResolveThrsOnALeaf", "ResolveThrs", "M", {}, {}, {mroTheirs}, {"L1", "L2"}, {ruClearRenderViews, ruSettings}},
      {"ResolveBaseOnALeaf", "ResolveBase", "L1", {mroBase}, {}, {}, {"L2", "M"}, {ruClearRenderViews, ruSettings}},
      {"ResolveAllMineOnAGroup", "ResolveAllMine", "G", {mroMine}, {mroMine}, {}, {"M"},
       {ruClearRenderViews, ruSettings}},
      {"ResolveAllThrsOnALeafChangesNothing", "ResolveAllThrs", "M", {}, {}, {}, {"L1", "L2"},
       {ruClearRenderViews, ruSettings}},
      {"MarkResolved", "MarkResolved", "G", {}, {}, {}, {"M"}, {ruSettings}},
      {"MarkResolvedOfNothingKnown", "MarkResolved", "-", {}, {}, {}, {"L1", "L2", "M"}, {ruSettings}},
      {"ResolveOfNothingKnown", "ResolveMine", "-", {}, {}, {}, {"L1", "L2", "M"}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The tasks run as a reload of the merged application with its repairs.
    TApplication merged(nullptr);
    TApplicationMergeConflict root;
    // The test sets the link by hand, as this root was not made by a merge; the tasks work on the
    // application behind it.
    root.FMergedApplication = &merged;
    TMergeConflict* group = Add<TMergeWarning>(root, "G", nullptr, nullptr, nullptr);
    // The holders get no XML, since their Resolve just records the choice.
    THolder* l1 = Add<THolder>(*group, nullptr);
    THolder* l2 = Add<THolder>(*group, nullptr);
    THolder* m = Add<THolder>(root, nullptr);
    l1->FMessage = "L1";
    l2->FMessage = "L2";
    m->FMessage = "M";
    // The UIDs are collected before the request, because resolved conflicts are destroyed with
    // their removal from the tree.
    const std::map<std::string, TUID> ids{
        {"G", group->FUID}, {"L1", l1->FUID}, {"M", m->FUID}, {"-", TUID(9, 9)}};
    // Resolved conflicts leave the tree: their resolutions are reported to these.
    std::vector<TMergeResolveOption> seen1, seen2, seenM;
    TRequestUpdateSet updates;
    // Each holder reports to a vector outside the tree, so the choice can still be read once the
    // holder itself is gone.
    l1->Sink = &seen1;
    l2->Sink = &seen2;
    m->Sink = &seenM;
    root.GetReplyStore({{"task", row.task}, {"items", lu_test::ConflictItems({ids.at(row.target)})}}, updates);
    // An empty expected list also proves that the neighbouring conflicts were left alone.
    EXPECT_EQ(seen1, row.l1);
    EXPECT_EQ(seen2, row.l2);
    EXPECT_EQ(seenM, row.m);
    EXPECT_EQ(Messages(root.LeafConflicts()), row.left);
    EXPECT_EQ(updates, row.updates);
  }
  TApplication merged(nullptr);
  TApplicationMergeConflict root;
  root.FMergedApplication = &merged;
  TRequestUpdateSet updates;
  // A known task without items is accepted and does nothing, so no update is requested.
  root.GetReplyStore({{"task", "ResolveMine"}}, updates);
  EXPECT_TRUE(updates.Empty());
  // The task name is checked even when no items are given, and its case matters.
  EXPECT_EQ(ErrorText<lu::exception>([&] { root.GetReplyStore({{"task", "resolvemine"}}, updates); }),
            "Query type 'resolvemine' unknown for merge conflicts.");
}

}  // namespace
}  // namespace DudizezAzevoz
