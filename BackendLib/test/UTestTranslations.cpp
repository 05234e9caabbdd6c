// Translations: the locale item's hash follows the language, translate and displayname in
// expressions, the node.js translation process, and the list of an application's translatable texts.
#include "application/document/UApplication.h"
#include "application/document/UApplicationStrings.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlSelector.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "translation/UTranslatorNode.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLabel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTranslations {

// Checks translation at three depths: through the application's locale item inside expressions,
// directly on a node.js translator, and in the collected list of an application's texts. The
// dictionary here serves the expression case and the translator case, which holds both paths to
// the same answers. The cases that need an application begin with NewApplication, then set the
// language or build tables before evaluating anything. The listing case builds one object for each
// place a text can come from, plus unused counterparts, and compares the whole list at the end.
const char* const HelloWorld = R"({"hello": "world"})";

struct MyTester : TTester {
  // Looks the item up again at each call, so it belongs to whatever application FApplication holds
  // at that moment, also after NewApplication.
  TTableItemLocale& Locale() { return *lu::assert_not_null(FApplication->GetTableItemLocale(*FNoDependencies)); }

  void TestLocaleTableItem() {
    StartTest("Test Locale table item");
    NewApplication();
    Locale().SetLocale("en");
    const luhash_t english = Locale().OutputHash();
    // This case loads no dictionary, so the text stands for itself and only {{count}} is filled
    // in, from the name and value that follow it.
    ExpectTrue("translate('I have {{count}} apples', 'count', '3') = 'I have 3 apples'");
    Locale().SetLocale("de");
    const luhash_t german = Locale().OutputHash();
    // A difference in either half makes the hashes different, hence the "or".
    Check(german.FFirst != english.FFirst || german.FSecond != english.FSecond, "Outputhash should change");
  }

  void TestTranslationsInExpressions() {
    StartTest("TranslationsInExpressions");
    StartSubTest("Set up");
    NewApplication();
    // Must follow NewApplication and precede the expressions below, which depend on this
    // dictionary.
    Locale().setEndUserState("en", HelloWorld);
    StartSubTest("translated string gets translated");
    ExpectTrue("translate('hello') = 'world'");
    StartSubTest("untranslated string is left as-is");
    ExpectTrue("translate('bye') = 'bye'");
    StartSubTest("non-constant string gives an error");
    // The argument is a function call, not a literal, so it is refused although its value never
    // varies.
    CheckExpressionError("translate(text('constant'))");
    StartSubTest("Replacements work");
    // Names and values alternate after the text: '1' gives 'a', '2' gives 'b', '3' gives 'c'.
    ExpectTrue("translate('{{1}} {{2}} {{3}}', '1', 'a', '2', 'b', '3', 'c') = 'a b c'");
    StartSubTest("translated functions work - displayname");
    CreateEditTable("T1", {});
    TAttributeExpression* expr = AddExpressionAttribute("T1", "expr", "7");
    // The display name is a key of the dictionary, so displayname yields "world"; the attribute's
    // name "expr" and its value 7 play no part.
    expr->SetDisplayName("hello");
    ExpectTrue("displayname('" + AttributeReferenceText(*expr, false, 'A') + "') = 'world'");
  }

  void TestExternalTranslationLibrary() {
    StartTest("ExternalTranslationLibrary");
    StartSubTest("Setup");
    // Takes the language and dictionary directly, so this case needs neither an application nor a
    // locale item.
    TTranslatorNode translator("en", HelloWorld);
    StartSubTest("translated string gets translated");
    CheckEqualText(translator.Translate("hello", {}), "world", "");
    StartSubTest("untranslated string is left as-is");
    CheckEqualText(translator.Translate("bye", {}), "bye", "");
    StartSubTest("Replacements work");
    CheckEqualText(translator.Translate("{{1}} {{2}} {{3}}", {{"1", "a"}, {"2", "b"}, {"3", "c"}}), "a b c", "");
  }

  TTableItem* Item(TTable* table, const std::string& name) {
    TTableItem* item = FindAttr(table->Name() + ":" + name);
    // Throwing here lets callers dereference the result without a check of their own.
    if (!item) throw std::runtime_error("Object is nullptr");
    return item;
  }
  static TTableItemRef Ref(const TTableItem* item) { return TTableItemRef{{item->UID(), ""}}; }
  static TControlRef ControlRef(const TTableItem* item) {
    TControlRef ref;
    ref.UID = item->UID();
    return ref;
  }

