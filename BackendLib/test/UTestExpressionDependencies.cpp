// Every consumer of an expression follows a change of it without a refresh: an aggregate's level sort,
// an HTML item, label and hint overlays and a level's sort; cycles between expression attributes and
// their healing, a filter's selection count across a moved attribute, a map's categories read through
// applymap, and type errors that break and heal a dependent value.
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UAttributeDatasource.h"
#include "data/UAttributeUnion.h"
#include "data/UDataCache.h"
#include "data/UTableEdit.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/assert_cast.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderHTMLItem.h"
#include "rendering/URenderViewWeb.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestExpressionDependencies {

// The five pointers are filled by SetupSortDashboard and refer to the application it made. The
// tests from DoTestAttrDependencies on make their own application and work with names, identifiers
// or local pointers, so they must not rely on these fields. The recurring pattern is to read a
// result, change an expression further down, and read the result again without asking for a
// refresh.
struct MyTester : TTester {
  TTableEdit* table = nullptr;
  TAttributeDatasource* id = nullptr;
  TAttributeDatasource* key = nullptr;
  TAttributeExpression* sortExpr = nullptr;
  TView* view = nullptr;

  ~MyTester() override = default;

  // References in the text are resolved against table, so this may be called only after
  // SetupSortDashboard has set it.
  std::string Internal(const std::string& text) { return ToInternal(nullptr, text, {table}); }

  // "t1" with id and key 0 to 9, sortExpr = key, and a vertical bar chart whose columns are the ids.
  void SetupSortDashboard() {
    NewApplication();
    table = CreateEditTable("t1", {});
    const std::vector<std::string> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    id = AddDataAttribute(table, "id", digits, adtInteger);
    key = AddDataAttribute(table, "key", digits, adtInteger);
    // At first sortExpr equals the id in each record. The tests later change it to 9 - key, which
    // turns the order round: the record with id 0 goes from 0 to 9, and the one with id 9 from 9
    // to 0.
    sortExpr = AddExpressionAttribute(table, "sortExpr", "key");
    view = CreateDashboardWithView(nullptr, "Dashboard", table->UID()).second;
    SetViewLevels(view, {{"Columns:", {id}}}, "Vertical_bar_chart");
  }

  // Each call renders into a fresh JSON object, so the text returned comes from this rendering and
  // cannot be left over from the one before. The Check comes before the iterator is used, as
  // dereferencing end() is undefined.
  std::string RenderHtmlInfo(TRenderDashboardItem& render, TDashboardItem* item) {
    TJSONObject json;
    render.Render(json, item);
    const TStringMap values = ParseJSONToStringMap(json.GetJSON());
    const auto found = values.find("htmlinfo");
    Check(found != values.end(), "");
    return found->second;
  }

  // The label lies several layers deep, and each layer is JSON text inside a JSON string, hence
  // the repeated parsing. An entry maps "0" to an array of texts, the first text is itself an
  // array, and its first element is the label. The result has one label for each entry.
  std::vector<std::string> ReadVisibleLabels(const std::string& json) {
    const TStringMap values = ParseJSONToStringMap(json);
    const auto found = values.find("ofvislabels");
    Check(found != values.end(), "");
    const std::vector<std::string> entries = ParseJSONStringArray(found->second);
    Check(!entries.empty(), "");
    std::vector<std::string> labels;
    for (const std::string& entry : entries) {
      const TStringMap map = ParseJSONToStringMap(entry);
      // The key must be there before map.at reads it below, which would otherwise throw an
      // exception that says nothing about the label.
      CheckEqualNumber(static_cast<int32_t>(map.count("0")), 1, "");
      const std::vector<std::string> texts = ParseJSONStringArray(map.at("0"));
      Check(!texts.empty(), "");
      const std::vector<std::string> first = ParseJSONStringArray(texts.front());
      Check(!first.empty(), "");
      labels.push_back(first.front());
    }
    return labels;
  }

  // Takes the fourth new node and, from its seventh field, the hint under key "0". The two size
  // checks keep the indexes 3 and 6 inside their arrays. The hint is returned as JSON text, which
  // is why the caller compares with ["0"] and not with a bare 0.
  std::string ReadNodeHint(const std::string& json) {
    const TStringMap values = ParseJSONToStringMap(json);
    const auto found = values.find("newnodes");
    Check(found != values.end(), "");
    const std::vector<std::string> nodes = ParseJSONStringArray(found->second);
    Check(nodes.size() >= 4, "");
    const std::vector<std::string> node = ParseJSONStringArray(nodes[3]);
    Check(node.size() >= 7, "");
    const TStringMap hints = ParseJSONToStringMap(node[6]);
    const auto hint = hints.find("0");
    Check(hint != hints.end(), "");
    return hint->second;
  }

