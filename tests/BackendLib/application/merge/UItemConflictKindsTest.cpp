// The conflicts of single items in a merged application: each finds its item, takes the chosen version
// into it, re-creates it where the merged application lost it, removes it where the version lacks it,
// and is stored and read back under its kind's name.

#include "application/merge/UItemConflictKinds.h"

#include "actions/UActionConflict.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/merge/UApplicationModulesMerge.h"
#include "application/states/USnapshotMapping.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMergeConflict.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardGroupConflict.h"
#include "dashboards/UDashboardItemConflict.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UWholeDashboardMergeConflict.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/DesignerCore.h"
#include "fixtures/merge/ConflictNodes.h"
#include "json/UJSONBuilder.h"
#include "merge/UMergeConflict.h"
#include "merge/UMergeConflictTypes.h"
#include "merge/UThreewayMerge.h"
#include "model/UModelRoles.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "translation/UTranslator.h"
#include "views/UOverlayConflict.h"
#include "views/UView.h"
#include "views/UViewMerge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using lu_test::ErrorText;
using lu_test::FindByUID;
using lu_test::SavedApplication;
using testing::ElementsAre;
using testing::HasSubstr;

// Items are looked up by these UIDs in every version, so they must differ from each other. The
// fixture also uses 30 to 32 of the same series for extra items, and 99 is kept for a UID that
// nothing has.
const TUID TableUID{0x7A, 1}, OtherTableUID{0x7A, 2}, AttrUID{0x7A, 3}, AttrGroupUID{0x7A, 4}, TableGroupUID{0x7A, 5},
    ColorUID{0x7A, 6}, ColorGroupUID{0x7A, 7}, ModuleUID{0x7A, 8}, MappingUID{0x7A, 9}, NavGroupUID{0x7A, 10},
    ActionUID{0x7A, 11}, StepUID{0x7A, 12}, OtherModuleUID{0x7A, 13}, ChartUID{0x7A, 14};

