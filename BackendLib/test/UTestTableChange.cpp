// The change that puts a "where true" join between a table and its uses: the table's UID names the
// join afterwards and everything that used the table keeps working through it; attributes move to
// the join or stay in the new base, with their UIDs and availabilities; the reverse change gives the
// application back but for the UIDs of tree nodes.
#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "application/requests/UTableTreeJson.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "merge/UMergeConflict.h"
#include "model/UDisplaySettings.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "views/UView.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTableChange {

// Builds small applications around one table, inserts a join between that table and its uses, and
// checks what the join and the new base hold afterwards. The cases start with NewBaseTable, fill
// FTable and hand it to ChangeTable, which adds a dependent join and then runs the insertion. UIDs
// carry identity across the change, because the table's UID belongs to the join afterwards while
// FTable moves on to the new base. When attributes are to move, the insertion is first tried
// together with its reverse inside an undo block.
constexpr std::array kAvailabilities{aaHidden, aaPrivate, aaPublic};

struct MyTester : TTester {
  // The table under test; after every change the new base that holds the data.
  TTable* FTable = nullptr;

  TTable* TableByUID(const TUID& uid) { return FApplication->MultiDataSet().Tables.FindChecked(uid); }

  void NewBaseTable() {
    NewApplication();
    FTable = CreateEditTable("T1", {});
  }

  // The single value "1" is what the later value checks expect, also through lookups and
  // expressions that lead to A.
  TTableItem* AddA() { return AddDataAttribute(FTable, "A", {"1"}, adtInteger); }

  static TRequestParameters ItemParameters(const TTable& table) { return {{"item", table.InfoJson().GetJSON()}}; }

  // Runs the request and then finds its result by UID: the old UID must now resolve to a join, and
  // the last entry of that join's lookup names the new base. FTable is set to this base, so a
  // caller that reads FTable after the change sees the base and not the join.
  TTableJoin* RunInsertTableBetween(TTable* table, bool keep) {
    const TUID uid = table->UID();
    // The flag travels as text: "1" leaves the attributes in the new base, "0" moves them to the
    // join.
    const std::string keepText(1, keep ? '1' : '0');
    TRequestParameters params = ItemParameters(*table);
    params.emplace("KeepAttributes", keepText);
    TRequestUpdateSet updates;
    FApplication->MultiDataSet().InsertTableBetween(params, updates);
    auto* join = lu::assert_cast<TTableJoin>(TableByUID(uid));
    const TTableLookupInfo& lookup = join->Lookup();
    TTable* base = TableByUID(lookup.Entry(lookup.size() - 1).TableName.UID);
    Check(base != nullptr && base != join);
    FTable = base;
    return join;
  }

  // Expects the join that RunInsertTableBetween returned, not the base beneath it.
  void RunCollapseWhereTrue(TTable* table) {
    TRequestUpdateSet updates;
    FApplication->MultiDataSet().CollapseWhereTrue(ItemParameters(*table), updates);
  }

  // Moving attributes is the case that is checked for being reversible: insert, collapse, and
  // compare with a clone taken beforehand. After that, or straight away when attributes are kept,
  // the insertion that the caller wants is done and its join returned.
  TTableJoin* InsertWithCollapseCheck(TTable* table, bool keep) {
    const TUID uid = table->UID();
    if (!keep) {
      UndoBlock undo(FApplication);
      const std::unique_ptr<TApplication> clone = FApplication->Clone();
      RunCollapseWhereTrue(RunInsertTableBetween(TableByUID(uid), false));
      FApplication->MultiDataSet().TableTreeJson(true);
      const std::unique_ptr<TApplicationMergeConflict> differences = DiffApplications(*clone, *FApplication, cpDiff);
      std::vector<TMergeConflict*> leaves;
      // The differences form a tree, so they are flattened first and each one is judged by its
      // type. No differences at all passes too.
      for (const auto& child : differences->ChildConflicts) child->CollectConflicts(leaves);
      for (TMergeConflict* leaf : leaves)
        Check(dynamic_cast<TNodeTreeDifference*>(leaf) != nullptr, "Only tree nodes uid has changed");
    }
    // Looked up again by UID, since the table pointer passed in need not survive the changes made
    // in the block above.
    return RunInsertTableBetween(TableByUID(uid), keep);
  }

  // Items that are not saved in the application are left out, so temporary ones that come or go
  // during the change cannot make the sets before and after differ.
  std::set<TUID> SavedAttributeUIDs(const TUID& table) {
    std::set<TUID> uids;
    for (TTableItem* item : TableByUID(table)->GetAttributes())
      if (item->SaveInApplication()) uids.insert(item->UID());
    return uids;
  }

