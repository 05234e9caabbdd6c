// Persistent tables driven by the row steps of item actions: which rows each step touches on every
// scope, global tables, steps run at a node of a rendered view (plain references read the node's
// scope, persistentrow the row tested), what each user and organisation sees after the application
// is opened again, values that need escaping, and the designer's edit request.
#include "StringConvert.h"
#include "UAssert.h"
#include "UStreams.h"
#include "actions/UActionStepData.h"
#include "actions/UActionStepExpression.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UTablePersistent.h"
#include "database/USQLiteDatabase.h"
#include "lu/assert_not_null.h"
#include "rendering/URenderView.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "ukiv/UKivTokensText.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestPersistent {

void RunTests(TTestRunner& runner);

namespace {

const std::string PersistentTableName = "PUser";
// The cases whose outcome must not depend on the scope run once for each of these.
const TPersistentTableScope AllScopes[] = {ptsUser, ptsSession, ptsOrganization, ptsServer};

// The fixture for all cases. FTable, FA and FB point into the current application and go stale
// when it is replaced or read again; the two UIDs outlive that and are what ReopenAs uses to find
// the attributes again.
class MyTester : public TTesterDatabase {
 public:
  TTablePersistent* FTable = nullptr;
  TTableItem* FA = nullptr;
  TTableItem* FB = nullptr;
  TUID FAUID;
  TUID FBUID;

  // The flag is set before the table is taken down and initialised again, so that Initialize runs
  // with it in place. The scope is assigned after that.
  TTablePersistent* NewPersistentTable(TPersistentTableScope scope, bool mayBeGlobal) {
    TTablePersistent* table = CreatePersistentTable(PersistentTableName);
    table->FMayBeGlobal = mayBeGlobal;
    table->DeInitialize(doAttributes, "test");
    table->Initialize();
    table->FTableScope = scope;
    return table;
  }

  // Starts a case from a new application and new test databases, so no rows carry over from the
  // case or scope before it. Pointers kept from an earlier application must not be used after this
  // call.
  void ResetWithPersistentTable(TPersistentTableScope scope, bool mayBeGlobal) {
    NewApplication();
    CreateTestDatabases();
    FTable = NewPersistentTable(scope, mayBeGlobal);
    FA = AddDatasourceAttribute(FTable, "A", adtInteger);
    FB = AddDatasourceAttribute(FTable, "B", adtString);
    FAUID = FA->UID();
    FBUID = FB->UID();
  }

  // Adds a calculated attribute that gives each row its index. The values follow the current rows
  // and aren't stored with them: when row 0 of two is deleted, the row that had 1 shows 0 from
  // then on.
  TTableItem* AddRowIdAttribute(TTable* table) {
    auto item = std::make_unique<TAttributeAggregate>(table);
    item->SetUID(TUID::CreateUnique());
    item->SetName("recordidattr");
    item->SetDisplayName(item->Name());
    item->SetTreeExpression("nodeindex", 1);
    return table->AddAttributeWithNode(std::move(item), true, true, TUID::TreeRootId(), 0);
  }

  // Runs the step in a new action of the table, at node nodeIndex of the level (no node without one).
  void ExecuteActionStep(TTable* table, lu::owning_ptr<TActionStep> step,
                         const std::function<void(TActionStep&)>& configure, TTreeLevel* level = nullptr,
                         int32_t nodeIndex = -1) {
    // Each step gets an action of its own, so a selection made by one step and used by the next
    // must live outside the action. The step is configured before the move, after which the action
    // owns it.
    TTableItemAction* action = CreateAction(table, "actn2");
    configure(*step);
    action->AddActionStep(std::move(step), -1);
    TActionExecutionContext context;
    // A step that fails is reported here and the case stops with its message: without a callback the
    // action drops a failed step, and the refusals of a global table that the rows expect would never
    // reach ExpectFailure.
    context.IssueCallback = [](const TApplicationIssue& issue) { throw lu::exception(issue.Message); };
    // Without a view the level stays null and the index -1, so the step runs at no node. A caller
    // that passes a level must keep its rendered view alive until this returns.
    TActionAndScope scope{action};
    scope.Level = level;
    scope.NodeIndex = nodeIndex;
    action->Execute(scope, context);
  }

