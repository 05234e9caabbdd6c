// Merges of the kind of an item of T1: a deleted attribute re-created on both sides as the same or as
// different kinds, kind changes on both sides, and, for every attribute and control kind of the type
// registry, a kind change against a rename and the same kind change on both sides.
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMap.h"
#include "controls/UFilterComboBox.h"
#include "merge/UMergeConflict.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemSwitch.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeAttributeTypes {

void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;
using TEntry = TTableItem::TTypeList::Entry;

// The registry's entries whose names begin with the prefix, less the excluded ones, in registry order;
// a kind registered later joins its family by itself.
std::vector<const TEntry*> Family(const std::string& prefix, const TNames& excluded) {
  std::vector<const TEntry*> entries;
  for (const TEntry& entry : TTableItem::TypeList().List) {
    if (!entry.name.starts_with(prefix)) continue;
    if (std::find(excluded.begin(), excluded.end(), entry.name) != excluded.end()) continue;
    entries.push_back(&entry);
  }
  return entries;
}

class MyTester : public MergeTester {
 public:
  template <class T>
  void CheckKind(TApplication* application, const std::string& name) {
    CheckNotNull(dynamic_cast<T*>(FindAttr(application, name)), "unexpected nullptr");
  }

  void CheckKind(const TEntry& entry, TApplication* application, const std::string& name) {
    Check(entry.type_test(FindAttr(application, name)));
  }

  // The conversion loads the item as a client's edit does, which initializes it; an item of these kinds
  // cannot compute over "A1" and logs its fatal error. Kept: a failing item logs its fatal error, as
  // every item does, and the runner fails a case on any logged error.
  void ChangeType(TApplication* application, const std::string& name, const std::string& typeName) {
    static const std::map<std::string, std::string> fatalErrors = {
        {"AttributeAggregate", ": Table not found."},
        {"AttributeAttr", "'Attribute not found: A1'"},
        {"AttributeDateBin", ": Input attribute for attribute bin is not optional."},
        {"AttributeGhost", ": Uses ghost: T1.A1."},
        {"AttributeOverallGraphData",
         ": Missing mandatory attribute 'Case ID' for computing overall graph constraints."},
    };
    RunWithApplication(application, [&](TApplication* app) {
      const auto change = [&] { ChangeAttributeType(app, FindTable(app, "T1"), FindAttr(app, name), typeName); };
      if (const auto error = fatalErrors.find(typeName); error != fatalErrors.end()) {
        ExpectLogMessage("Error: T1.A1", error->second, change);
      } else {
        change();
      }
    });
  }

  void Start(const std::string& name) {
    StartSubTest(name);
    SetupBaseMineTheirs({"A1"}, {"D1"});
  }

  // Sub-tests 1 to 3: base gets an attribute N that reads A1, then loses A1, which N's reference
  // keeps as a ghost; mine and theirs create a new "A1" of their kind next to it.
  void RecreateDeleted(const std::string& dependent, const std::string& mineKind, const std::string& thrsKind) {
    RunWithApplication(PBase.get(), [&](TApplication* app) {
      NewExpressionAttribute(app, "T1:A1", "A1", dependent, aaPrivate);
      DeleteAttribute(app, "T1:A1");
    });
    CopyBaseToMineTheirs();
    const auto create = [this](TApplication* application, const std::string& kind) {
      RunWithApplication(application,
                         [&](TApplication* app) { NewAttribute(app, FindAttr(app, "T1:A1"), "A1", kind); });
    };
    create(PMine.get(), mineKind);
    if (thrsKind != "map") return create(PThrs.get(), thrsKind);
    // The map proposed on the ghost reads the ghost's values; taking the ghost's place, it reads itself.
    // Kept: a failing item logs its fatal error, as every item does, and the runner fails a case on any
    // logged error.
    ExpectLogMessage("Error: T1.A1(", ": Circular reference.", [&] {
      ExpectLogMessage("Error: T1.A1(", ": Uses ghost: T1.A1.", [&] { create(PThrs.get(), thrsKind); });
    });
  }