  // The dashboard rendered once, which makes the view's web render item in the view's table.
  TRenderViewWeb* RenderedView() {
    TJSONObject rendered;
    FHTMLwrite->RenderDashboard(rendered, {}, *FNoDependencies);
    TTable* viewTable = FApplication->MultiDataSet().Tables.Find(view->Settings.TableName.UID);
    return lu::assert_cast<TRenderViewWeb>(FindRenderViewWebOfView(view->UID(), viewTable));
  }

  // The aggregate returns the id of the first record, so its value shows directly which record the
  // level's sort puts in front.
  void TestAggregateSortExpression() {
    StartTest("Test dependency tracking of expressions in aggregates");
    SetupSortDashboard();
    StartSubTest("Set sort expression on aggregate level using 'attr', then change expression");
    auto* aggregate =
        lu::assert_cast<TAttributeAggregate>(AddAggregateAttribute(table, "aggregate", "first(records.id)"));
    TViewLevel* level = lu::assert_not_null(aggregate->GetViewForTree())->GetLevel(1);
    level->SortMethod = soExpression;
    // attr names the attribute by a string and not by a plain reference. The dependency on
    // sortExpr has to hold for this form too, and the other sort and overlay tests use it for the
    // same purpose.
    level->SortExpression.Text() = Internal("attr('sortExpr')");
    level->SortDirection = stAscending;
    CheckEqualText(aggregate->ValueStringOfRecord(0), "0", "");
    SetExpression(sortExpr, "9 - key");
    // With 9 - key the record with id 9 gets the sort value 9 - 9 = 0 and moves to the front of
    // the ascending order. A result kept from before the change would still be 0.
    CheckEqualText(aggregate->ValueStringOfRecord(0), "9", "");
  }

  void TestHtmlPanelExpression() {
    StartTest("Test dependency tracking of expressions in HTML Panel's expression");
    SetupSortDashboard();
    NewItem("htmlexpression", "html", "");
    auto* html = lu::assert_cast<TDashboardItemHTMLExpression>(FindDashboardItem("html"));
    html->Settings.TableName = {{table->UID(), ""}};
    html->Expression.Text() = Internal("first(records.attr('sortExpr'))");
    // The same render object serves both readings, so the second one shows whether it drops what
    // it worked out for the first. The expression reads the first record, whose key is 0: sortExpr
    // gives 0 there, and after the change 9 - 0 = 9.
    TRenderHTMLDashboardItem render(*html, FApplication);
    StartSubTest("Set sort expression on html panel using 'attr', then change expression");
    CheckEqualText(RenderHtmlInfo(render, html), R"({"HTML":"0"})", "");
    SetExpression(sortExpr, "9 - key");
    CheckEqualText(RenderHtmlInfo(render, html), R"({"HTML":"9"})", "");
  }

  void TestOverlayTextExpression() {
    StartTest("Test dependency tracking of expressions in overlay text's expression");
    SetupSortDashboard();
    TRenderViewWeb* render = RenderedView();
    TTableItemAction* action = AddAction(view->GetTable(), "TestAction");
    StartSubTest("Text value of text overlay");
    TViewLevel* level = lu::assert_cast<TViewLevel>(view->GetLevel(2));
    // An empty overlay list yields nullptr here instead of an index past its end.
    auto* label = lu::assert_cast<TOverlayLabel>(level->Overlays.size() > 0 ? level->Overlays[0] : nullptr);
    label->Expression.Text() = Internal("first(records.attr('sortExpr'))");
    label->Visibility = vbMouse;
    label->LabelMarginTop = -1;
    label->OnClickActionList = {{action->UID(), ""}};
    render->RenderView(100, 100, true, 0, 0);
    std::vector<std::string> labels = ReadVisibleLabels(render->ViewInfoJSON().GetJSON());
    Check(!labels.empty(), "");
    CheckEqualText(labels.front(), "0", "");
    SetExpression(sortExpr, "9 - key");
    // RenderView is not called again after the change. ViewInfoJSON alone has to deliver the new
    // text, 9 - 0 = 9 for the first column.
    labels = ReadVisibleLabels(render->ViewInfoJSON().GetJSON());
    Check(!labels.empty(), "");
    CheckEqualText(labels.front(), "9", "");
  }