// The test documents are saved by the program itself, so they are read as being of the current
// version.
TLoadSave CurrentLoad() {
  return TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

// Looks the table up afresh at each use, because loading an application again replaces its tables
// and a stored pointer would dangle.
TTable* TableOf(TApplication& application) { return application.MultiDataSet().GetTableByUID(TableUID); }

TTable* AddGlobalTable(TApplication& application, const std::string& name, const TUID& uid) {
  auto table = std::make_unique<TTableGlobal>();
  table->FUID = uid;
  table->SetName(name);
  return application.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
}

// The last UID is a tree node's id, not the UID of a group: to put the attribute in a group, pass
// the NodeId returned when the group was added. The root UID puts it at the top level.
TTableItem* AddExpression(TTable& table, const std::string& name, const TUID& uid, const TUID& onNode) {
  auto item = std::make_unique<TAttributeExpression>(nullptr);
  item->FUID = uid;
  item->SetName(name);
  item->FDisplayName = name;
  item->SetExpression("1");
  return table.AddAttributeWithNode(std::move(item), false, false, onNode, 0);
}

// An unsupported step carries its type as free text, which gives the tests a visible label to tell
// one step, and one version of it, from another.
lu::owning_ptr<TActionStep> UnknownStep(const std::string& oldType, const TUID& uid) {
  auto step = std::make_unique<TActionStepUnsupportedGUI>();
  step->FOldType = oldType;
  step->FUID = uid;
  return step;
}

// The names every kind's item carries in one application; "base", "mine" and "thrs" tell the versions
// apart.
void Rename(TApplication& application, const std::string& text) {
  // Every item is dereferenced without a check, so call this on a freshly loaded application,
  // before a test drops anything from it.
  TTable* table = application.MultiDataSet().GetTableByUID(TableUID);
  application.MultiDataSet().GetAttributeByUIDNoCreate(AttrUID)->FDisplayName = text;
  table->GetAttributeGroup(AttrGroupUID)->Name = text;
  application.MultiDataSet().TableGroups.Find(TableGroupUID)->Name = text;
  application.ColorManager().FindColor(ColorUID)->Name = text;
  application.ColorManager().ColorGroups.at(ColorGroupUID).Name = text;
  // Matches by UID so that the second module keeps its own name and just the one under test tells
  // the versions apart.
  for (TModuleSettings& module : application.Modules.Modules)
    if (module.FUID == ModuleUID) module.Name = text;
  application.SnapshotMapping.at(MappingUID).Name = text;
  application.NavInfo().FGroups.Find(NavGroupUID)->Name = text;
  auto* action = dynamic_cast<TTableItemAction*>(application.MultiDataSet().GetAttributeByUIDNoCreate(ActionUID));
  // The reference cast throws std::bad_cast when the step has another type, so a changed fixture
  // fails here and not later in a comparison.
  dynamic_cast<TActionStepUnsupportedGUI&>(*action->FindActionStep(StepUID)).FOldType = text;
  application.NavInfo().FindDashboardItem(ChartUID)->Name = text;
}

// Three versions of an application holding one item of every kind, a merged application (mine's
// state unless a test changes it) and the root over the three version documents.
class ItemConflictKinds : public testing::Test {
 public:
  // Builds one application, stores it and loads that document into the three versions, so they
  // share every UID and differ only in the names Rename gives them. Tests with several cases call
  // this again to start each case from the same state.
  void SetUp() override {
    // Restarts the ids that the program generates itself from a fixed seed, so a repeated SetUp
    // begins the same way as the first.
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(Designer.get());
    first.InitNewApplication();
    TTable* table = AddGlobalTable(first, "T", TableUID);
    AddGlobalTable(first, "U", OtherTableUID);
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = AttrGroupUID;
    group->Name = "G";
    // Keeps the node's id and not the group's UID, since the tree links a child to its parent by
    // node id.
    const TUID groupNode = table->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0)->NodeId;
    AddExpression(*table, "A", AttrUID, groupNode);
    AddExpression(*table, "Other", TUID(0x7A, 30), TUID::TreeRootId());
    auto action = std::make_unique<TTableItemAction>(table);
    action->FUID = ActionUID;
    action->SetName("Act");
    // The index names the step to insert behind, and -1 adds at the end. "step" goes behind index
    // 0 and "last" behind index 1, which gives first, step, last; the step under test has a
    // neighbour on both sides so that a lost position shows.
    action->AddActionStep(UnknownStep("first", TUID(0x7A, 31)), -1);
    action->AddActionStep(UnknownStep("step", StepUID), 0);
    action->AddActionStep(UnknownStep("last", TUID(0x7A, 32)), 1);
    table->AddAttributeWithNode(std::move(action), false, false, TUID::TreeRootId(), 0);
    TUID root = TUID::TreeRootId();
    TTableGroup* tableGroup = first.MultiDataSet().AddTableGroup(root);
    // AddTableGroup chooses a UID itself, and it is held in three places: the lookup, the tree
    // node's item and the group. The group's own field is changed last, because the two lines
    // before it still read the old UID from there.
    first.MultiDataSet().TableGroups.ChangeUID(tableGroup->FUID, TableGroupUID);
    first.MultiDataSet().TableTree.FindNode(tableGroup->FUID)->Item.UID = TableGroupUID;
    tableGroup->FUID = TableGroupUID;
    TColorGroup colorGroup;
    colorGroup.FUID = ColorGroupUID;
    colorGroup.Name = "CG";
    const TUID colorGroupNode = first.ColorManager().AddGroup(colorGroup, TUID::TreeRootId(), 0)->NodeId;
    // The colour is placed below its group's node, which the re-creation test checks and which
    // makes removing the group affect the colour too.
    first.ColorManager().SetColor(TUIDColor("C", 0xFF112233, ColorUID), colorGroupNode, 0);
    first.Modules.AddModule({ModuleUID, "m", "M", "", "", ""});
    // A second module lets a test give the lost module a UID that is already taken.
    first.Modules.AddModule({OtherModuleUID, "n", "N", "", "", ""});
    TSnapshotUIDError entry;
    entry.UID = MappingUID;
    entry.Name = "S";
    // The entry is stored under its own UID; the map key and the UID field must agree for lookups
    // and the saved document to name the same item.
    first.SnapshotMapping[MappingUID] = entry;
    TNavInfoGroup* navGroup = first.NavInfo().AddGroup("Menu", niRoot, TUID::TreeRootId());
    // Same order as for the table group: the lookup and the tree are changed through the old UID
    // first, the group's own field last.
    first.NavInfo().FGroups.ChangeUID(navGroup->FUID, NavGroupUID);
    first.NavInfo().FTree.FindNode(navGroup->FUID)->Item.UID = NavGroupUID;
    navGroup->FUID = NavGroupUID;
    // Relies on a new application already having a dashboard.
    TDashboard& dashboard = *first.NavInfo().FDashboards[0];
    auto chart = std::make_unique<TDashboardItemView>(&dashboard, "Chart", dtBottomPane);
    chart->FUID = ChartUID;
    dashboard.AddDashboardItem(std::move(chart), TUID::TreeRootId());
    const TBXMLNodePtr stored = SavedApplication(first);
    // The pairs hold pointers because the loop must change the fixture's own applications and not
    // copies of them.
    for (auto [version, text] : {std::pair{&base, "base"}, std::pair{&mine, "mine"}, std::pair{&thrs, "thrs"}}) {
      // Cleared first: a test that starts again reads the versions anew.
      version->LoadFromDocument(CurrentLoad(), stored);
      Rename(*version, text);
    }
  }

  // The merged application as mine left it, with a root over the three documents as they are now.
  TApplicationMergeConflict& Merge() {
    // The documents are snapshots taken at this moment. A change to base, mine or thrs has to be
    // made before this call to count, and a change to Merged after it, since Merged is loaded from
    // mine here.
    BaseDoc = SavedApplication(base);
    MineDoc = SavedApplication(mine);
    ThrsDoc = SavedApplication(thrs);
    Merged.LoadFromDocument(CurrentLoad(), MineDoc);
    // The language a session gives the application it opens.
    Merged.GetTableItemLocale(NoDependencyTracking)->setEndUserState(Language, "{}");
    // The root belongs to the merged application, so the returned reference holds as long as
    // Merged keeps this conflict; a further call to Merge replaces it.
    Merged.MergeConflict = std::make_unique<TApplicationMergeConflict>(
        &Merged, BaseDoc, MineDoc, ThrsDoc,
        std::make_unique<TLoadSave>(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion));
    return *Merged.MergeConflict;
  }

  // A conflict of the kind about the item, its nodes taken from the version documents, under parent.
  template <class Kind>
  Kind& Add(TMergeConflict& parent, const std::string& key, const TUID& uid) {
    // The key is the name of the child element that holds the UID, "UID" for some kinds and "FUID"
    // for others. In a version that lacks the item nothing is found, and Resolve then treats that
    // version as having deleted it.
    auto conflict = std::make_unique<Kind>(&parent);
    conflict->BaseNode = FindByUID(BaseDoc, key, uid);
    conflict->MineNode = FindByUID(MineDoc, key, uid);
    conflict->ThrsNode = FindByUID(ThrsDoc, key, uid);
    // Taken before the move, as the parent owns the conflict from then on and the local pointer is
    // empty.
    Kind& added = *conflict;
    parent.AddChildConflict(std::move(conflict));
    return added;
  }

  // AttrID says which attribute is meant and TableID where it belongs, also once the merged
  // application has lost it. FMessage is the name shown when the attribute cannot be found.
  TAttributeMergeConflict& AddAttribute(TMergeConflict& parent, const TUID& uid = AttrUID) {
    TAttributeMergeConflict& conflict = Add<TAttributeMergeConflict>(parent, "UID", uid);
    conflict.FMessage = "Attribute 'A'";
    conflict.AttrID = uid;
    conflict.TableID = TableUID;
    return conflict;
  }

  // Looks the attribute up at each call, because resolving a conflict or reading back XML can
  // replace the object. The result may be null, or a ghost after a removal.
  TTableItem* MergedAttribute(const TUID& uid = AttrUID) {
    return Merged.MultiDataSet().GetAttributeByUIDNoCreate(uid);
  }

  // Declared before the applications, which receive its pointer when they are constructed. Members
  // are destroyed in reverse order, so the core also outlives them.
  std::unique_ptr<TCore> Designer = lu_test::DesignerCore();
  // Read by Merge, so a test that wants another language sets it before that call.
  std::string Language = "en";
  TApplication base{Designer.get()}, mine{Designer.get()}, thrs{Designer.get()}, Merged{Designer.get()};
  TBXMLNodePtr BaseDoc, MineDoc, ThrsDoc;
};

// Where the version lacks the item: the item leaves that version before the documents are taken.
void DropAttribute(TApplication& application) {
  // The attribute leaves without a ghost in its place, so a document saved afterwards does not
  // hold it, and in a merged application its place in the tree is lost as well.
  application.MultiDataSet().GetTableByUID(TableUID)->RemoveAttributeNoGhost(AttrUID);
}