  // Step must derive from TActionStepAttributeExpression, since the cast below isn't checked at
  // run time. An empty expression leaves the step's own expression untouched, which is how the add
  // and delete steps run.
  template <class Step>
  void RunTableStep(TTable* table, const std::string& expression = "") {
    ExecuteActionStep(table, std::make_unique<Step>(), [&](TActionStep& step) {
      auto& typed = static_cast<TActionStepAttributeExpression&>(step);
      typed.SetReference(asrTable, table->UID());
      if (!expression.empty()) typed.SetExpressionText(0, expression);
    });
  }

  void AddRow(TTable* table) { RunTableStep<TActionStepDBAddTableRow>(table); }
  void DeleteRows(TTable* table) { RunTableStep<TActionStepDBDeleteTableRows>(table); }

  static std::string Reference(TTableItem* attribute) { return AttributeReferenceText(*attribute, true, 'A'); }

  // Builds a filter on the attribute's value, not on the row's position: rows {0, 2} become
  // "persistentrow(...) in [0, 2]". With the row id attribute the two are the same; with A, {2}
  // picks the rows where A is 2. A list of -1 matches no row id and so selects nothing.
  void SelectRows(TTable* table, TTableItem* attribute, const std::vector<int32_t>& rows) {
    std::string list;
    for (int32_t row : rows) list += (list.empty() ? "" : ", ") + IntToStr(row);
    RunTableStep<TActionStepDBSelectTableRows>(table, "persistentrow(" + Reference(attribute) + ") in [" + list + "]");
  }

  // Writes to the selected rows of an ordinary table, or to the one row of a global table. The
  // value is expression text, so a number can be given as it is but a string needs its own quotes.
  void SetRowAttribute(TTableItem* attribute, const std::string& expression, TTreeLevel* level = nullptr,
                       int32_t nodeIndex = -1) {
    ExecuteActionStep(
        attribute->Table(), std::make_unique<TActionStepDBSetRowAttribute>(),
        [&](TActionStep& step) {
          auto& typed = static_cast<TActionStepAttributeExpression&>(step);
          typed.SetReference(asrAttribute, attribute->UID());
          typed.SetExpressionText(0, expression);
        },
        level, nodeIndex);
  }

  void CheckCount(TTable* table, int32_t expected) { Check(table->DataCount() == expected, ""); }

  // The table's row count, A's values and, when given, ID's values.
  void CheckRows(int32_t count, const std::vector<std::string>& a, TTableItem* id = nullptr,
                 const std::vector<std::string>& ids = {}) {
    CheckCount(FTable, count);
    // These are the values in row order, so a wrong row being changed shows up as well as a wrong
    // value.
    CheckAttributeValues(FA, a);
    if (id) CheckAttributeValues(id, ids);
  }

  // Simulates closing and opening the application as another user: the document goes to memory,
  // the user is switched and the document is read back. FA, FB and FTable are looked up again
  // here; any other pointer into the application, such as a row id attribute, must be fetched anew
  // by the caller.
  void ReopenAs(TTestIdentity identity) {
    TCore& core = *lu::assert_not_null(FApplication->Core());
    // The connection that is kept open is closed first, so the reopened application doesn't go on
    // with the one of the previous user.
    if (core.AuthenticationDatabase.isActive()) core.AuthenticationDatabase.CloseKeptOpen();
    TMemoryStream stream;
    FApplication->WriteProjectDocument(stream, "BXML", "", nullptr);
    // Writing leaves the position at the end of the stream, where the read would find nothing.
    stream.SetPosition(0);
    // Switched between writing and reading, so that the application is loaded under the new
    // identity.
    SetCurrentUser(identity);
    FApplication->ReadFromStream(stream);
    FApplication->Opened = true;
    FA = lu::assert_not_null(FApplication->MultiDataSet().GetAttributeByUID(FAUID));
    FB = lu::assert_not_null(FApplication->MultiDataSet().GetAttributeByUID(FBUID));
    FTable = lu::assert_cast<TTablePersistent>(FA->Table());
  }

