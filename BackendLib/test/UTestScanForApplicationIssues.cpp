// The staged application issue scan: what each stage reports with its message, the scan noticing an
// expression that no check looked at, and a scan that runs actions without reloading a live source.
#include "SysUtils.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "actions/UActionStepExpression.h"
#include "actions/UActionStepFilters.h"
#include "actions/UActionStepFlow.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "checks/UApplicationIssueScan.h"
#include "controls/UControlCheckBox.h"
#include "controls/UFilterListBox.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "lu/assert_not_null.h"
#include "model/UExpressionString.h"
#include "storage/UDirectory.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestScanForApplicationIssues {

namespace {

// The script "SimpleJson": its "json" parameter, an object of columns each with a list of values,
// becomes one table.
const char* const SimpleJsonPackage = R"({"lumora_output":"csv"})";
// The longest list sets the number of rows, and shorter lists are filled up with empty texts. For
// {"a1": ["x", "y"], "b": ["1"]} the output is the header "a1";"b" and the rows "x";"1" and
// "y";"". The 0 in Math.max keeps an object without columns at no rows.
const char* const SimpleJsonScript =
    "const fs = require('fs');\n"
    "const args = JSON.parse(fs.readFileSync('args.json', 'utf8'));\n"
    "const columns = JSON.parse(args.json);\n"
    "const names = Object.keys(columns);\n"
    "const rows = Math.max(0, ...names.map(name => columns[name].length));\n"
    "const quote = text => '\"' + String(text).replace(/\"/g, '\"\"') + '\"';\n"
    "let csv = names.map(quote).join(';') + '\\n';\n"
    "for (let row = 0; row < rows; ++row)\n"
    "  csv += names.map(name => quote(columns[name][row] ?? '')).join(';') + '\\n';\n"
    "fs.writeFileSync('output.csv', csv);\n";

void WriteText(const std::string& path, const std::string& text) {
  TSaveFileStream file(path);
  file.WriteString(text);
  file.Commit();
}

// How an issue's message is compared with the text looked for.
enum class TMatch { Equal, Prefix };

// Prefix serves messages that go on with details of the case at hand, such as the one on a size
// attribute's type.
bool Matches(const std::string& message, const std::string& text, TMatch match) {
  return match == TMatch::Equal ? message == text : message.starts_with(text);
}

}  // namespace

// Each case, and each subtest of the error case, starts with a new application, so an issue
// planted earlier cannot satisfy a later check.
struct MyTester : TTester {
  // Runs the stages on the current application; true when some issue matches.
  bool ScanFinds(uint32_t stages, const std::string& text, TMatch match) {
    // The stages are a bit mask, and the cases here use the bits 1, 2, 4, 8 and 16. The callback
    // sees the issues one by one, and found stays true after the first match, whatever follows.
    bool found = false;
    RunApplicationIssueScan(
        TIssueScanStages::FromBits(stages), *FApplication, FApplication->Core(), nullptr,
        [&](const TApplicationIssue& issue) { found = found || Matches(issue.Message, text, match); });
    return found;
  }

  // The constant "false" makes the invariant fail as soon as it is evaluated, whatever the table
  // holds. The pointer lets a test decide when that happens.
  TAttributeExpression* AddInvariant(TTable* table) {
    TAttributeExpression* invariant = AddExpressionAttribute(table, "invariant", "false");
    invariant->SetInvariantType(itError);
    return invariant;
  }

  void DoTestScanWarnsForUnscannedExpressions() {
    StartTest("DoTestScanWarnsForUnscannedExpressions");
    StartSubTest("finds an expression that is missing from the scan");
    NewApplication();
    TTableItemAction* action = CreateAction(CreateEditTable("T", {}), "action");
    action->AddActionStep(std::make_unique<TActionStepNonScannedExpression>(), -1);
    // 31 is 1 + 2 + 4 + 8 + 16, so all the stages used in this file run together. This entry point
    // leaves its issues in the application, where GetIssues reads them, instead of handing them to
    // a callback.
    FApplication->ScanForApplicationIssues(nullptr, TIssueScanStages::FromBits(31));
    bool found = false;
    for (const TApplicationIssue& issue : FApplication->GetIssues())
      found = found || issue.Message.starts_with("Internal error: Expression not scanned");
    Check(found, "");
  }