// Covers replacing, keeping, removing and re-creating, plus the case where both sides lack the
// attribute and Resolve must pass without an error. The display name shows which version won.
TEST_F(ItemConflictKinds, AnAttributeTakesTheChosenVersion) {
  const struct {
    const char* name;
    TMergeResolveOption option;
    std::function<void(ItemConflictKinds&)> before;  // on the versions
    std::function<void(ItemConflictKinds&)> merged;  // on the merged application
    std::optional<std::string> shown;                // the merged attribute's display name; none: gone
  } rows[] = {
      {"TheirsReplacesMine", mroTheirs, nullptr, nullptr, "thrs"},
      {"BaseReplacesMine", mroBase, nullptr, nullptr, "base"},
      {"MineKeepsMine", mroMine, nullptr, nullptr, "mine"},
      {"ADeletionByTheirsRemovesIt", mroTheirs, [](ItemConflictKinds& t) { DropAttribute(t.thrs); }, nullptr,
       std::nullopt},
      {"TheirsReCreatesWhatTheMergedApplicationLost", mroTheirs, nullptr,
       [](ItemConflictKinds& t) { DropAttribute(t.Merged); }, "thrs"},
      {"NeitherHasItNothingHappens", mroTheirs, [](ItemConflictKinds& t) { DropAttribute(t.thrs); },
       [](ItemConflictKinds& t) { DropAttribute(t.Merged); }, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row changes the versions or the merged application, so the fixture is rebuilt although
    // it was already set up once for the test.
    SetUp();
    // Edits to the versions come before Merge takes its documents, edits to the merged application
    // after it; swapped, the first would go unnoticed and the second would be overwritten by the
    // load.
    if (row.before) row.before(*this);
    TApplicationMergeConflict& root = Merge();
    if (row.merged) row.merged(*this);
    AddAttribute(root).Resolve(row.option);
    const TTableItem* attribute = MergedAttribute();
    if (!row.shown) {
      // A removal may leave nothing or a ghost that stands in for the attribute, and both count as
      // gone.
      EXPECT_TRUE(!attribute || dynamic_cast<const TTableItemGhost*>(attribute));
      continue;
    }
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->FDisplayName, *row.shown);
    // A re-created attribute has to end up in the table that the conflict's TableID names, not
    // just somewhere in the application.
    EXPECT_EQ(attribute->Table()->UID(), TableUID);
  }
}

TEST_F(ItemConflictKinds, ARecreatedAttributeReturnsToItsGroupInTheTree) {
  TApplicationMergeConflict& root = Merge();
  DropAttribute(Merged);
  TTable& table = *Merged.MultiDataSet().GetTableByUID(TableUID);
  // Confirms that the place in the tree really was lost, so that finding the node below proves
  // Resolve put it back.
  ASSERT_EQ(table.AttributeTree.FindNode(AttrUID), nullptr);
  AddAttribute(root).Resolve(mroTheirs);
  const TSmallGroupedListItem* node = table.AttributeTree.FindNode(AttrUID);
  ASSERT_NE(node, nullptr);
  const TSmallGroupedListItem* group = table.AttributeTree.FindNode(AttrGroupUID);
  ASSERT_NE(group, nullptr);
  // A node's parent link holds the id of the parent node, so it is compared with the group's
  // NodeId and not with AttrGroupUID.
  EXPECT_EQ(node->Parent.UID, group->NodeId);
}

// Each block is a case of its own: it causes one refusal, checks the message and, where an
// attribute is left to check, that it is unchanged. The blocks after the first call SetUp again,
// as the one before has altered the applications.
TEST_F(ItemConflictKinds, AttributeRefusalsLeaveTheApplicationAsItWas) {
  {
    TApplicationMergeConflict& root = Merge();
    // RemoveTable hands over the table, and holding it here keeps it alive, out of the
    // application, until the block ends.
    std::unique_ptr<TTable> gone =
        Merged.MultiDataSet().RemoveTable(Merged.MultiDataSet().GetTableByUID(TableUID), false);
    EXPECT_EQ(ErrorText<lu::exception>([&] { AddAttribute(root).Resolve(mroTheirs); }),
              "The table for this attribute is no longer in the application.");
  }
  {
    SetUp();
    TApplicationMergeConflict& root = Merge();
    // The attribute went to the table U in the merged application.
    TTable& other = *Merged.MultiDataSet().GetTableByUID(OtherTableUID);
    // Moves the attribute with its UID unchanged, so the UID is found under U while the conflict
    // still names T.
    other.AddAttribute(Merged.MultiDataSet().GetTableByUID(TableUID)->RemoveAttributeNoGhost(AttrUID), false, false);
    EXPECT_EQ(ErrorText<lu::exception>([&] { AddAttribute(root).Resolve(mroTheirs); }),
              "The UID for that attribute already exists in another table.");
    EXPECT_EQ(MergedAttribute()->FDisplayName, "mine");
    // Removing it there is not this conflict's business.
    DropAttribute(thrs);
  }
  {
    SetUp();
    TApplicationMergeConflict& root = Merge();
    // Theirs names a kind of attribute this program does not know.
    TAttributeMergeConflict& conflict = AddAttribute(root);
    // The node belongs to their document, so a copy is altered and the document itself stays as
    // saved.
    conflict.ThrsNode = CopyBXMLNode(*conflict.ThrsNode);
    conflict.ThrsNode->GetOrAddChild("$type")->SetValue("NoSuchKind");
    EXPECT_THAT(ErrorText<std::exception>([&] { conflict.Resolve(mroTheirs); }), HasSubstr("NoSuchKind"));
    // Still mine after the failure: a replacement that cannot be read must not cost the existing
    // attribute. An action step behaves differently, as its own test shows.
    EXPECT_EQ(MergedAttribute()->FDisplayName, "mine");
  }
  {
    SetUp();
    DropAttribute(thrs);
    TApplicationMergeConflict& root = Merge();
    // Setting the type on the live object is enough to meet the refusal. Their version was dropped
    // before Merge, so choosing theirs asks for a removal.
    MergedAttribute()->Typeid = attJoin;
    EXPECT_EQ(ErrorText<lu::exception>([&] { AddAttribute(root).Resolve(mroTheirs); }),
              "Cannot remove join attribute, try setting the base attribute to be private.");
    // The refusal must come before the removal, so the attribute is still found.
    EXPECT_NE(MergedAttribute(), nullptr);
  }
}

TEST_F(ItemConflictKinds, AnAttributesXmlIsReadBackAndTheApplicationRebuilt) {
  TApplicationMergeConflict& root = Merge();
  TAttributeMergeConflict& conflict = AddAttribute(root);
  const TBXMLNodePtr xml = conflict.GetParentXml();
  EXPECT_EQ(xml->FName, "Root");
  // The edit is made in the returned XML alone; the merged application shows it after
  // SetParentXml.
  xml->GetOrAddChild("DisplayName")->SetValue("edited");
  conflict.SetParentXml(xml);
  // Looked up again, because the rebuild may have replaced the attribute that was there before.
  ASSERT_NE(MergedAttribute(), nullptr);
  EXPECT_EQ(MergedAttribute()->FDisplayName, "edited");
  // The rebuild keeps the live conflicts.
  EXPECT_EQ(Merged.MergeConflict.get(), &root);
  // With the attribute gone both directions are refused with the same text, so XML taken earlier
  // cannot bring it back this way.
  DropAttribute(Merged);
  EXPECT_EQ(ErrorText<lu::exception>([&] { conflict.GetParentXml(); }),
            "Unable to merge attribute, it has been removed.");
  EXPECT_EQ(ErrorText<lu::exception>([&] { conflict.SetParentXml(xml); }),
            "Unable to merge attribute, it has been removed.");
}