  // Called after the last case of a group, as the cases leave the connection open.
  void CloseDatabase() {
    TCore& core = *lu::assert_not_null(FApplication->Core());
    if (core.AuthenticationDatabase.isActive()) core.AuthenticationDatabase.CloseKeptOpen();
  }

  // Follows one table through a chain of steps, each relying on the rows and the selection left by
  // the step before. Inserting or moving a step changes what the later ones act on.
  void TestRowActions(TPersistentTableScope scope) {
    StartTest("Test actions on persistent tables");
    StartSubTest("Create empty table table with persistent attribute A and attribute ID that calculates the row id");
    ResetWithPersistentTable(scope, false);
    TTableItem* id = AddRowIdAttribute(FTable);
    CheckCount(FTable, 0);
    Check(FA->UniqueValueCount() == 0, "");
    Check(id->UniqueValueCount() == 0, "");

    StartSubTest("Add a row");
    AddRow(FTable);
    // A new row starts with an empty A, while the calculated ID has its value at once.
    CheckRows(1, {""}, id, {"0"});
    StartSubTest("Set A to 1");
    // No selection step is needed here: adding a row has selected it.
    SetRowAttribute(FA, "1");
    CheckRows(1, {"1"}, id, {"0"});
    StartSubTest("Delete the row, A should have no values");
    DeleteRows(FTable);
    CheckRows(0, {}, id, {});
    StartSubTest("Add row, set A to 2");
    AddRow(FTable);
    SetRowAttribute(FA, "2");
    CheckRows(1, {"2"});
    StartSubTest("Set A to 3");
    // Setting a value keeps the selection, so the same row can be written a second time.
    SetRowAttribute(FA, "3");
    CheckRows(1, {"3"});
    StartSubTest("Add second row, the row is also selected");
    // The new row becomes the whole selection. The delete that follows takes this row and leaves
    // the one holding 3.
    AddRow(FTable);
    CheckRows(2, {"3", ""}, id, {"0", "1"});
    StartSubTest("Delete second row");
    DeleteRows(FTable);
    CheckRows(1, {"3"});
    StartSubTest("Add row and set A to 4");
    AddRow(FTable);
    SetRowAttribute(FA, "4");
    CheckRows(2, {"3", "4"}, id, {"0", "1"});
    StartSubTest("Select row 0, set A to 1");
    // Moves the selection from the row just added, which holds 4, back to the first one, so 3
    // turns into 1 and 4 stays.
    SelectRows(FTable, id, {0});
    SetRowAttribute(FA, "1");
    CheckRows(2, {"1", "4"}, id, {"0", "1"});
    StartSubTest("Select no rows, set A to 9, the table should not change");
    // No row has ID -1, so the selection is empty. The set step must then change nothing, rather
    // than fall back to all rows.
    SelectRows(FTable, id, {-1});
    SetRowAttribute(FA, "9");
    CheckRows(2, {"1", "4"}, id, {"0", "1"});
    StartSubTest("Select no rows, no rows should be deleted");
    SelectRows(FTable, id, {-1});
    DeleteRows(FTable);
    CheckRows(2, {"1", "4"}, id, {"0", "1"});
    StartSubTest("Still no row should be selected");
    // The delete before it must not have brought back a selection, so a second one without a
    // select step removes nothing either.
    DeleteRows(FTable);
    CheckRows(2, {"1", "4"}, id, {"0", "1"});
    StartSubTest("Delete row 0");
    SelectRows(FTable, id, {0});
    DeleteRows(FTable);
    // The row holding 4 had ID 1 and has moved up to 0.
    CheckRows(1, {"4"}, id, {"0"});
    StartSubTest("No rows selected, delete should not do anything");
    // Deleting the selected row leaves nothing selected; the row that took over its index must not
    // inherit the selection.
    DeleteRows(FTable);
    CheckRows(1, {"4"}, id, {"0"});
    StartSubTest("Delete row 0");
    SelectRows(FTable, id, {0});
    DeleteRows(FTable);
    CheckRows(0, {}, id, {});
    StartSubTest("Delete without rows");
    // On an empty table, delete, set and select do nothing and report no issue. An issue would end
    // the case, as ExecuteActionStep throws it.
    DeleteRows(FTable);
    CheckRows(0, {});
    StartSubTest("Set attribute without rows");
    SetRowAttribute(FA, "5");
    CheckRows(0, {});
    StartSubTest("Select without rows");
    SelectRows(FTable, id, {0});
    CheckRows(0, {});
    StartSubTest("Add multiple rows");
    for (int i = 0; i < 4; ++i) AddRow(FTable);
    CheckRows(4, {"", "", "", ""}, id, {"0", "1", "2", "3"});
    StartSubTest("Set multiple rows");
    // After four adds just the last row is selected, so the rows to write are chosen explicitly.
    // Rows 1 and 3 stay empty.
    SelectRows(FTable, id, {0, 2});
    SetRowAttribute(FA, "1");
    CheckRows(4, {"1", "", "1", ""}, id, {"0", "1", "2", "3"});
    // A new selection replaces the old one. If it were added to it, rows 0 and 2 would turn into 2
    // as well.
    SelectRows(FTable, id, {1, 3});
    SetRowAttribute(FA, "2");
    CheckRows(4, {"1", "2", "1", "2"}, id, {"0", "1", "2", "3"});
    StartSubTest("Delete multiple rows");
    // Rows 1 and 3 are still selected from the set step above. The two rows that hold 1 remain and
    // get the IDs 0 and 1.
    DeleteRows(FTable);
    CheckRows(2, {"1", "1"}, id, {"0", "1"});
    SelectRows(FTable, id, {0, 1});
    DeleteRows(FTable);
    CheckRows(0, {}, id, {});
  }