  void TestListingApplicationStrings() {
    StartTest("TestListingApplicationStrings");
    StartSubTest("Set up");
    NewApplication();
    TTable* t1 = CreateEditTable("T1", {});
    // The names flep and flap are expected in the list, the record values are not.
    AddDataAttribute(t1, "flep", {"q", "c", "c", "d", "d", "d", "e", "f", "g", ""}, adtString);
    AddDataAttribute(t1, "flap", {"2", "0", "99", "5", "6", "7", "8", "9", "10", "4"}, adtInteger);
    // Referred to by nothing, so its name must stay out of the list.
    AddExpressionAttribute(t1, "expressionThatIsUnused", "");
    AddExpressionAttribute(t1, "expressionWithTranslateCall", "translate('expression text')");
    // Both translated texts are expected, but not the blanks between them, which are outside any
    // translate call.
    AddExpressionAttribute(t1, "expressionWithTwoTranslateCallWithExtraWhitespace",
                           "translate('expression text1') + \"    \" + translate('expression text2')");
    // Brings the name expressionWithTranslateCall into the list, while its own name is not
    // expected.
    AddExpressionAttribute(t1, "expressionWithDisplayNameCall", "displayname(uid(expressionWithTranslateCall))");
    // Their expressions are empty, so only their names can be listed, each through the one use it
    // gets below.
    for (const char* name : {"expressionForSizeMethod", "expressionForProcessGraphFilters", "expressionForInSelectorAll",
                             "expressionForInSelectorMore"})
      AddExpressionAttribute(t1, name, "");
    auto* selector = dynamic_cast<TControlSelector*>(NewAttribute("T1:Flep", "ControlSelector", "LUControlSwitch"));
    CheckNotNull(selector, "");
    // One attribute in each list, so overlooking either list would show as one missing name.
    selector->SetAvailableAttributes({Item(t1, "expressionForInSelectorAll")->UID()},
                                     {Item(t1, "expressionForInSelectorMore")->UID()});
    TAttributeExpression* endUser = AddExpressionAttribute(t1, "expressionForInEndUserAttributes", "");
    t1->FViewerAttributesList.emplace_back(endUser->UID(), "");
    auto* flep = dynamic_cast<TAttribute*>(Item(t1, "flep"));
    // filterUnused is never placed on a dashboard or view and is not expected; the other three are
    // placed below.
    for (const char* name : {"filterUnused", "filterTop", "filterRight", "filterHeader"})
      CreateControl({flep}, name, "LUListBox");
    // The std::string loop variable makes the comparison below compare texts, not pointers.
    for (const std::string group : {"ListedGroup", "NonListedGroup"}) {
      const std::string member = group == "ListedGroup" ? "expressionInListedGroup" : "expressionInNonListedGroup";
      TAttributeExpression* attribute = AddExpressionAttribute(t1, member, "");
      NewAttributeGroup({"T1:" + member});
      // The new group is found by its default name, so it is renamed before the next round creates
      // another.
      Rename("T1:New group", group);
      // Both members go into this list, so both names are expected, even that of the group that is
      // not displayed.
      t1->FViewerAttributesList.emplace_back(attribute->UID(), "");
    }
    // Only this group's name is expected; NonListedGroup keeps its setting and is absent below.
    FindAttributeGroup("T1:ListedGroup")->DisplayInViewer = true;

    TTableJoin* j1 = CreateJoinTable("J1", nullptr);
    // Everything placed on the dashboards from here on is looked up through J1, so the join has to
    // include T1 first.
    EditJoin("J1", "T1 where true");

    auto [viewItem, view] = CreateDashboardWithView(nullptr, "D1", j1->UID());
    SetViewLevels(view, {{"Floep", {Item(j1, "flep"), Item(j1, "flap")}}}, "Bar_chart");
    TDashboardItemProcessGraph* graph = CreateDashboardWithProcessGraph(nullptr, "D2", TUID());
    // The only use of expressionForProcessGraphFilters.
    graph->Settings->EventLogSettings.CaseId = Ref(Item(j1, "expressionForProcessGraphFilters"));
    TDashboard* d1 = lu::assert_not_null(viewItem->GetDashboard());
    // Filters sit in three places, two on the dashboard and one on the view item itself, each with
    // its own control.
    d1->FiltersTop.FiltersList.push_back(ControlRef(Item(j1, "filterTop")));
    d1->FiltersRight.FiltersList.push_back(ControlRef(Item(j1, "filterRight")));
    viewItem->FiltersHeader.FiltersList.push_back(ControlRef(Item(j1, "filterHeader")));
    view->Settings.UserSizeMethod = usersizeSum;
    view->Settings.UserSizeAttribute = Ref(Item(j1, "expressionForSizeMethod"));
    TViewLevel* first = view->GetLevel(0);
    AddOverlay(first, TOverlayKind("OverlayLabel"), "overlayWithSizeMethod");
    // The label names no attribute; the size settings of the view above are what connect
    // sizemethod to expressionForSizeMethod.
    lu::assert_cast<TOverlayLabel>(FindOverlay(first, "overlayWithSizeMethod"))->Expression.Text() = "sizemethod";

    StartSubTest("Verify listing");
    // Texts stand in byte order, capitals first, and once each, although flep is used by a level
    // and by several controls. "New menu", "New tab" and "No visible data" are set nowhere in this
    // case. A new source of texts in the application therefore changes this list too.
    CheckContainerEqual(ListApplicationStrings(*FApplication),
                        {"D1",
                         "D2",
                         "ListedGroup",
                         "New menu",
                         "New tab",
                         "No visible data",
                         "Tarvex Test Framework",
                         "expression text",
                         "expression text1",
                         "expression text2",
                         "expressionForInEndUserAttributes",
                         "expressionForInSelectorAll",
                         "expressionForInSelectorMore",
                         "expressionForProcessGraphFilters",
                         "expressionForSizeMethod",
                         "expressionInListedGroup",
                         "expressionInNonListedGroup",
                         "expressionWithTranslateCall",
                         "filterHeader",
                         "filterRight",
                         "filterTop",
                         "flap",
                         "flep",
                         "processgraph1",
                         "view1"});
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // The four cases run in this order on one tester.
  helper([](MyTester& tester) {
    tester.TestLocaleTableItem();
    tester.TestTranslationsInExpressions();
    tester.TestExternalTranslationLibrary();
    tester.TestListingApplicationStrings();
  });
}

}  // namespace DudizezAzevoz::UTestTranslations