TEST_F(ItemConflictKinds, AnAttributeIsListedUnderItsName) {
  TApplicationMergeConflict& root = Merge();
  TAttributeMergeConflict& conflict = AddAttribute(root);
  // The listing uses the attribute's name "A" and not its display name, which is "mine" in the
  // merged application.
  EXPECT_EQ(conflict.DisplayName(), "A");
  conflict.DeletedButPossiblyUsed = true;
  EXPECT_EQ(conflict.DisplayName(), "Restored A because it became used.");
  // The flag set above is still true, so this also shows that hidden is tested first and wins over
  // the "Restored" text.
  MergedAttribute()->FAvailability = aaHidden;
  EXPECT_EQ(conflict.DisplayName(), "Hidden A");
  TJSONObject json;
  conflict.WriteItemJSON(json);
  const std::string text = json.GetJSON();
  EXPECT_THAT(text, HasSubstr("\"itemid\":\"" + AttrUID.ToString() + "\""));
  EXPECT_THAT(text, HasSubstr("\"itemtype\":\"attribute\""));
  EXPECT_THAT(text, HasSubstr("\"subtype\":\"AttributeExpression\""));
  DropAttribute(Merged);
  // Without a merged attribute to name, the list falls back to the stored message. The item JSON
  // below does not need it, as it can take the subtype from the base version.
  EXPECT_EQ(conflict.DisplayName(), "Attribute 'A'");
  // The base application still describes it.
  TJSONObject fromBase;
  conflict.WriteItemJSON(fromBase);
  EXPECT_THAT(fromBase.GetJSON(), HasSubstr("\"subtype\""));
}

// The stored keys after the base form, in order, and the same kind with the same fields read back.
TEST_F(ItemConflictKinds, StoredKindsReadBackThroughTheRegistry) {
  // Each kind is saved to a node and read back through the type name stored there. The tests fix
  // both the extra keys and their order, so renaming or reordering a stored field shows up here.
  const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The leading children that each conflict writes. Just their number is used, to skip them, so a
  // field added to the base form must be added here or it turns up among the kind's own keys.
  const std::vector<std::string> baseForm{"$type", "UID", "FMessage", "BaseRef", "MineRef", "ThrsRef", "Children"};
  const auto keys = [&](const TBXMLNodePtr& node) {
    std::vector<std::string> names;
    for (const TBXMLNodePtr& child : node->FChildNodes) names.push_back(child->FName);
    // Assumes a node with at least as many children as the base form; with fewer, the range would
    // start behind its end.
    return std::vector<std::string>(names.begin() + static_cast<long>(baseForm.size()), names.end());
  };
  const auto roundTrip = [&](std::unique_ptr<TMergeConflict> conflict) {
    const TBXMLNodePtr node = MakeBXMLNode("c");
    tofromMergeConflict(save, node, conflict);
    std::unique_ptr<TMergeConflict> back;
    // Starts from an empty pointer, so the reader itself has to create the object of the right
    // kind.
    tofromMergeConflict(load, node, back);
    // Comparing registry names checks the concrete type, which a pointer to the base class would
    // not reveal.
    EXPECT_EQ(MergeConflictRegistry().TypeNameOf(back.get()), MergeConflictRegistry().TypeNameOf(conflict.get()));
    EXPECT_EQ(back->ItemUID(), conflict->ItemUID());
    return std::pair{keys(node), std::move(back)};
  };
  {
    auto attribute = std::make_unique<TAttributeMergeConflict>();
    attribute->AttrID = AttrUID;
    attribute->TableID = TableUID;
    attribute->DeletedButPossiblyUsed = true;
    auto [stored, back] = roundTrip(std::move(attribute));
    // The order counts: ElementsAre fails when the same keys are stored in a different sequence.
    EXPECT_THAT(stored, ElementsAre("AttrID", "TableID", "DeletedButPossiblyUsed"));
    const auto& read = dynamic_cast<const TAttributeMergeConflict&>(*back);
    EXPECT_EQ(read.TableID, TableUID);
    EXPECT_TRUE(read.DeletedButPossiblyUsed);
  }
  {
    auto item = std::make_unique<TDashboardItemConflict>();
    item->DashboardUID = TableUID;
    item->DashelID = ChartUID;
    auto [stored, back] = roundTrip(std::move(item));
    // The stored key is "DashboardID" although the field is DashboardUID, so renaming the field
    // must not change the key.
    EXPECT_THAT(stored, ElementsAre("DashboardID", "DashelID"));
    EXPECT_EQ(dynamic_cast<const TDashboardItemConflict&>(*back).DashboardUID, TableUID);
  }
  {
    auto step = std::make_unique<TActionConflict>();
    step->ActionID = StepUID;
    EXPECT_THAT(roundTrip(std::move(step)).first, ElementsAre("ActionID"));
  }
  {
    auto level = std::make_unique<TViewlevelConflict>();
    level->LevelID = StepUID;
    EXPECT_THAT(roundTrip(std::move(level)).first, ElementsAre("LevelID"));
    auto overlay = std::make_unique<TOverlayConflict>();
    overlay->OverlayID = StepUID;
    EXPECT_THAT(roundTrip(std::move(overlay)).first, ElementsAre("OverlayID"));
  }
  // These kinds share one base with a single ItemID and so must store the same one key. Factories
  // are listed instead of objects, because each round trip consumes its conflict.
  const std::vector<std::function<std::unique_ptr<TItemConflict>()>> items{
      [] { return std::make_unique<TColorConflict>(); },
      [] { return std::make_unique<TColorGroupConflict>(); },
      [] { return std::make_unique<TTableGroupConflict>(); },
      [] { return std::make_unique<TAttributeGroupConflict>(); },
      [] { return std::make_unique<TDashboardGroupConflict>(); },
      [] { return std::make_unique<TApplicationModuleConflict>(); },
      [] { return std::make_unique<TSnapshotMappingConflict>(); }};
  for (const auto& make : items) {
    std::unique_ptr<TItemConflict> conflict = make();
    conflict->ItemID = ColorUID;
    EXPECT_THAT(roundTrip(std::move(conflict)).first, ElementsAre("ItemID"));
  }
}