  // A global table has exactly one row, present without any add step. Adding, deleting and
  // selecting are refused with a message, while setting a value works without a selection.
  void TestGlobalTable(TPersistentTableScope scope) {
    StartTest("Test actions on global persistent tables");
    StartSubTest("Create global table table with persistent attribute A and attribute ID that calculates the row id");
    ResetWithPersistentTable(scope, true);
    TTableItem* id = AddRowIdAttribute(FTable);
    CheckRows(1, {""}, id, {"0"});
    StartSubTest("Add a row");
    ExpectFailure("Adding records not allowed for global persistent tables.", [&] { AddRow(FTable); });
    // A refused step must leave the table as it was, hence the same check as before it.
    CheckRows(1, {""}, id, {"0"});
    StartSubTest("Set A to 1");
    SetRowAttribute(FA, "1");
    CheckRows(1, {"1"}, id, {"0"});
    StartSubTest("Delete the row");
    ExpectFailure("Deleting records not allowed for global persistent tables.", [&] { DeleteRows(FTable); });
    CheckRows(1, {"1"}, id, {"0"});
    StartSubTest("Set A to 3");
    SetRowAttribute(FA, "3");
    CheckRows(1, {"3"});
    const std::string refused = "Selecting records not allowed for global persistent tables.";
    StartSubTest("Select row 0, set A to 1");
    // The selection is refused, yet the set step after it still writes to the single row.
    ExpectFailure(refused, [&] { SelectRows(FTable, id, {0}); });
    SetRowAttribute(FA, "1");
    CheckRows(1, {"1"}, id, {"0"});
    StartSubTest("Select no rows, set A to 9");
    ExpectFailure(refused, [&] { SelectRows(FTable, id, {-1}); });
    // In an ordinary table an empty selection would block this write. Here the selection never
    // took effect, so 9 is stored.
    SetRowAttribute(FA, "9");
    CheckRows(1, {"9"}, id, {"0"});
  }