  // Surrounds the table with an unrelated table and a join that uses it, then inserts the new
  // join. Both neighbours must still be found by their UIDs, and the dependent join must keep
  // exactly the same saved attributes.
  TTableJoin* ChangeTable(TTable* table, bool keep) {
    const TUID uid = table->UID();
    const TUID otherBase = CreateEditTable("OtherBase", {})->UID();
    const TUID extraJoin = CreateJoinTable("ExtraJoinOnOriginal")->UID();
    // For the table T1 this gives "T1 where true", so the extra join depends on the table under
    // test by the time of the insertion.
    std::string expression = TableByUID(uid)->Name();
    expression.append(" where true");
    EditJoin(TableByUID(extraJoin)->Name(), expression);
    // Taken once the join expression is in place, because that is the state the insertion has to
    // preserve.
    const std::set<TUID> before = SavedAttributeUIDs(extraJoin);
    TTableJoin* join = InsertWithCollapseCheck(TableByUID(uid), keep);
    CheckNotNull(TableByUID(otherBase), "unexpected nullptr");
    CheckNotNull(TableByUID(extraJoin), "unexpected nullptr");
    Check(SavedAttributeUIDs(extraJoin) == before);
    FApplication->MultiDataSet().TableTreeJson(true);
    return join;
  }

  // The attribute of that UID when the join holds it.
  TTableItem* JoinAttribute(const TTableJoin* join, const TUID& uid) {
    // Null covers two cases: no attribute has this UID, or it has one on another table, such as
    // the new base. The cases that keep attributes rely on the second.
    TTableItem* item = FApplication->MultiDataSet().GetAttributeByUID(uid);
    return item != nullptr && item->Table() == join ? item : nullptr;
  }

  void TestChangeTable() {
    StartTest("Test Change Table");
    StartSubTest("Add join where true between table and its uses.");
    for (const bool keep : {true, false}) {
      NewBaseTable();
      const TUID a = AddA()->UID();
      TTableJoin* join = ChangeTable(FTable, keep);
      // This holds for both values of keep: even when the data attribute stays in the base, it is
      // the join's attribute that answers to A's old UID.
      CheckNotNull(JoinAttribute(join, a), "unexpected nullptr");
    }

    StartSubTest("Check if sort expression in attribute still works.");
    for (const bool keep : {true, false}) {
      NewBaseTable();
      AddA();
      TTableItem* b = AddDataAttribute(FTable, "B", {"1"}, adtInteger);
      TDisplaySettings settings = b->DisplaySettings();
      settings.UseCustomSort = true;
      // B sorts by A, so the expression has to go on finding A after the insertion, whichever
      // table A ends up in.
      settings.SortExpressionValue.Text() = ToInternal(nullptr, "any(records.A)", {b->Table()});
      b->SetDisplaySettings(settings);
      ChangeTable(FTable, keep);
      CheckApplicationIssues();
    }

    StartSubTest("Check if lookup attribute in other table still works.");
    for (const bool keep : {true, false}) {
      NewBaseTable();
      AddA();
      TTable* lookupBase = CreateEditTable("LookupBase", {});
      TTableItem* lookup = AddLookupAttribute(lookupBase, FTable, "L1", "any(records).A");
      // Checked before the change as well, so that a failure afterwards points to the insertion
      // and not to the setup.
      CheckAttributeValues(lookup, {"1"});
      const TUID uid = lookup->UID();
      ChangeTable(FTable, keep);
      CheckAttributeValues(FApplication->MultiDataSet().GetAttributeByUID(uid), {"1"});
    }
  }

  // A view on the table that sizes its tiles by the attribute.
  void ViewSizedBy(const TUID& attribute) {
    TView* view = CreateDashboardWithView(FApplication, "", "", FTable->UID()).second;
    view->Settings.UserSizeAttribute.UID = attribute;
    // With the name cleared, only the UID is left to tell which attribute is meant.
    view->Settings.UserSizeAttribute.Name.clear();
  }