// One row per kind of UID-keyed item: how a test finds, renames, and drops the item in an application.
struct TItemKind {
  const char* name;
  // Adds the kind's conflict under the given parent with its UID set, ready for Resolve.
  std::function<TItemConflict&(ItemConflictKinds&, TMergeConflict&)> add;
  std::function<std::optional<std::string>(TApplication&)> shown;  // the item's name; none when absent
  // Used on their version before Merge to stand for a deletion, and on the merged application
  // afterwards to stand for a loss, so it must work on either.
  std::function<void(TApplication&)> drop;
  const char* type;  // "type" of the item JSON
  // When true, a re-created item is also looked for in its tree through inTree; when false, inTree
  // is left null and must not be called.
  bool placedInTree;
  std::function<bool(TApplication&)> inTree;
  // The attribute group is re-created only below its table's conflict, which a test here cannot make.
  bool recreatedAlone = true;
};

// Runs the same checks over every kind of item that is identified by a single UID, driven by the
// table in Kinds().
class ItemKinds : public ItemConflictKinds {
 public:
  template <class Kind>
  static TItemConflict& AddItem(ItemConflictKinds& t, TMergeConflict& parent, const std::string& key, const TUID& uid) {
    TItemConflict& conflict = t.Add<Kind>(parent, key, uid);
    // Add fills in the nodes only; without the UID the conflict would not know which merged item
    // it is about.
    conflict.ItemID = uid;
    return conflict;
  }

  // A kind added here is covered by both loops below. Its shown function must return none for an
  // absent item instead of failing, because the removal case calls it after the item is gone.
  static std::vector<TItemKind> Kinds() {
    const auto table = TableOf;
    return {
        {"Color", [](auto& t, auto& p) -> TItemConflict& { return AddItem<TColorConflict>(t, p, "UID", ColorUID); },
         [](TApplication& a) -> std::optional<std::string> {
           const TUIDColor* color = a.ColorManager().FindColor(ColorUID);
           return color ? std::optional(color->Name) : std::nullopt;
         },
         [](TApplication& a) { a.ColorManager().RemoveColor(ColorUID); }, "color", true,
         [](TApplication& a) {
           // Asks for more than the node's presence: the colour has to hang below its own group
           // again, compared by node id as in the attribute test.
           const TSmallGroupedListItem* node = a.ColorManager().ColorTree.FindNode(ColorUID);
           const TSmallGroupedListItem* group = a.ColorManager().ColorTree.FindNode(ColorGroupUID);
           return node && group && node->Parent.UID == group->NodeId;
         }},
        {"ColorGroup",
         [](auto& t, auto& p) -> TItemConflict& { return AddItem<TColorGroupConflict>(t, p, "FUID", ColorGroupUID); },
         [](TApplication& a) -> std::optional<std::string> {
           // Uses find rather than at, so a removed group gives none and not an exception.
           const auto found = a.ColorManager().ColorGroups.find(ColorGroupUID);
           return found == a.ColorManager().ColorGroups.end() ? std::nullopt : std::optional(found->second.Name);
         },
         [](TApplication& a) { a.ColorManager().RemoveGroup(ColorGroupUID); }, "group", true,
         [](TApplication& a) { return a.ColorManager().ColorTree.FindNode(ColorGroupUID) != nullptr; }},
        {"TableGroup",
         [](auto& t, auto& p) -> TItemConflict& { return AddItem<TTableGroupConflict>(t, p, "FUID", TableGroupUID); },
         [](TApplication& a) -> std::optional<std::string> {
           const TTableGroup* group = a.MultiDataSet().TableGroups.Find(TableGroupUID);
           return group ? std::optional(group->Name) : std::nullopt;
         },
         [](TApplication& a) {
           // The group and its tree node are held apart, so both must go; a leftover node would
           // let the check after re-creation pass without Resolve having added one.
           a.MultiDataSet().TableGroups.Remove(TableGroupUID);
           a.MultiDataSet().TableTree.RemoveNode(TableGroupUID);
         },
         "group", true, [](TApplication& a) { return a.MultiDataSet().TableTree.FindNode(TableGroupUID) != nullptr; }},
        {"AttributeGroup",
         [](auto& t, auto& p) -> TItemConflict& {
           return AddItem<TAttributeGroupConflict>(t, p, "FUID", AttrGroupUID);
         },
         [table](TApplication& a) -> std::optional<std::string> {
           // The group belongs to the table, so this reads through it and needs the table to be
           // present in the application.
           const TAttributeGroup* group = table(a)->GetAttributeGroup(AttrGroupUID);
           return group ? std::optional(group->Name) : std::nullopt;
         },
         [table](TApplication& a) { table(a)->RemoveAttributeGroup(AttrGroupUID); }, "group", false, nullptr, false},
        {"DashboardGroup",
         [](auto& t, auto& p) -> TItemConflict& { return AddItem<TDashboardGroupConflict>(t, p, "FUID", NavGroupUID); },
         [](TApplication& a) -> std::optional<std::string> {
           const TNavInfoGroup* group = a.NavInfo().FGroups.Find(NavGroupUID);
           return group ? std::optional(group->Name) : std::nullopt;
         },
         [](TApplication& a) {
           // As with table groups, the lookup and the navigation tree are cleared separately.
           a.NavInfo().FGroups.Remove(NavGroupUID);
           a.NavInfo().FTree.RemoveNode(NavGroupUID);
         },
         "group", true, [](TApplication& a) { return a.NavInfo().FTree.FindNode(NavGroupUID) != nullptr; }},
        {"Module",
         [](auto& t, auto& p) -> TItemConflict& { return AddItem<TApplicationModuleConflict>(t, p, "UID", ModuleUID); },
         [](TApplication& a) -> std::optional<std::string> {
           const TModuleSettings* module = a.Modules.ModuleFromUID(ModuleUID);
           return module ? std::optional(module->Name) : std::nullopt;
         },
         [](TApplication& a) { a.Modules.RemoveModule(ModuleUID); }, "module", false, nullptr},
        {"SnapshotMapping",
         [](auto& t, auto& p) -> TItemConflict& { return AddItem<TSnapshotMappingConflict>(t, p, "UID", MappingUID); },
         [](TApplication& a) -> std::optional<std::string> {
           const auto found = a.SnapshotMapping.find(MappingUID);
           return found == a.SnapshotMapping.end() ? std::nullopt : std::optional(found->second.Name);
         },
         [](TApplication& a) { a.SnapshotMapping.erase(MappingUID); }, "snapshotUIDMapping", false, nullptr},
    };
  }
};