  void DoTestScanWarnsForErrors() {
    // The subtest names do not follow the bit values: both quick scan subtests use bit 1, and the
    // full scan stages 1 to 4 use bits 4, 16, 2 and 8.
    StartTest("DoTestScanWarnsForErrors");
    const std::vector<std::string> tenValues = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

    StartSubTest("QuickScan Stage 1");
    NewApplication();
    AddExpressionAttribute(FApplication->MultiDataSet().GetGlobalTable(), "deprecate_expression",
                           "deprecated_testforever");
    // The version text is built by the same function as the message's, so the whole message can be
    // compared for equality.
    Check(ScanFinds(1,
                    UnavailableFromText({999, 0}) +
                        "You should not use this function, it is only available for testing purposes.",
                    TMatch::Equal),
          "");

    StartSubTest("QuickScan Stage 2");
    NewApplication();
    AddExpressionAttribute(CreateEditTable("T1", {}), "expr", "non_existing_attribute");
    Check(ScanFinds(1, "Attribute reference 'non_existing_attribute' broken.", TMatch::Equal), "");

    StartSubTest("Full Scan Stage 1");
    NewApplication();
    {
      TTable* table = CreateEditTable("T1", {});
      // The date type is the point here: the view below sums this attribute for its node sizes,
      // which the scan has to refuse.
      TTableItem* attribute = AddDataAttribute(table, "attr", tenValues, adtDate);
      TView* view = CreateDashboardWithView(nullptr, "", TUID()).second;
      view->Settings.TableName.UID = table->UID();
      view->Settings.UserSizeMethod = usersizeSum;
      view->Settings.UserSizeAttribute.UID = attribute->UID();
    }
    Check(ScanFinds(4, "Size attribute is of a type that is not allowed: ", TMatch::Prefix), "");

    StartSubTest("Full Scan Stage 2");
    NewApplication();
    {
      TTable* table = CreateEditTable("T1", {});
      TTableItem* attribute = AddDataAttribute(table, "attr", tenValues, adtDate);
      TTableItemAction* action = CreateAction(table, "action");
      // The step is added as constructed, with no control to filter and no expressions. The action
      // hangs on a list box, so the scan meets it as something a user can trigger.
      action->AddActionStep(std::make_unique<TActionStepSetFilter>(), -1);
      CreateListBoxFilter(attribute, "control")->FExecuteAction.UID = action->UID();
    }
    Check(ScanFinds(16, "Filter action error: ", TMatch::Prefix), "");

    StartSubTest("Full Scan Stage 3");
    NewApplication();
    {
      TAttributeExpression* invariant = AddInvariant(CreateEditTable("T1", {}));
      // Only what is already initialized has initialization errors to show.
      CheckFalse(ScanFinds(2, "Invariant failed", TMatch::Prefix), "");
      // Between the two scans nothing changes but this initialization, so it alone accounts for
      // the second result.
      if (!invariant->Initialized()) invariant->Initialize();
      Check(ScanFinds(2, "Invariant failed", TMatch::Prefix), "");
    }

    StartSubTest("Full Scan Stage 4");
    NewApplication();
    AddInvariant(CreateEditTable("T1", {}));
    // The test does not initialize this invariant, so the stage has to bring the failure to light
    // by itself, unlike bit 2 above.
    Check(ScanFinds(8, "Invariant failed", TMatch::Prefix), "");
  }

  // The script "SimpleJson" among the installation's data scripts, for as long as the result lives.
  struct TScriptInstallation {
    TTempDir Folder{"UTestScanForApplicationIssues"};
    // A copy, taken before the constructor's body replaces the layout; the destructor puts it
    // back.
    TInstallLayout Runner = GetInstallLayout();

    TScriptInstallation() {
      const std::string dataScripts = Folder.CreatePath() + "datascripts/";
      CreateDir(dataScripts);
      CreateDir(dataScripts + "SimpleJson");
      WriteText(dataScripts + "SimpleJson/package.json", SimpleJsonPackage);
      WriteText(dataScripts + "SimpleJson/index.js", SimpleJsonScript);
      // Starting from the runner's layout keeps every other installation path as it was, and just
      // the data scripts are looked for in the temporary folder.
      auto layout = std::make_unique<TInstallLayout>(Runner);
      layout->FDataScriptsDir = dataScripts;
      // This is the last step on purpose: if creating a folder or file throws, the destructor does
      // not run, but the runner's layout is then still in place.
      SetInstallLayout(std::move(layout));
    }
    // The runner's own layout comes back however the case ends, before the folder goes.
    ~TScriptInstallation() { SetInstallLayout(std::make_unique<TInstallLayout>(Runner)); }
    // A copy would put the runner's layout back when it is destroyed, while the first object still
    // needs its own.
    TScriptInstallation(const TScriptInstallation&) = delete;
    TScriptInstallation& operator=(const TScriptInstallation&) = delete;
  };