  void TestOverlayHintExpression() {
    StartTest("Test dependency tracking of expressions in overlay hint's expression");
    SetupSortDashboard();
    TRenderViewWeb* render = RenderedView();
    StartSubTest("Text value of hint overlay");
    // The hint is the first overlay of level 3, whereas the label of the test before is on level
    // 2.
    TViewLevel* level = lu::assert_cast<TViewLevel>(view->GetLevel(3));
    auto* hint = lu::assert_cast<TOverlayHint>(level->Overlays.size() > 0 ? level->Overlays[0] : nullptr);
    hint->Expression.Text() = Internal("first(records.attr('sortExpr'))");
    render->RenderView(100, 100, true, 0, 0);
    // The point (50, 50) lies in the middle of the 100 by 100 view just rendered. If the size in
    // RenderView changes, the point and the node that ReadNodeHint picks may need to change with
    // it.
    CheckEqualText(ReadNodeHint(render->NewNodesAtPosition(50, 50, "").GetJSON()), R"(["0"])", "");
    SetExpression(sortExpr, "9 - key");
    // As with the label, there is no new RenderView: asking for the nodes at the same point again
    // must already give the hint computed from the changed expression.
    CheckEqualText(ReadNodeHint(render->NewNodesAtPosition(50, 50, "").GetJSON()), R"(["9"])", "");
  }