// Goes through five situations for each kind. Where the item is present, the name alone tells
// which version was taken: theirs gives "thrs", base gives "base" and mine leaves "mine".
TEST_F(ItemKinds, EachKindTakesReCreatesOrRemovesItsItem) {
  enum TCase { cPresent, cLostInMerged, cDeletedByTheirs };
  for (const TItemKind& kind : Kinds()) {
    for (const auto& [label, which, option, expected] :
         std::vector<std::tuple<const char*, TCase, TMergeResolveOption, std::optional<std::string>>>{
             {"Theirs", cPresent, mroTheirs, "thrs"},
             {"Base", cPresent, mroBase, "base"},
             {"Mine", cPresent, mroMine, "mine"},
             {"ReCreated", cLostInMerged, mroTheirs, "thrs"},
             {"Removed", cDeletedByTheirs, mroTheirs, std::nullopt}}) {
      SCOPED_TRACE(std::string(kind.name) + "." + label);
      // Skips the attribute group, whose conflict hangs directly under the root here; its refusal
      // has a test of its own.
      if (which == cLostInMerged && !kind.recreatedAlone) continue;
      SetUp();
      // Done before Merge so that their document lacks the item, whereas the drop after Merge
      // leaves all three documents complete and empties the merged application alone.
      if (which == cDeletedByTheirs) kind.drop(thrs);
      TApplicationMergeConflict& root = Merge();
      if (which == cLostInMerged) kind.drop(Merged);
      TItemConflict& conflict = kind.add(*this, root);
      conflict.Resolve(option);
      // Both sides are optional, so a removal is checked by the same line: none is expected and
      // none must be found.
      EXPECT_EQ(kind.shown(Merged), expected);
      if (which == cLostInMerged && kind.placedInTree) {
        EXPECT_TRUE(kind.inTree(Merged));
      }
      TJSONObject json;
      conflict.WriteItemJSON(json);
      // Compares the whole text, so an extra key would fail. It holds for the removed item too,
      // since the UID comes from the conflict and the type from its kind.
      EXPECT_EQ(json.GetJSON(), "{\"itemid\":\"" + conflict.ItemID.ToString() + "\",\"type\":\"" + kind.type + "\"}");
    }
  }
}

TEST_F(ItemKinds, AGoneItemHasNoXml) {
  for (const TItemKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    SetUp();
    TApplicationMergeConflict& root = Merge();
    TItemConflict& conflict = kind.add(*this, root);
    const TBXMLNodePtr xml = conflict.GetParentXml();
    EXPECT_EQ(xml->FName, "Root");
    // Their node takes the place of edited XML, so the name "thrs" proves that the given content
    // was read and not the XML obtained above.
    conflict.SetParentXml(conflict.ThrsNode);
    EXPECT_EQ(kind.shown(Merged), "thrs");
    kind.drop(Merged);
    // The text speaks of a group for every kind in the table, colours and modules included, so
    // changing it for one kind breaks this loop.
    EXPECT_EQ(ErrorText<lu::exception>([&] { conflict.GetParentXml(); }),
              "Unable to merge group, that group has been deleted.");
    EXPECT_EQ(ErrorText<lu::exception>([&] { conflict.SetParentXml(xml); }),
              "Unable to merge group, that group has been deleted.");
  }
}

TEST_F(ItemKinds, AColorGroupRemovedTakesItsColorsAlong) {
  TColorManager& manager = thrs.ColorManager();
  // RemoveGroup returns the colours that were in the group, and the next call clears the
  // references to them, so their document is saved with neither the group nor dangling uses of its
  // colours.
  const std::vector<TUIDColor*> colors = manager.RemoveGroup(ColorGroupUID);
  manager.RemoveColorReferencesFromApplication(colors, &thrs);
  TApplicationMergeConflict& root = Merge();
  // Their document has no such group, so choosing theirs is a deletion. The merged application
  // still holds the group and its colour at this point.
  AddItem<TColorGroupConflict>(*this, root, "FUID", ColorGroupUID).Resolve(mroTheirs);
  EXPECT_FALSE(Merged.ColorManager().ColorGroups.contains(ColorGroupUID));
  EXPECT_EQ(Merged.ColorManager().FindColor(ColorUID), nullptr);
  // The colour's tree node is checked as well as the colour, since a node left behind would point
  // at nothing.
  EXPECT_EQ(Merged.ColorManager().ColorTree.FindNode(ColorUID), nullptr);
}

TEST_F(ItemKinds, AnAttributeGroupIsReCreatedOnlyUnderItsTablesConflict) {
  TApplicationMergeConflict& root = Merge();
  TableOf(Merged)->RemoveAttributeGroup(AttrGroupUID);
  TItemConflict& conflict = AddItem<TAttributeGroupConflict>(*this, root, "FUID", AttrGroupUID);
  // The conflict's parent is the root here, not a table's conflict, so re-creating fails at the
  // cast and the group stays absent.
  EXPECT_EQ(ErrorText<lu::exception>([&] { conflict.Resolve(mroTheirs); }), "Cast failed");
  EXPECT_EQ(TableOf(Merged)->GetAttributeGroup(AttrGroupUID), nullptr);
}

TEST_F(ItemKinds, AModuleWithATakenUidIsRefusedAndNothingChanges) {
  // Theirs' version of the lost module carries the UID of another module.
  for (TModuleSettings& module : thrs.Modules.Modules)
    if (module.FUID == ModuleUID) module.FUID = OtherModuleUID;
  // Saved after the UID change, so their document has the module under the other UID and Add finds
  // no node for ModuleUID in it.
  TApplicationMergeConflict& root = Merge();
  Merged.Modules.RemoveModule(ModuleUID);
  TItemConflict& conflict = AddItem<TApplicationModuleConflict>(*this, root, "UID", ModuleUID);
  // Set by hand for that reason. The search starts at ModulesInfo, so that it finds a module and
  // not another element with this UID.
  conflict.ThrsNode = FindByUID(ThrsDoc->FindChild("ModulesInfo"), "UID", OtherModuleUID);
  ASSERT_NE(conflict.ThrsNode, nullptr);
  // Counted after the removal, so an equal size afterwards shows that the refused module was not
  // added.
  const size_t before = Merged.Modules.Modules.size();
  EXPECT_THAT(AssertionReport([&] { conflict.Resolve(mroTheirs); }), HasSubstr("Duplicate module uid"));
  EXPECT_EQ(Merged.Modules.Modules.size(), before);
}