  // The persistent table's ten rows shown by a view that keeps only the row whose ID is 5; the rows
  // before it are selected at its node and deleted.
  void TestSelectFromViewNode(TPersistentTableScope scope) {
    StartSubTest("Create view on persistent table, select and delete rows based on view");
    ResetWithPersistentTable(scope, false);
    TTableItem* id = AddRowIdAttribute(FTable);
    for (int i = 0; i < 10; ++i) AddRow(FTable);
    CheckCount(FTable, 10);
    CheckAttributeValues(id, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    const auto [item, view] = CreateDashboardWithView(nullptr, "", TUID());
    view->Settings.TableName.UID = FTable->UID();
    view->Settings.TableName.Name.clear();
    // The filter applies to the view and not to the table: the view shows one row, while the steps
    // below still work on all ten.
    view->Settings.RootFilter.SetText(Reference(id) + " = 5");
    TRenderView render(*item, FApplication);
    render.RenderView(20, 20, false, 0, 0);
    TTreeLevel* last = lu::assert_not_null(render.Tree.get())->TreeLevels.back().get();
    // With one node on the last level, node 0 is certain to be the row with ID 5, which the select
    // step below relies on.
    Check(last->LevelNodesCount == 1, "expected one node, because of the root filter");
    ExecuteActionStep(
        FTable, std::make_unique<TActionStepDBSelectTableRows>(),
        [&](TActionStep& step) {
          auto& typed = static_cast<TActionStepAttributeExpression&>(step);
          typed.SetReference(asrTable, FTable->UID());
          // The left side reads the row being tested and the right side the node's row. With 5 at
          // the node, this selects the IDs 0 to 4.
          typed.SetExpressionText(0, "persistentrow(" + Reference(id) + ") < " + Reference(id));
        },
        last, 0);
    DeleteRows(FTable);
    CheckCount(FTable, 5);
    // These are new numbers for the rows that remain: the ones that had the IDs 5 to 9 now count
    // from 0 to 4.
    CheckAttributeValues(id, {"0", "1", "2", "3", "4"});
  }

  // Two users of one organisation take turns, and each must find their own rows as they left them.
  void TestUserScope() {
    StartTest("User scoped persistent tables are persistent over users, but not persistent over different users");
    ResetWithPersistentTable(ptsUser, false);
    StartSubTest("Add row for User1, set A to 1");
    // Reopened before the first row is added, so that the row belongs to a known user.
    ReopenAs(TTestIdentity::Org1User1);
    AddRow(FTable);
    SetRowAttribute(FA, "1");
    CheckRows(1, {"1"});
    StartSubTest("Reopen project for User1, A should be 1");
    ReopenAs(TTestIdentity::Org1User1);
    CheckRows(1, {"1"});
    StartSubTest("Reopen project for User2, there should be no rows");
    ReopenAs(TTestIdentity::Org1User2);
    CheckRows(0, {});
    StartSubTest("Set A to 2, 3 for User2");
    AddRow(FTable);
    SetRowAttribute(FA, "2");
    AddRow(FTable);
    SetRowAttribute(FA, "3");
    CheckRows(2, {"2", "3"});
    StartSubTest("Reopen project for User1, A should be 1");
    ReopenAs(TTestIdentity::Org1User1);
    CheckRows(1, {"1"});
    StartSubTest("Reopen project for User2, A should be 2, 3");
    // The rows come back in the order in which they were added, 2 before 3.
    ReopenAs(TTestIdentity::Org1User2);
    CheckRows(2, {"2", "3"});
    StartSubTest("Select and delete row 0");
    // Selects by the value of A, so {2} means the row where A is 2, which is row 0. ReopenAs
    // doesn't restore a row id attribute, so the scope cases select through FA.
    SelectRows(FTable, FA, {2});
    DeleteRows(FTable);
    CheckRows(1, {"3"});
    StartSubTest("Reopen project for User1, A should be 1");
    ReopenAs(TTestIdentity::Org1User1);
    CheckRows(1, {"1"});
  }

  // The same user comes back and still finds an empty table, so it is the reopening that drops the
  // rows and not a change of user.
  void TestSessionScope() {
    StartTest("Session scoped persistent tables are really not that persistent");
    ResetWithPersistentTable(ptsSession, false);
    StartSubTest("Session scope table should be empty initially");
    ReopenAs(TTestIdentity::Org1User1);
    CheckRows(0, {});
    StartSubTest("Add row for User1, set A to 1");
    AddRow(FTable);
    SetRowAttribute(FA, "1");
    CheckRows(1, {"1"});
    StartSubTest("Reopen project, the table should be empty again");
    ReopenAs(TTestIdentity::Org1User1);
    CheckRows(0, {});
  }

  // The identities vary in organisation and in user, so that sharing inside one organisation and
  // separation between two are both covered.
  void TestOrganizationScope() {
    StartTest("Organization scoped persistent tables are persistent over users but not over organizations");
    ResetWithPersistentTable(ptsOrganization, false);
    StartSubTest("Add row for Org1/User1, set A to 1");
    ReopenAs(TTestIdentity::Org1User1);
    AddRow(FTable);
    SetRowAttribute(FA, "1");
    CheckRows(1, {"1"});
    StartSubTest("Reopen project for Org2/User1, the table should still be empty");
    ReopenAs(TTestIdentity::Org2User1);
    CheckRows(0, {});
    StartSubTest("Add row for Org2/User1, set A to 2");
    AddRow(FTable);
    SetRowAttribute(FA, "2");
    CheckRows(1, {"2"});
    StartSubTest("Reopen project for Org1/User2, A should be 1");
    // Another user of the first organisation sees the row its colleague added, without the 2 of
    // the other organisation.
    ReopenAs(TTestIdentity::Org1User2);
    CheckRows(1, {"1"});
    StartSubTest("Remove row in Org1/User2");
    ReopenAs(TTestIdentity::Org1User2);
    SelectRows(FTable, FA, {1});
    DeleteRows(FTable);
    CheckRows(0, {});
    StartSubTest("Reopen project for Org2/User2, A should be 2");
    // The delete done in the first organisation must not have reached this row, and a user who
    // didn't add it can read it.
    ReopenAs(TTestIdentity::Org2User2);
    CheckRows(1, {"2"});
    StartSubTest("Reopen project for Org1/User1, table should be empty");
    ReopenAs(TTestIdentity::Org1User1);
    CheckRows(0, {});
  }

  // All identities work on one set of rows, so each change must show up for whoever opens the
  // application next.
  void TestServerScope() {
    StartTest("Server scoped persistent tables are persistent over users and organizations");
    ResetWithPersistentTable(ptsServer, false);
    StartSubTest("Add row for Org1/User1, set A to 1");
    ReopenAs(TTestIdentity::Org1User1);
    AddRow(FTable);
    SetRowAttribute(FA, "1");
    CheckRows(1, {"1"});
    StartSubTest("Reopen project for Org2/User1");
    ReopenAs(TTestIdentity::Org2User1);
    CheckRows(1, {"1"});
    StartSubTest("Add row for Org2/User1, set A to 2");
    AddRow(FTable);
    SetRowAttribute(FA, "2");
    // The second organisation's row is added after the first one's instead of starting a set of
    // its own.
    CheckRows(2, {"1", "2"});
    StartSubTest("Reopen project for Org1/User2");
    ReopenAs(TTestIdentity::Org1User2);
    CheckRows(2, {"1", "2"});
    StartSubTest("Remove row in Org1/User2");
    ReopenAs(TTestIdentity::Org1User2);
    // Picks the row where A is 1, added by a different user. Its removal must then hold for both
    // organisations.
    SelectRows(FTable, FA, {1});
    DeleteRows(FTable);
    CheckRows(1, {"2"});
    StartSubTest("Reopen project for Org2/User2, A should be 2");
    ReopenAs(TTestIdentity::Org2User2);
    CheckRows(1, {"2"});
    StartSubTest("Reopen project for Org1/User1");
    ReopenAs(TTestIdentity::Org1User1);
    CheckRows(1, {"2"});
  }

  void TestEscaping() {
    StartTest("Test values that should be escaped on persistent tables");
    StartSubTest("Create empty table table with persistent attribute A and attribute ID that calculates the row id");
    // A global table brings its single row along, so no row has to be added, and each value
    // replaces the one before it.
    ResetWithPersistentTable(ptsOrganization, true);
    AddRowIdAttribute(FTable);
    CheckCount(FTable, 1);
    struct Row {
      std::string Character;
      std::string Literal;
    };
    // Each literal wraps its character in quotes of the other kind: a single quote stands in
    // double quotes and a double quote in single ones. The backslash stands alone in single
    // quotes, so the expression must take it as a plain character.
    const Row rows[] = {{"'", "\"'\""}, {"\"", "'\"'"}, {"\\", "'\\'"}};
    for (const Row& row : rows) {
      StartSubTest("Set B to " + row.Character + " and check value");
      ReopenAs(TTestIdentity::Org1User1);
      SetRowAttribute(FB, row.Literal);
      CheckCount(FTable, 1);
      // Opened again before the check, so the value has to survive being stored and loaded, not
      // just the set step.
      ReopenAs(TTestIdentity::Org1User1);
      CheckAttributeValues(FB, {row.Character});
    }
  }

  // A set step run at the root node of a view on the table writes the value of that node's scope,
  // which holds all ten rows, into the row added last.
  void TestSetAtViewRoot() {
    StartTest("Check executing expression with scope to set persistent table attribute.");
    ResetWithPersistentTable(ptsUser, false);
    // This case works on a second table of its own, so the helpers that take a table get this one
    // and FTable stays unused.
    TTablePersistent* table = NewPersistentTable(ptsUser, false);
    for (int i = 0; i < 10; ++i) AddRow(table);
    CheckEqualNumber(table->DataCount(), 10, "");
    TTableItem* number = AddDatasourceAttribute(table, "int_attr", adtInteger);
    TDashboardItemView* item = CreateDashboardWithView(FApplication, "View", table->UID()).first;
    TRenderView render(*item, FApplication);
    render.RenderView(100, 100, true, 1, 0);
    TTreeLevel* root = lu::assert_not_null(render.Tree.get())->TreeLevels.front().get();
    // The sum counts 1 for each row in the node's scope, so the root gives 10. Evaluated for just
    // the row being written, it would give 1.
    SetRowAttribute(number, "sum(records.1)", root, 0);
    CheckEqualNumber(static_cast<int32_t>(number->NumericValue(0)), 10, "");
  }

  void TestPersistent() {
    for (TPersistentTableScope scope : AllScopes) TestRowActions(scope);
    for (TPersistentTableScope scope : AllScopes) TestGlobalTable(scope);
    for (TPersistentTableScope scope : AllScopes) TestSelectFromViewNode(scope);
    TestUserScope();
    TestSessionScope();
    TestOrganizationScope();
    TestServerScope();
    TestEscaping();
    TestSetAtViewRoot();
    // The last case leaves its connection open, and TestEditPersistent creates its databases anew.
    CloseDatabase();
  }

  void TestEditPersistent() {
    StartTest("Test editing persistent tables");
    NewApplication();
    CreateTestDatabases();
    TTablePersistent* table = CreatePersistentTable("PT");
    // A JSON array with one object per row, whose keys are the column names. The first key is
    // valid and the second ends in a space, which must make the whole request fail.
    const std::string refusedRows =
        "\n\t\t\t\t\t[\n"
        "\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"attr\": \"a\"\n\t\t\t\t\t\t},\n"
        "\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"AttrWithSpace \": \"b\"\n\t\t\t\t\t\t}\n"
        "\n\t\t\t\t\t]";
    ExpectFailure("Column name cannot have trailing spaces", [&] {
      table->HandleEditRequest({{"task", "set"}, {"deletelist", "{}"}, {"value", refusedRows}});
    });
    table->Initialize();
    table->LoadData();
    // The table still has the one attribute it had without the request, so the valid column of the
    // first object wasn't added either.
    CheckEqualNumber(static_cast<int32_t>(table->GetAttributes().size()), 1, "");
    const std::string rows =
        "\n\t\t\t\t[\n"
        "\t\t\t\t\t{\n\t\t\t\t\t\t\"attr\": \"a\"\n\t\t\t\t\t},\n"
        "\t\t\t\t\t{\n\t\t\t\t\t\t\"attr\": \"b\"\n\t\t\t\t\t}\n"
        "\n\t\t\t\t]";
    table->HandleEditRequest({{"task", "set"}, {"deletelist", "{}"}, {"value", rows}});
    table->Initialize();
    table->LoadData();
    // Both objects use the same key, so two rows add one column and the count goes from 1 to 2.
    CheckEqualNumber(static_cast<int32_t>(table->GetAttributes().size()), 2, "");
    CheckAttributeValues(FindAttr("PT:attr"), {"a", "b"});
    CloseDatabase();
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // Both groups share one tester. The second starts with a new application, so it doesn't depend
  // on what the first leaves behind.
  helper([](MyTester& tester) {
    tester.TestPersistent();
    tester.TestEditPersistent();
  });
}

}  // namespace DudizezAzevoz::UTestPersistent