  void TestRecreated() {
    const std::type_index typesConflict = typeid(TModifyModifyTypesConflict);

    Start("Same attribute types");
    RecreateDeleted("A2", "expression", "expression");
    LookupItems();
    CheckAttributeList(T1.Base, {"A1", "A2"});
    CheckAttributeList(T1.Mine, {"A1", "A2"});
    CheckAttributeList(T1.Thrs, {"A1", "A2"});
    CheckGhost(PBase.get(), "T1:A1");
    CheckKind<TAttributeExpression>(PMine.get(), "T1:A1");
    CheckKind<TAttributeExpression>(PThrs.get(), "T1:A1");
    Merge();
    CheckAttributeList(T1.Merged, {"A1", "A2"});
    CheckKind<TAttributeExpression>(PMerged.get(), "T1:A1");
    CheckConflicts(PMerged.get(), {});

    Start("Conflicting attribute types");
    RecreateDeleted("A2", "expression", "map");
    LookupItems();
    CheckAttributeList(T1.Base, {"A1", "A2"});
    CheckAttributeList(T1.Mine, {"A1", "A2"});
    CheckAttributeList(T1.Thrs, {"A1", "A2"});
    CheckGhost(PBase.get(), "T1:A1");
    CheckKind<TAttributeExpression>(PMine.get(), "T1:A1");
    CheckKind<TAttributeMap>(PThrs.get(), "T1:A1");
    Merge();
    CheckAttributeList(T1.Merged, {"A1", "A2"});
    CheckKind<TAttributeExpression>(PMerged.get(), "T1:A1");
    CheckConflicts(PMerged.get(), {typesConflict});
    CheckResolveAll(0, [this] { CheckKind<TAttributeExpression>(PMerged.get(), "T1:A1"); });
    CheckResolveAll(1, [this] { CheckKind<TAttributeMap>(PMerged.get(), "T1:A1"); });

    Start("Conflicting attribute types and name change");
    RecreateDeleted("A3", "expression", "map");
    RenameAttribute(FindAttr(PThrs.get(), "T1:A1"), "A2");
    LookupItems();
    CheckAttributeList(T1.Base, {"A1", "A3"});
    CheckAttributeList(T1.Mine, {"A1", "A3"});
    CheckAttributeList(T1.Thrs, {"A2", "A3"});
    CheckGhost(PBase.get(), "T1:A1");
    CheckKind<TAttributeExpression>(PMine.get(), "T1:A1");
    CheckKind<TAttributeMap>(PThrs.get(), "T1:A2");
    Merge();
    CheckAttributeList(T1.Merged, {"A1", "A3"});
    CheckKind<TAttributeExpression>(PMerged.get(), "T1:A1");
    CheckConflicts(PMerged.get(), {typesConflict});
    CheckResolveAll(0, [this] {
      CheckAttributeList(T1.Merged, {"A1", "A3"});
      CheckKind<TAttributeExpression>(PMerged.get(), "T1:A1");
    });
    CheckResolveAll(1, [this] {
      CheckAttributeList(T1.Merged, {"A2", "A3"});
      CheckKind<TAttributeMap>(PMerged.get(), "T1:A2");
    });
  }

  void TestChanged() {
    Start("Non-conflicting change of attribute type from expression to tree");
    ChangeType(PMine.get(), "T1:A1", "AttributeAttr");
    ChangeType(PThrs.get(), "T1:A1", "AttributeAttr");
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckKind<TAttributeExpression>(PBase.get(), "T1:A1");
    CheckKind<TTableItemSwitch>(PMine.get(), "T1:A1");
    CheckKind<TTableItemSwitch>(PThrs.get(), "T1:A1");
    CheckKind<TTableItemSwitch>(PMerged.get(), "T1:A1");

    Start("Conflicting change of attribute type from expression to tree / attr");
    ChangeType(PMine.get(), "T1:A1", "AttributeTree");
    ChangeType(PThrs.get(), "T1:A1", "AttributeAttr");
    Merge();
    CheckConflicts(PMerged.get(), {typeid(TModifyModifyTypesConflict)});
    CheckKind<TAttributeExpression>(PBase.get(), "T1:A1");
    CheckKind<TAttributeAggregate>(PMine.get(), "T1:A1");
    CheckKind<TTableItemSwitch>(PThrs.get(), "T1:A1");
    CheckResolveAll(0, [this] { CheckKind<TAttributeAggregate>(PMerged.get(), "T1:A1"); });
    CheckResolveAll(1, [this] { CheckKind<TTableItemSwitch>(PMerged.get(), "T1:A1"); });
  }