TEST_F(ItemConflictKinds, AnActionStepTakesTheChosenVersionInPlace) {
  // Lists the labels in order, so one comparison checks both which version a step has and where it
  // stands. It expects unsupported steps throughout; the reference cast throws for any other type.
  const auto steps = [](TApplication& application) {
    auto* action = dynamic_cast<TTableItemAction*>(application.MultiDataSet().GetAttributeByUIDNoCreate(ActionUID));
    std::vector<std::string> types;
    for (const auto& step : action->ActionSteps())
      types.push_back(dynamic_cast<const TActionStepUnsupportedGUI&>(*step).FOldType);
    return types;
  };
  const auto addStep = [&](TApplicationMergeConflict& root) -> TActionConflict& {
    // The step's conflict hangs under the conflict of the action that holds it, which is how the
    // step finds its action; the case with the root as parent below is refused.
    TAttributeMergeConflict& attribute = AddAttribute(root, ActionUID);
    TActionConflict& step = Add<TActionConflict>(attribute, "UID", StepUID);
    step.ActionID = StepUID;
    return step;
  };
  {
    TApplicationMergeConflict& root = Merge();
    TActionConflict& step = addStep(root);
    step.Resolve(mroTheirs);
    EXPECT_THAT(steps(Merged), ElementsAre("first", "thrs", "last"));
    // A second choice on the same conflict replaces the first one's result, still between "first"
    // and "last", so the position survives repeated resolving.
    step.Resolve(mroBase);
    EXPECT_THAT(steps(Merged), ElementsAre("first", "base", "last"));
    TJSONObject json;
    step.WriteItemJSON(json);
    EXPECT_EQ(json.GetJSON(), "{\"itemid\":\"" + StepUID.ToString() + "\",\"itemtype\":\"overlay\"}");
    EXPECT_EQ(step.GetParentXml()->FName, "Root");
  }
  {
    SetUp();
    // Removed before Merge, so their document lacks the step and choosing theirs means deleting
    // it.
    dynamic_cast<TTableItemAction*>(thrs.MultiDataSet().GetAttributeByUIDNoCreate(ActionUID))
        ->RemoveActionStep(StepUID);
    TApplicationMergeConflict& root = Merge();
    TActionConflict& step = addStep(root);
    step.Resolve(mroTheirs);
    EXPECT_THAT(steps(Merged), ElementsAre("first", "last"));
    EXPECT_EQ(ErrorText<lu::exception>([&] { step.GetParentXml(); }),
              "Unable to merge action, that action has been deleted.");
    // Base brings it back, at the end: the action no longer knows its place.
    step.Resolve(mroBase);
    EXPECT_THAT(steps(Merged), ElementsAre("first", "last", "base"));
  }
  {
    SetUp();
    TApplicationMergeConflict& root = Merge();
    // Hung directly under the root, the step has no attribute's conflict above it, so there is no
    // action to put it in, although the merged application still has that action.
    TActionConflict& step = Add<TActionConflict>(root, "UID", StepUID);
    EXPECT_EQ(ErrorText<lu::exception>([&] { step.Resolve(mroTheirs); }),
              "The attribute for this action is no longer in the application.");
  }
  {
    // Theirs' step does not read: the step was removed before the read, and stays removed; the
    // next try no longer knows its place.
    SetUp();
    TApplicationMergeConflict& root = Merge();
    TActionConflict& step = addStep(root);
    step.ThrsNode = CopyBXMLNode(*step.ThrsNode);
    // A known step type is needed so that the reader gets as far as the invalid UID; an unknown
    // type would be kept as an unsupported step, as the last case shows.
    step.ThrsNode->GetOrAddChild("$type")->SetValue("ActionShowMessage");
    step.ThrsNode->GetOrAddChild("UID")->SetValue("x");
    EXPECT_EQ(ErrorText<lu::exception>([&] { step.Resolve(mroTheirs); }), "Invalid UID.");
    EXPECT_THAT(steps(Merged), ElementsAre("first", "last"));
    step.Resolve(mroBase);
    EXPECT_THAT(steps(Merged), ElementsAre("first", "last", "base"));
  }
  {
    // A type no registry knows is no failure: the step is kept as an unsupported one, in place.
    SetUp();
    TApplicationMergeConflict& root = Merge();
    TActionConflict& step = addStep(root);
    step.ThrsNode = CopyBXMLNode(*step.ThrsNode);
    step.ThrsNode->GetOrAddChild("$type")->SetValue("NoSuchStepType");
    step.Resolve(mroTheirs);
    // The unknown type name becomes the kept step's label, so the choice remains visible and
    // nothing is silently dropped.
    EXPECT_THAT(steps(Merged), ElementsAre("first", "NoSuchStepType", "last"));
  }
}

TEST_F(ItemConflictKinds, ADashboardItemTakesTheChosenVersion) {
  // Gives the item's name or none, so presence and version are checked in one comparison.
  const auto chart = [](TApplication& application) -> std::optional<std::string> {
    const TDashboardItem* item = application.NavInfo().FindDashboardItem(ChartUID);
    return item ? std::optional(item->Name) : std::nullopt;
  };
  // Goes through the item's own dashboard and dereferences the item unchecked, so it must still be
  // present.
  const auto drop = [](TApplication& application) {
    TDashboardItem* item = application.NavInfo().FindDashboardItem(ChartUID);
    item->GetDashboard()->RemoveDashboardItem(ChartUID);
  };
  const auto add = [&](TApplicationMergeConflict& root) -> TDashboardItemConflict& {
    TDashboardItemConflict& conflict = Add<TDashboardItemConflict>(root, "FUID", ChartUID);
    conflict.DashelID = ChartUID;
    // The dashboard is needed when the item has to be re-created, because a lost item can no
    // longer tell where it belonged.
    conflict.DashboardUID = Merged.NavInfo().FDashboards[0]->FUID;
    return conflict;
  };
  {
    TApplicationMergeConflict& root = Merge();
    TDashboardItemConflict& conflict = add(root);
    conflict.Resolve(mroTheirs);
    EXPECT_EQ(chart(Merged), "thrs");
    // The name is read from the merged item as it is now, so after taking theirs it ends with
    // their name.
    EXPECT_THAT(conflict.DisplayName(), testing::EndsWith("/thrs"));
    TJSONObject json;
    conflict.WriteItemJSON(json);
    EXPECT_THAT(json.GetJSON(), HasSubstr("\"itemtype\":\"dashel\""));
    EXPECT_EQ(conflict.GetParentXml()->FName, "Root");
  }
  {
    SetUp();
    TApplicationMergeConflict& root = Merge();
    TDashboardItemConflict& conflict = add(root);
    // Dropped after Merge, so base still has a node from which the item can be built again.
    drop(Merged);
    EXPECT_EQ(ErrorText<lu::exception>([&] { conflict.GetParentXml(); }),
              "Unable to merge dashboard item, that dashboard item has been deleted.");
    conflict.Resolve(mroBase);
    EXPECT_EQ(chart(Merged), "base");
    // Re-creating must restore the item's place in the dashboard's tree as well as the item
    // itself.
    EXPECT_NE(Merged.NavInfo().FDashboards[0]->DashelTree.FindNode(ChartUID), nullptr);
  }
  {
    SetUp();
    drop(thrs);
    TApplicationMergeConflict& root = Merge();
    TDashboardItemConflict& conflict = add(root);
    conflict.Resolve(mroTheirs);
    EXPECT_EQ(chart(Merged), std::nullopt);
    // Points the conflict at a dashboard that does not exist. The item is already gone, so
    // choosing base has to re-create it and finds nowhere to put it.
    conflict.DashboardUID = TUID(0x7A, 99);
    EXPECT_EQ(ErrorText<lu::exception>([&] { conflict.Resolve(mroBase); }),
              "The dashboard for this dashboard item is no longer in the application.");
  }
}