  void TestLevelSortExpression() {
    StartTest("Test dependency tracking of expressions in overlay hint's expression");
    SetupSortDashboard();
    TRenderViewWeb* render = RenderedView();
    StartSubTest("Sort expression of level");
    TViewLevel* level = lu::assert_cast<TViewLevel>(view->GetLevel(2));
    // The ids are distinct, so a column holds a single record and the expression comes down to one
    // sort value for each column.
    level->SortExpression.Text() = Internal("records.attr('sortExpr')");
    level->SortMethod = soExpression;
    render->RenderView(100, 100, true, 0, 0);
    CheckTreeLevelValues(*render->Tree, 2, "value", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, false);
    SetExpression(sortExpr, "9 - key");
    // Here the tree itself is inspected and not a JSON answer, so the view has to be rendered
    // again before the new order can be read from it.
    render->RenderView(100, 100, true, 0, 0);
    CheckTreeLevelValues(*render->Tree, 2, "value", {"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}, false);
  }

  // A new application with the edit table "T1" and its expression attribute "A1" (value "A1").
  TTableEdit* NewTableT1() { return CreateEditTable("T1", {"A1"}); }
  // Passes a list of one value, so it suits attributes with a single record. For an attribute in
  // error the text compared is that of the error, which the tests on cycles and on broken types
  // use.
  void Expect(const std::string& name, const std::string& value) { CheckAttributeValues(name, {value}); }

  // --- The chains of derived items ---

  using TMaker = std::function<TTableItem*(TTableItem* x)>;

  // Shared by the makers and not reset between combinations, so that a name does not recur even
  // after an undo. In DoTestAttrDependencies the map becomes A_filtermap1, the visibility filter
  // A_AttrVisibility2 and the first combination's filter A_filter3.
  int32_t Counter = 0;

  // The item gets a fresh identifier and the name "A_" + base name + the next number.
  TTableItem* AddNumberedItem(TTable* target, std::unique_ptr<TTableItem> item, const std::string& baseName) {
    // The identifier is assigned before the table takes the item over. The move leaves item null,
    // so from there on the pointer returned by the table is the one to use.
    item->SetUID(TUID::CreateUnique());
    item->SetName("A_" + baseName + std::to_string(++Counter));
    item->SetDisplayName(item->Name());
    TTableItem* added = target->AddAttributeWithNode(std::move(item), true, true, TUID::TreeRootId(), 0);
    added->SetDisplayName(std::string(added->ShortName()));
    return added;
  }

  // Flags 2: the conversion raises on errors.
  std::string StrictInternal(const std::string& text, TTable* scope) {
    return FormatForInternal(text, &FApplication->MultiDataSet(), {scope}, KivInternalDetermineTypes, DefaultLoadSave(),
                             nullptr);
  }

  // The expression is nothing but the list name of x, so the copy must show the same value and
  // type as x. It takes its number from the same counter as AddNumberedItem.
  TTableItem* MakeExpressionCopy(TTableItem* x) {
    return AddExpressionAttribute(x->Table(), "A_exprattr" + std::to_string(++Counter), x->ListName());
  }

  // Makes two lookups in the globals table that read from the table of x and returns the second.
  // The chain thus goes on in globals: a maker applied to the result works on that table and no
  // longer on the one of x.
  TTableItem* MakeLookup(TTableItem* x) {
    TTable* source = x->Table();
    TTable* globals = FApplication->MultiDataSet().GetGlobalTable();
    auto withoutLevel = std::make_unique<TAttributeLookup>(globals);
    withoutLevel->OriginalTableName = {{source->UID(), ""}};
    withoutLevel->SetTreeExpression(ToInternal(nullptr, "any(records)." + x->ListName(), {source}), 0);
    TTableItem* first = AddNumberedItem(globals, std::move(withoutLevel), "LookupNoLevel");
    auto withLevel = std::make_unique<TAttributeLookup>(globals);
    withLevel->OriginalTableName = {{source->UID(), ""}};
    TView& tree = *lu::assert_not_null(withLevel->GetViewForTree());
    tree.InsertLevel(std::make_unique<TViewLevel>(&tree), 1)->SetGUIAttribute({{x->UID(), ""}});
    // The second lookup refers to the first by identifier, so the first must already have been
    // added, since AddNumberedItem gives it its final one.
    withLevel->OriginalAttributeNames.push_back({{first->UID(), ""}});
    withLevel->SetTreeExpression("value", 1);
    return AddNumberedItem(globals, std::move(withLevel), "LookupLevel");
  }

  // The new table takes a unique name when the chain already has one of that name.
  TTableItem* MakeJoinItem(TTableItem* x, const std::string& tableName, const std::string& joinText) {
    // The identifier of x is kept to find its counterpart in the new table: the join offers an
    // item of its own for x, known by its origin and the path to it. A null result is caught by
    // the assertion around each maker call in RunCombination.
    const TUID original = x->UID();
    TTableJoin* join = CreateJoinTable(tableName);
    // Uses join->Name() and not tableName, because the table may have been given another name when
    // tableName was taken.
    EditJoin(join->Name(), joinText);
    // The paths are read straight after Initialize, and front() on an empty list is undefined,
    // hence the check in between.
    join->Initialize();
    Check(!join->FPathOriginals.empty(), "");
    return join->FindItemByOriginAndPath(original, join->FPathOriginals.front()->PathId);
  }

  // The switch evaluates to the identifier of x and so stands for x itself; its value must be that
  // of x.
  TTableItem* MakeSwitch(TTableItem* x) {
    auto item = std::make_unique<TTableItemSwitch>(x->Table());
    item->SetExpressionString(StrictInternal("UID(" + x->ListName() + ")", x->Table()));
    return AddNumberedItem(x->Table(), std::move(item), "Switchattr");
  }

  // x is the sole attribute on offer and an empty selection is ruled out, so ResetSelection can
  // settle on x alone. What is returned is an expression copy of the selector, so a chain through
  // this maker gains two items.
  TTableItem* MakeSelector(TTableItem* x) {
    auto item = std::make_unique<TControlSelector>(x->Table());
    item->FAllowEmptySelection = false;
    item->SetAvailableAttributes({x->UID()}, {});
    auto* selector = lu::assert_cast<TControlSelector>(AddNumberedItem(x->Table(), std::move(item), "Selector"));
    selector->ResetSelection();
    return MakeExpressionCopy(selector);
  }

  // Groups by x on an inserted level 1 and reads the value back from the root, level 0. If the
  // grouping level went stale, the root would show the old value of x.
  TTableItem* MakeTreeLevel(TTableItem* x) {
    auto item = std::make_unique<TAttributeAggregate>(x->Table());
    TView& tree = *lu::assert_not_null(item->GetViewForTree());
    tree.InsertLevel(std::make_unique<TViewLevel>(&tree), 1)->SetGUIAttribute({{x->UID(), ""}});
    item->SetTreeExpression("anY(c).value", 0);
    return AddNumberedItem(x->Table(), std::move(item), "treeattrlevel");
  }

  // Unlike MakeTreeLevel this inserts no level and sets none to x; the reference to x is the
  // expression on level 1 itself.
  TTableItem* MakeTreeAttribute(TTableItem* x) {
    auto item = std::make_unique<TAttributeAggregate>(x->Table());
    item->SetTreeExpression(StrictInternal(x->ListName(), x->Table()), 1);
    return AddNumberedItem(x->Table(), std::move(item), "treeattr");
  }

  // The lookup, the three join tables, the switch, the attribute selector, the two tree attributes and
  // the expression copy, in this order.
  std::vector<TMaker> Makers() {
    // An empty tail gives "T1 union (T1 where false)", and the tail " where true" gives "T1 where
    // true". The parts with where false add no records, so x keeps its value in every variant. The
    // strings are captured by copy, because the returned functions outlive this call.
    const auto join = [this](const std::string& tableName, const std::string& tail) {
      return [this, tableName, tail](TTableItem* x) {
        const std::string source = x->Table()->Name();
        return MakeJoinItem(x, tableName, source + (tail.empty() ? " union (" + source + " where false)" : tail));
      };
    };
    // Nine makers at three places in the chain make 9 * 9 * 9 = 729 combinations, so one more
    // maker would raise the number to 1000.
    return {
        [this](TTableItem* x) { return MakeLookup(x); },        join("MergeTable", ""),
        join("MergeTable", " union (globals where false)"),     join("JoinTable", " where true"),
        [this](TTableItem* x) { return MakeSwitch(x); },        [this](TTableItem* x) { return MakeSelector(x); },
        [this](TTableItem* x) { return MakeTreeLevel(x); },     [this](TTableItem* x) { return MakeTreeAttribute(x); },
        [this](TTableItem* x) { return MakeExpressionCopy(x); }};
  }

  static bool AnyContains(const std::set<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts)
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<TTableItem*> AllAttributes() {
    std::vector<TTableItem*> items;
    for (TTable* each : FApplication->MultiDataSet().GetTables())
      for (TTableItem* item : each->GetAttributes()) items.push_back(item);
    return items;
  }

  // What the combinations share. It is made once, before the first undo block opens, so the undo
  // at the end of a combination does not take it away.
  struct TChainSetup {
    TUID Visibility;
    std::string VisibilityExpression;
  };

  // Looks the item up anew at each use and stops the test if it is gone. A pointer kept from an
  // earlier step could refer to an item that a later step has replaced.
  TTableItem* Item(const TUID& uid) { return lu::assert_not_null(FApplication->MultiDataSet().GetAttributeByUID(uid)); }

  // Items are held by identifier, which outlives the undo that closes every combination.
  void RunCombination(const TMaker& outer, const TMaker& middle, const TMaker& inner, const TChainSetup& setup) {
    // Builds the chain filter, count, i1, i2, i3, in which each item reads the one before it. The
    // stages that follow change something near the base and look at i3, the far end. Their order
    // matters, as the text 'test' set at the type change is what the later stages expect.
    StartSubTest("Initialize attributes");
    TTable* t1 = lu::assert_not_null(FApplication->MultiDataSet().GetTableByName("T1"));
    auto made = std::make_unique<TFilterListBox>(t1);
    auto* filter = lu::assert_cast<TFilterListBox>(AddNumberedItem(t1, std::move(made), "filter"));
    filter->SetAttribute({{FMap, ""}});
    filter->FUnavailableHidden = uhShowAll;
    // The filter works on the map with the categories 0 to 9, so "1" and "2" are both valid
    // selections and the count is 2.
    filter->SetSelectedValues({"1", "2"}, StandardFormatSettings);
    const TUID filterUID = filter->UID();
    const TUID count = AddExpressionAttribute(t1, "countfilter", "count(selected(" + filter->ListName() + "))")->UID();
    // The value is checked after every maker, so a failure here tells which of the three links
    // broke and not merely that the end is wrong.
    const TUID i1 = lu::assert_not_null(inner(Item(count)))->UID();
    CheckAttributeValues(Item(i1), {"2"});
    const TUID i2 = lu::assert_not_null(middle(Item(i1)))->UID();
    CheckAttributeValues(Item(i2), {"2"});
    const TUID i3 = lu::assert_not_null(outer(Item(i2)))->UID();
    CheckAttributeValues(Item(i3), {"2"});
    Check(Item(i3)->NumericValueOfRecord(0) == 2.0, "Value not correct");

    StartSubTest("Attribute dependencies");
    // Selecting a third category must raise the count to 3 at the far end, though none of the
    // items in between is touched.
    lu::assert_cast<TFilterListBox>(Item(filterUID))->SetSelectedValues({"1", "2", "3"}, StandardFormatSettings);
    Check(Item(i3)->NumericValueOfRecord(0) == 3.0, "Value not correct");

    StartSubTest("Change attribute type");
    // The base turns from a number into a text, so the links must take over the new type as well
    // as the new value. From here on the count no longer reads the filter.
    SetExpression(lu::assert_cast<TAttributeExpression>(Item(count)), "'test'");
    CheckAttributeValues(Item(i3), {"test"});

    StartSubTest("Re-use attribute state");
    // The impossible time -1 serves as a mark. The tables are then deinitialized and i3 is read:
    // an attribute that had to be initialized afresh would get a real time and lose its mark, so a
    // -1 left on all attributes shows that their earlier state was taken up again.
    for (TTableItem* item : AllAttributes()) item->LastInitializationTime = TDateTime(-1.0);
    FApplication->MultiDataSet().DeInitializeAllTables();
    CheckAttributeValues(Item(i3), {"test"});
    for (TTableItem* item : AllAttributes())
      Check(item->LastInitializationTime.Val() == -1.0, "We didn't re-use an attribute's initialization state");

    StartSubTest("User invisible attribute");
    // i1 may be an item that stands for another, such as a switch, so the visibility is set on
    // what it resolves to.
    TTableItem* first = lu::assert_not_null(Item(i1)->ResolveForTable(0, nullptr));
    first->SetUserVisibilityExpression(setup.VisibilityExpression);
    CheckAttributeValues(Item(i3), {"test"});
    auto* visibility = lu::assert_cast<TFilterListBox>(Item(setup.Visibility));
    // With False selected, the expression any(selected(...)) hides the first link and i3 must come
    // out empty. Selecting True brings the text back without the chain being rebuilt.
    visibility->SetSelectedValues({"False"}, StandardFormatSettings);
    CheckAttributeValues(Item(i3), {""});
    visibility->SetSelectedValues({"True"}, StandardFormatSettings);
    CheckAttributeValues(Item(i3), {"test"});
    // The expression is cleared so that the stages after this one no longer depend on the
    // visibility filter.
    first->SetUserVisibilityExpression("");
    CheckAttributeValues(Item(i3), {"test"});

    StartSubTest("Duplicate attribute");
    // A fixed name makes the name of the copy predictable: the duplicate is looked up below as
    // NameForDuplicate2.
    RenameAttribute(Item(i3), "NameForDuplicate");
    TTableItem* original = Item(i3);
    while (auto* joinItem = dynamic_cast<TTableItemJoin*>(original)) original = joinItem->GetOriginalAttribute();
    // The loop above has followed join items down to the attribute they stand for. When that is a
    // union attribute, the duplicate stage is skipped.
    if (dynamic_cast<TAttributeUnion*>(original) == nullptr) {
      // A join item is copied as its original, in the original's table, not in i3's. Kept: the duplicate
      // task, whose own definition holds, copies a join attribute's resolved item into that item's table.
      const TUID home = original->Table()->UID();
      DuplicateAttribute(Item(i3));
      TTableItem* copy = lu::assert_not_null(FApplication->MultiDataSet().Tables.Find(home))
                             ->FindAttribute(afPath, "NameForDuplicate2", loSearchCurrentTableOnly);
      CheckNotNull(copy, "Object is nullptr");
      Check(ValueText(copy, 0) == ValueText(Item(i3), 0), "values not the same");
      // Removing the stored output and deinitializing the copy forces a new computation. Without
      // both steps the second comparison could be met by the value the first one had already
      // produced.
      lu::assert_not_null(FApplication->DataCache.get())->RemoveItemOutput(copy->UID(), copy->OutputHash());
      copy->DeInitialize("DoTestAttrDependencies");
      Check(ValueText(copy, 0) == ValueText(Item(i3), 0), "values not the same");
    }

    // Every item on the chain logs the base's error when it is computed again. Kept: a failing item
    // logs its fatal error, as every item does, and the runner fails a case on any logged error.
    ExpectLogMessages("Error:", {"Circular reference", "Uses ghost"}, [&] {
      StartSubTest("Circular reference");
      auto* base = lu::assert_cast<TAttributeExpression>(Item(count));
      // The base now reads itself, the shortest possible cycle. The error has to travel over all
      // three links, so it is looked for in i3 and not in the base.
      SetExpression(base, base->ListName());
      Check(AnyContains(Item(i3)->ErrorText(), "Circular reference"),
            "base attribute is circular, we should be in error state");

      StartSubTest("Based on ghost");
      MakeExpressionCopy(Item(count));
      // Renaming a chain of join items renames the base they all stand for.
      DeleteAttribute("T1:" + Item(count)->Name());
      Check(AnyContains(Item(i3)->ErrorText(), "Uses ghost"), "base attribute uses ghost, we should be in error state");
    });
  }

  // Identifier of the map that the filter of every combination selects from.
  // DoTestAttrDependencies sets it before the first RunCombination, which has no other way to
  // reach the map.
  TUID FMap;

  void DoTestAttrDependencies() {
    NewApplication();
    TTable* t1 = CreateEditTable("T1", {});
    const std::vector<TMaker> makers = Makers();
    StartTest("Attribute initializations/dependencies");
    auto map = std::make_unique<TAttributeMap>(t1);
    // RunCombination selects "1", "2" and "3", which have to be among these ten categories.
    for (int32_t i = 0; i < 10; ++i) {
      auto category = std::make_unique<TStringsTypeCluster>();
      category->SetSingleValue(std::to_string(i));
      map->ClusterEngine().InsertCluster(std::move(category), 0);
    }
    FMap = AddNumberedItem(t1, std::move(map), "filtermap")->UID();
    TTable* globals = FApplication->MultiDataSet().GetGlobalTable();
    auto* visibility = lu::assert_cast<TFilterListBox>(
        AddNumberedItem(globals, std::make_unique<TFilterListBox>(globals), "AttrVisibility"));
    visibility->SetValuesExpression("[True, False]");
    // True is selected at the start, so the link that gets the visibility expression is still
    // visible when the expression is first set.
    visibility->SetSelectedValues({"True"}, StandardFormatSettings);
    const TChainSetup setup{visibility->UID(),
                            "any(selected(" + MakeReferenceText(visibility->UID(), "AttrVisibility", 'B') + "))"};
    CreateDashboardWithView(nullptr, "", TUID());
    for (const TMaker& outer : makers)
      for (const TMaker& middle : makers)
        for (const TMaker& inner : makers) {
          // The block is destroyed at the end of each round and takes back what the combination
          // did, including the deletion of the base. The next one starts again from T1 with just
          // the map, and from the visibility filter.
          UndoBlock block(FApplication);
          RunCombination(outer, middle, inner, setup);
        }
  }

  void TestCircularReferences() {
    // Must come first, as NewTableT1 adds its table to the application that is current.
    NewApplication();
    StartSubTest("test circular references");
    NewTableT1();
    AddExpressionAttribute("T1", "E1", "A1");
    Expect("T1:E1", "A1");
    // A member of a cycle logs its error when it is computed. Kept: a failing item logs its fatal
    // error, as every item does, and the runner fails a case on any logged error.
    ExpectLogMessage("Error:", "Circular reference", [&] {
      // A cycle of one: E1 reads itself. Giving it back A1 below must clear the error completely.
      SetExpression(nullptr, "T1:E1", "E1");
      Expect("T1:E1", "Circular reference");
    });
    SetExpression(nullptr, "T1:E1", "A1");
    Expect("T1:E1", "A1");
    AddExpressionAttribute("T1", "E2", "E1");
    Expect("T1:E2", "A1");
    // Kept, as above: both members of the cycle log their fatal error.
    ExpectLogMessage("Error:", "Circular reference", [&] {
      // A cycle of two, as E2 already reads E1. The error must show up in both, whichever is read
      // first.
      SetExpression(nullptr, "T1:E1", "E2");
      Expect("T1:E1", "Circular reference");
      Expect("T1:E2", "Circular reference");
      // Breaking the cycle in one place must heal both members: E2 is not edited and still has to
      // follow E1 to the new value.
      SetExpression(nullptr, "T1:E1", "'VE1'");
      Expect("T1:E1", "VE1");
      Expect("T1:E2", "VE1");
    });
  }

  void TestMoveFilterToAnotherTable() {
    StartSubTest("Move Filter to Another table");
    NewApplication();
    NewTableT1();
    // T2 already has an A1, so the attribute moved there later meets a name that is taken.
    TTableEdit* t2 = CreateEditTable("T2", {"A1"});
    TAttributeExpression* x = AddExpressionAttribute("T1", "X", "A1");
    CreateListBoxFilter(x, "C1");
    // Nothing is selected in C1, so the count is 0, and it depends on the selection and not on the
    // values of X.
    TAttributeExpression* x2 = AddExpressionAttribute("T1", "X2", "count(Selected(C1))");
    CheckEqualText(ValueText(x2, 0), "0", "");
    // X now reads the ghost that the move left, and logs it; the count does not depend on X's values.
    // Kept: a failing item logs its fatal error, as every item does, and the runner fails a case on
    // any logged error.
    ExpectLogMessage("Error:", "Uses ghost", [&] {
      // The move breaks X, which still refers to A1 of T1. Were the error passed on through the
      // filter, X2 would show it instead of 0.
      ChangeAttributeTable(FindAttr("T1:A1"), t2);
      CheckEqualText(ValueText("T1:X2", 0), "0", "");
    });
  }

  void TestMapSettingsDependencies() {
    NewApplication();
    StartTest("test map attribute dependencies on settings, dependencies on map shouldn't re-use as map has changed");
    NewTableT1();
    NewAttribute("T1:A1", "A1_map", "map");
    // Starts from an empty map, so that Cat1 is the one category whose strings decide the result.
    ClearMapClusters("T1:A1_map");
    AddMapCluster("T1:A1_map", "Cat1");
    AddClusterStrings("T1:A1_map", "Cat1", "value1");
    // The map is deinitialized by hand after its categories were edited, and again after the
    // second edit below; without this the new categories need not be noticed.
    FindAttr("T1:A1_map")->DeInitialize("change map");
    AddExpressionAttribute("T1", "E1", "applymap(uid(A1_map), 'value1') = 'Cat1'");
    Expect("T1:E1", "True");
    RemoveClusterString("T1:A1_map", "Cat1", "value1");
    AddClusterStrings("T1:A1_map", "Cat1", "value2");
    FindAttr("T1:A1_map")->DeInitialize("change map");
    // value1 has left Cat1, so applymap no longer gives that category and the comparison turns
    // false. The expression of E1 is unchanged, so a result reused from the earlier reading would
    // still say True.
    Expect("T1:E1", "False");
  }

  void TestDependenciesWithErrors() {
    NewApplication();
    StartTest("test dependencies with errors");
    NewTableT1();
    AddExpressionAttribute("T1", "E1", "2");
    AddExpressionAttribute("T1", "E2", "3");
    AddExpressionAttribute("T1", "E3", "E1 * E2");
    Expect("T1:E3", "6");
    // The message starts with E3, where the multiplication fails, and not with E1, whose text
    // value is valid by itself.
    const std::string broken = "T1.E3 => " + IncompatibleTypesText("text", "integer");
    StartSubTest("break E3 by changing type of E1");
    // Kept: a failing item logs its fatal error, as every item does, and the runner fails a case on
    // any logged error.
    ExpectLogMessage("Error:", "Incompatible types", [&] {
      // The quotes make E1 a text, so E1 * E2 becomes a text times an integer.
      SetExpression(nullptr, "T1:E1", "'2'");
      Expect("T1:E3", broken);
    });
    StartSubTest("fix E3 by restoring type of E1");
    SetExpression(nullptr, "T1:E1", "2");
    Expect("T1:E3", "6");
    StartSubTest("fix+break E3 without checking value inbetween");
    // E1 is broken and repaired before E3 is read. E3 is never computed in the broken state, so no
    // error is logged and no ExpectLogMessage is needed.
    SetExpression(nullptr, "T1:E1", "'2'");
    SetExpression(nullptr, "T1:E1", "2");
    Expect("T1:E3", "6");
    StartSubTest("fix+break E3 without checking value inbetween (different value)");
    SetExpression(nullptr, "T1:E1", "'2'");
    // Repairs E1 with another number: 4 * 3 = 12. A leftover 6 would reveal that E3 had gone back
    // to its result from before the break.
    SetExpression(nullptr, "T1:E1", "4");
    Expect("T1:E3", "12");
  }
};

// The calls share one tester, so Counter and FMap live on from test to test, and an exception that
// leaves one test keeps those after it from running.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestAggregateSortExpression();
    tester.TestHtmlPanelExpression();
    tester.TestOverlayTextExpression();
    tester.TestOverlayHintExpression();
    tester.TestLevelSortExpression();
    tester.DoTestAttrDependencies();
    tester.TestCircularReferences();
    tester.TestMoveFilterToAnotherTable();
    tester.TestMapSettingsDependencies();
    tester.TestDependenciesWithErrors();
  });
}

}  // namespace DudizezAzevoz::UTestExpressionDependencies