  // The case builds a chain: the check box decides a1Value, a1Value is part of the live table's
  // query, the lookup reads the live table, and the action ticks the box and then tests the lookup
  // for an error. A scan that runs the action thus changes the query of a table that already has
  // its data.
  void TestExternalDatasourceLoadIsBlocked() {
    // Declared first, so it is destroyed last and the script can be found for the whole case.
    const TScriptInstallation scripts;
    NewApplication();
    TTable* globals = FApplication->MultiDataSet().GetGlobalTable();
    auto checkBox = std::make_unique<TControlCheckBox>(globals);
    NameNewItem(*checkBox, "FilterCheckBox");
    checkBox->SetDisplayName("CheckBox");
    // The check box is moved into the table here, so the later code refers to it through the
    // returned pointer.
    TTableItem* filter = globals->AddAttributeWithNode(std::move(checkBox), true, true, TUID::TreeRootId(), 0);
    AddExpressionAttribute(globals, "a1Value",
                           R"(if(hasAnySelectedValue(FilterCheckBox), "Hello World", "2018-12-12 13:37"))");

    TTableDatasourceGeneric* live = CreateGenericDatasourceTable("t1");
    live->ConnectionString.SetText(ToInternal(nullptr, R"("driver={luscript};script=SimpleJson")", {globals}));
    // With the box not ticked the parameter is { "a1": [ "2018-12-12 13:37" ] }, which the script
    // turns into one column a1 with one row. Ticked, the value would be "Hello World" and the
    // query a different one.
    live->QueryString.SetText(
        ToInternal(nullptr, R"('&json=' + URLEncode('{ "a1": [ "' + a1Value + '" ] }'))", {globals}));
    live->Initialize();
    // The load comes before the scan, so that there is data to keep, and before the lookup, which
    // refers to the column a1 of the script's output.
    live->LoadData();
    AddLookupAttribute(globals, live, "lookup", "any(records).a1");

    TTableItemAction* action = CreateAction(globals, "SwitchDriver");
    auto select = std::make_unique<TActionStepSetFilter>();
    select->SetReference(asrControl, filter->UID());
    select->SetExpressionText(0, "True");
    select->SetExpressionText(1, "");
    action->AddActionStep(std::move(select), -1);
    // The second step is what makes a failure visible: if the lookup is in error after the first
    // step has ticked the box, it gives 'scan error'.
    auto onError = std::make_unique<TActionStepIfDo>();
    onError->SetExpressionText(0, ToInternal(nullptr, "lookup=error", {globals}));
    onError->SetExpressionText(1, "'scan error'");
    action->AddActionStep(std::move(onError), -1);

    TView* view = CreateDashboardWithView(nullptr, "", TUID()).second;
    TViewLevel* first = view->GetLevel(0);
    // A level without overlays becomes a null pointer here and so fails the assertion, instead of
    // being read past the end of its list.
    lu::assert_not_null(first->Overlays.size() > 0 ? first->Overlays[0] : nullptr)->OnClickActionList.UID =
        action->UID();

    // The click action changes the live table's query; the stage keeps the data already loaded.
    bool anyIssue = false;
    // Bit 16 is the stage that reported the filter action error in the case above. No message is
    // compared: an issue of whatever kind fails the case.
    RunApplicationIssueScan(TIssueScanStages::FromBits(16), *FApplication, FApplication->Core(), nullptr,
                            [&](const TApplicationIssue&) { anyIssue = true; });
    CheckFalse(anyIssue, "");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.DoTestScanWarnsForUnscannedExpressions();
    tester.DoTestScanWarnsForErrors();
    tester.TestExternalDatasourceLoadIsBlocked();
  });
}

}  // namespace DudizezAzevoz::UTestScanForApplicationIssues