// An item read back from its XML leaves every view of its dashboard reading the merged application,
// whatever the views held before.
TEST_F(ItemConflictKinds, ADashboardItemReadBackPointsItsDashboardsViewsAtTheMergedApplication) {
  TApplicationMergeConflict& root = Merge();
  TDashboardItemConflict& conflict = Add<TDashboardItemConflict>(root, "FUID", ChartUID);
  conflict.DashelID = ChartUID;
  TDashboard& dashboard = *Merged.NavInfo().FindDashboardItem(ChartUID)->GetDashboard();
  const std::vector<TView*> views = dashboard.GetViewItems();
  // Without any view the loops below would pass while checking nothing.
  ASSERT_FALSE(views.empty());
  // Takes the model away from every view, so a correct model afterwards must have been set by the
  // read and cannot be left over.
  for (TView* view : views) view->SetModel(nullptr, nullptr, nullptr, nullptr);
  conflict.SetParentXml(conflict.GetParentXml());
  // Asks for the views again, as reading the item back can replace its view and make the earlier
  // pointers invalid.
  for (TView* view : dashboard.GetViewItems()) EXPECT_EQ(ModelRolesOf(view), TModelRoles(Merged));
}

TEST_F(ItemConflictKinds, ADashboardItemIsNamedByItsPlaceInTheNavigationAndItsID) {
  TApplicationMergeConflict& root = Merge();
  TDashboardItemConflict& conflict = Add<TDashboardItemConflict>(root, "FUID", ChartUID);
  conflict.DashelID = ChartUID;
  conflict.FMessage = "stored";
  TNavInfo& navigation = Merged.NavInfo();
  TDashboard& dashboard = *navigation.FindDashboardItem(ChartUID)->GetDashboard();
  // Climbs from the dashboard to its tab and then to the menu. FindNode searches by the item's UID
  // while Find takes a node id, which is what Parent.UID holds, so the two are not
  // interchangeable.
  const TSmallGroupedListItem* tab = navigation.FTree.Find(navigation.FTree.FindNode(dashboard.FUID)->Parent.UID);
  const TSmallGroupedListItem* menu = navigation.FTree.Find(tab->Parent.UID);
  navigation.FGroups.Find(menu->Item.UID)->Name = "Reports";
  navigation.FGroups.Find(tab->Item.UID)->Name = "Sales";
  // A name that must not appear in the path, as the tab's name stands in for this lone dashboard.
  dashboard.DisplayName = "Sales board";
  // The only dashboard of its tab is named by the tab; a tab named as its menu is named once.
  EXPECT_EQ(conflict.DisplayName(), "Reports/Sales/mine");
  // The item's ID is added in brackets when it has one; the check before this one shows that an
  // empty ID leaves no brackets.
  navigation.FindDashboardItem(ChartUID)->ID = "c1";
  EXPECT_EQ(conflict.DisplayName(), "Reports/Sales/mine (c1)");
  // Menu and tab now share a name, so the path shortens from "Reports/Sales/mine (c1)" to
  // "Sales/mine (c1)".
  navigation.FGroups.Find(menu->Item.UID)->Name = "Sales";
  EXPECT_EQ(conflict.DisplayName(), "Sales/mine (c1)");
  dashboard.RemoveDashboardItem(ChartUID);
  // Gone from the merged application, the item is named as the base version has it.
  EXPECT_THAT(conflict.DisplayName(), testing::EndsWith("/base"));
}

// A step's merge needs the step on both sides; the report names that condition.
TEST_F(ItemConflictKinds, AStepMergeWithoutBothSidesIsReportedAsSuch) {
  TActionConflict conflict;
  Nodes nodes;
  // Empty pointers stand for a step missing on both sides. The report has to quote the condition
  // itself, so rewording the condition in the code changes the expected text.
  EXPECT_THAT(AssertionReport([&] { conflict.doRecursiveMerge_impl(nodes, mrSucces, Pointers<TActionStep>{}); }),
              HasSubstr("ptrs.Mine && ptrs.Thrs"));
}

// Names the merged application holds are translated into its language; the base version has none, so
// an item only base holds keeps its stored names.
TEST_F(ItemConflictKinds, ADashboardItemIsNamedInTheMergedApplicationsLanguage) {
  // Marks each text it is given, so a name that went through translation can be told from one
  // taken as stored.
  class TTaggingTranslator : public TTranslator {
   public:
    std::string Language() const override { return "nl"; }
    std::string Translate(const std::string& key, const TTranslationVariables&) override { return "nl:" + key; }
  };
  // Both the factory and the language are set before Merge, which loads the merged application and
  // gives it its language.
  Designer->SetTranslatorFactory(
      [](const std::string&, const std::string&) { return std::make_unique<TTaggingTranslator>(); });
  Language = "nl";
  TApplicationMergeConflict& root = Merge();
  TDashboardItemConflict& conflict = Add<TDashboardItemConflict>(root, "FUID", ChartUID);
  conflict.DashelID = ChartUID;
  EXPECT_THAT(conflict.DisplayName(), testing::EndsWith("/nl:mine"));
  // Leaves base as the one place where the item can still be found, so its name now has to come
  // from there.
  Merged.NavInfo().FindDashboardItem(ChartUID)->GetDashboard()->RemoveDashboardItem(ChartUID);
  const std::string fromBase = conflict.DisplayName();
  EXPECT_THAT(fromBase, testing::EndsWith("/base"));
  // Checks the entire path and not just the last part, since a translated menu or tab name in
  // front would also carry the mark.
  EXPECT_THAT(fromBase, testing::Not(HasSubstr("nl:")));
}

// A dashboard that neither the merged application nor base holds is named by the base version's navigation,
// which gives "Unknown UID", never by the conflict's own text.
TEST_F(ItemConflictKinds, AWholeDashboardInNeitherApplicationIsNamedByTheBaseNavigation) {
  TApplicationMergeConflict& root = Merge();
  // Added by hand and not through Add, because this conflict needs just a dashboard UID and no
  // version nodes.
  auto owned = std::make_unique<TWholeDashboardMergeConflict>(&root);
  TWholeDashboardMergeConflict& conflict = *owned;
  root.AddChildConflict(std::move(owned));
  // Set so that a fallback to the conflict's own message would be noticed; other kinds do use that
  // message once their item is gone.
  conflict.FMessage = "stored";
  conflict.DashboardUID = TUID(0x7A, 99);
  EXPECT_EQ(conflict.DisplayName(), "Unknown UID");
}

}  // namespace
}  // namespace DudizezAzevoz