  // Mine turns the item into the entry's kind, theirs renames it: one conflict, mine's kind and name
  // until it is resolved, base's kind with theirs' name when resolved as theirs.
  void KindAgainstRename(const TEntry& entry, const std::function<void()>& baseEdit, const std::string& name,
                         const std::string& renamed, const std::vector<std::string>& others,
                         const std::function<void(TApplication*, const std::string&)>& checkBaseKind) {
    Start("Conflicting attribute types (AttributeExpression " + entry.name + ") and name change");
    RunWithApplication(PBase.get(), [&](TApplication*) { baseEdit(); });
    CopyBaseToMineTheirs();
    ChangeType(PMine.get(), "T1:" + name, entry.name);
    RenameAttribute(FindAttr(PThrs.get(), "T1:" + name), renamed);
    LookupItems();
    TNames original = {name};
    TNames withNewName = {renamed};
    original.insert(original.end(), others.begin(), others.end());
    withNewName.insert(withNewName.end(), others.begin(), others.end());
    CheckAttributeList(T1.Base, original);
    CheckAttributeList(T1.Mine, original);
    CheckAttributeList(T1.Thrs, withNewName);
    CheckKind(entry, PMine.get(), "T1:" + name);
    checkBaseKind(PThrs.get(), "T1:" + renamed);
    Merge();
    CheckAttributeList(T1.Merged, original);
    CheckKind(entry, PMerged.get(), "T1:" + name);
    CheckConflicts(PMerged.get(), {typeid(TModifyModifyTypesConflict)});
    CheckResolveAll(0, [&] {
      CheckAttributeList(T1.Merged, original);
      CheckKind(entry, PMerged.get(), "T1:" + name);
    });
    CheckResolveAll(1, [&] {
      CheckAttributeList(T1.Merged, withNewName);
      checkBaseKind(PMerged.get(), "T1:" + renamed);
    });
  }

  // Both sides give "A1" the entry's kind, from base's expression or from base's same kind.
  void SameKindInBoth(const TEntry& entry, bool baseHasKind) {
    Start(baseHasKind ? "Non-conflicting merge of attribute type (" + entry.name + ")"
                      : "Non-conflicting merge of attribute type (" + entry.name +
                            "), type is changes in both Mine and Theirs");
    if (baseHasKind) ChangeType(PBase.get(), "T1:A1", entry.name);
    CopyBaseToMineTheirs();
    ChangeType(PMine.get(), "T1:A1", entry.name);
    ChangeType(PThrs.get(), "T1:A1", entry.name);
    LookupItems();
    CheckAttributeList(T1.Base, {"A1"});
    CheckAttributeList(T1.Mine, {"A1"});
    CheckAttributeList(T1.Thrs, {"A1"});
    CheckKind(entry, PMine.get(), "T1:A1");
    CheckKind(entry, PThrs.get(), "T1:A1");
    Merge();
    CheckKind(entry, PMerged.get(), "T1:A1");
    CheckConflicts(PMerged.get(), {});
  }

  void TestMergeAttributeTypes() {
    NewApplication(nullptr);
    StartTest("Merges of attributes types.");
    BaseVariant = ttT1;
    TestRecreated();
    TestChanged();

    const auto checkExpression = [this](TApplication* application, const std::string& name) {
      CheckKind<TAttributeExpression>(application, name);
    };
    for (const TEntry* entry :
         Family("Attribute", {"AttributeExpression", "AttributeJoin", "AttributeMerge", "AttributeMappingAttribute"}))
      KindAgainstRename(
          *entry, [this] { NewExpressionAttribute(FApplication, "T1:A1", "A1", "DepA1", aaPrivate); }, "A1", "A2",
          {"DepA1"}, checkExpression);

    const auto checkComboBox = [this](TApplication* application, const std::string& name) {
      CheckKind<TFilterComboBox>(application, name);
    };
    for (const TEntry* entry : Family("LU", {"LUComboBox", "LUProcessFilter", "LURadioButton"}))
      KindAgainstRename(
          *entry, [this] { ChangeType(FApplication, "T1:A1", "LUComboBox"); }, "FilterA1", "FilterA2", {},
          checkComboBox);

    for (const TEntry* entry : Family("Attribute", {"AttributeExpression", "AttributeTree", "AttributeAggregate",
                                                    "AttributeJoin", "AttributeMerge", "AttributeMappingAttribute"})) {
      SameKindInBoth(*entry, true);
      SameKindInBoth(*entry, false);
    }
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeAttributeTypes});
}

}  // namespace DudizezAzevoz::UTestMergeAttributeTypes