  // These cases pass false for keep, so the attributes go to the join under their old UIDs and
  // with their old availability, hidden and private ones included.
  void MoveAttributes() {
    StartTest("Test Change Table, move attribute to new table");
    StartSubTest("Check if visibility persists.");
    for (const AttributeAvailability v : kAvailabilities) {
      NewBaseTable();
      AddA()->SetAvailability(v);
      const TUID a = FTable->AttributeAt(0)->UID();
      TTableJoin* join = ChangeTable(FTable, false);
      // The cast is part of the check: a moved data attribute appears on the join as a join item,
      // whereas a moved expression, further down, is still an expression attribute.
      Check(lu::assert_cast<TTableItemJoin>(JoinAttribute(join, a))->Availability() == v);
    }

    StartSubTest("Private visibility, used outside the table.");
    {
      NewBaseTable();
      TTableItem* attribute = AddA();
      attribute->SetAvailability(aaPrivate);
      const TUID a = attribute->UID();
      ViewSizedBy(a);
      TTableJoin* join = ChangeTable(FTable, false);
      Check(lu::assert_cast<TTableItemJoin>(JoinAttribute(join, a))->Availability() == aaPrivate);
      const TView* view = FApplication->NavInfo().FDashboards.front()->GetViewItems().front();
      Check(view->Settings.UserSizeAttribute.UID == a);
      // The view was created with the UID of the original table. That UID now names the join, so
      // the view reads from the join without having been edited.
      Check(view->Settings.TableName.UID == join->UID());
    }

    StartSubTest("Check if visibility persists for expression attributes.");
    for (const AttributeAvailability v : kAvailabilities) {
      NewBaseTable();
      AddA();
      AddExpressionAttribute(FTable, "E", "A")->SetAvailability(v);
      const TUID e = FTable->GetAttributes().back()->UID();
      TTableJoin* join = ChangeTable(FTable, false);
      TAttributeExpression* moved = lu::assert_cast<TAttributeExpression>(JoinAttribute(join, e));
      CheckAttributeValues(moved, {"1"});
      Check(moved->Availability() == v);
    }

    StartSubTest("Check if user attributes propagate.");
    {
      NewBaseTable();
      const TUID a = AddA()->UID();
      FTable->FViewerAttributesList.emplace_back(a, "");
      TTableJoin* join = ChangeTable(FTable, false);
      // FTable is already the new base here, so the two checks together show that the entry went
      // over to the join and was not duplicated.
      Check(join->FViewerAttributesList.size() == 1 && join->FViewerAttributesList.front().first == a);
      Check(FTable->FViewerAttributesList.empty());
    }
  }

  // These cases pass true for keep. The join then offers only public attributes; hidden and
  // private ones are not found on it, and a private one that is used elsewhere stops the
  // insertion.
  void KeepAttributes() {
    StartTest("Test Change Table, do not move attribute to new table");
    StartSubTest("Hidden visibility");
    {
      NewBaseTable();
      AddA()->SetAvailability(aaHidden);
      const TUID a = FTable->GetAttributes().back()->UID();
      TTableJoin* join = ChangeTable(FTable, true);
      Check(JoinAttribute(join, a) == nullptr);
    }

    StartSubTest("Private visibility, not used outside the table.");
    {
      NewBaseTable();
      TTableItem* attribute = AddA();
      attribute->SetAvailability(aaPrivate);
      const TUID a = attribute->UID();
      TTableJoin* join = ChangeTable(FTable, true);
      Check(JoinAttribute(join, a) == nullptr);
    }

    StartSubTest("Private visibility, used outside the table.");
    {
      NewBaseTable();
      TTableItem* attribute = AddA();
      attribute->SetAvailability(aaPrivate);
      ViewSizedBy(attribute->UID());
      // The view needs A from outside the table, but A is private and would stay behind in the
      // base where the view could no longer reach it, so the request has to be refused with this
      // message.
      ExpectFailure("Private attribute 'A' cannot be added to the join table", [this] { ChangeTable(FTable, true); });
    }

    StartSubTest("Check if visibility persists for expression attributes.");
    for (const AttributeAvailability v : kAvailabilities) {
      NewBaseTable();
      AddA();
      AddExpressionAttribute(FTable, "E", "A")->SetAvailability(v);
      const TUID e = FTable->GetAttributes().back()->UID();
      TTableJoin* join = ChangeTable(FTable, true);
      if (v == aaPublic) {
        // E is a join item here, not an expression: the expression stays in the base and the join
        // passes its value on, which is still A's "1".
        TTableItemJoin* shown = lu::assert_cast<TTableItemJoin>(JoinAttribute(join, e));
        CheckAttributeValues(shown, {"1"});
        Check(shown->Availability() == aaPublic);
      } else {
        Check(JoinAttribute(join, e) == nullptr, "Join attribute should not exist");
      }
    }

    StartSubTest("Check if user attributes stay.");
    {
      NewBaseTable();
      const TUID a = AddA()->UID();
      FTable->FViewerAttributesList.emplace_back(a, "");
      TTableJoin* join = ChangeTable(FTable, true);
      Check(FTable->FViewerAttributesList.size() == 1);
      // The join offers the base's user attribute as its own join attribute, which kept A's UID.
      const auto usable = join->ViewerAttributeMap(0);
      Check(usable.size() == 1 && usable.begin()->second.second->UID() == a);
    }
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestChangeTable();
    tester.MoveAttributes();
    tester.KeepAttributes();
  });
}

}  // namespace DudizezAzevoz::UTestTableChange
