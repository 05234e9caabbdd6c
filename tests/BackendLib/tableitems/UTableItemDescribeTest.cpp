/*
 * Checks what table items tell about themselves: their JSON description, samples of their values,
 * whether they match a search text, and the design warnings they report. The fixture adds items to
 * the Orders table of a test application, and two small item classes let a test choose what an
 * item resolves to. Initialization matters throughout: describing an item leaves it uncomputed,
 * while samples and searches may compute it or use stored results. Descriptions are compared with
 * JSON text or stored files, and warnings are collected through callbacks into comparable records.
 */
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributePlain.h"
#include "controls/UControlButton.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableSystem.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "fixtures/tableitems/OrdersApplicationTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::NameUID;
using lu_test::tableitems::TTestTable;
using testing::ElementsAre;
using testing::IsEmpty;

// A control whose filter attribute a test chooses; its other values are those of every control.
class TDescribedControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  std::string TypeName() const override { return "TDescribedControl"; }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  // Null until a test sets the field, which stands for a control without a valid attribute.
  TTableItem* FindFilterAttribute() const override { return FFilterAttribute; }

  TTableItem* FFilterAttribute = nullptr;

 protected:
  // Sets default display settings and nothing more, so the control can be initialized without
  // data.
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// An attribute that stands for another one, as a join item stands for its original.
class TStandInAttribute : public TAttributePlain {
 public:
  using TAttributePlain::TAttributePlain;
  std::string TypeName() const override { return "TStandInAttribute"; }
  // Null until a test sets the original.
  TTableItem* ResolveForTable(TBaseOptions, const TTable*) override { return FOriginal; }

  TTableItem* FOriginal = nullptr;
};

// The application around the items described.
class TableItemDescribe : public lu_test::TOrdersApplicationTest {
 protected:
  // The table owns the new attribute; the returned pointer stays usable as long as the table holds
  // it.
  TAttributePlain* AddPlain(const std::string& name, TAttributeDataType type, std::vector<std::string> values) {
    return Add(std::make_unique<TAttributePlain>(nullptr, name, type, std::move(values)), name);
  }
  TDescribedControl* AddControl(const std::string& name) { return Add(std::make_unique<TDescribedControl>(nullptr), name); }

  // Samples come as a JSON array; this turns it into plain strings for the matchers.
  static std::vector<std::string> Texts(TJSONArray array) { return ParseJSONStringArray(array.GetJSON()); }
};

// ---- Description ----

// The description as stored beside the test program, pretty-printed so that a change shows by line.
void ExpectGolden(const std::string& name, TJSONObject object) {
  const std::string text = PrettyPrintJSON(object.GetJSON()) + "\n";
  // With this variable set to a folder, the current description is written there instead of
  // compared, and the test counts as skipped. The skip leaves just this function, so code after
  // the call would still run.
  if (const char* folder = std::getenv("LUMORA_WRITE_GOLDEN")) {
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << text;
    GTEST_SKIP() << "written";
  }
  const std::filesystem::path path = lu_test::RunningProgramFolder() / "data/tableitems" / name;
  // Read in binary, as it was written, so that line endings are compared unchanged.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
}

TEST_F(TableItemDescribe, PlainAttributeAsStored) {
  TAttributePlain* amount = AddPlain("Amount", adtInteger, {"3", "1", "2", "1"});
  amount->FAvailability = aaPrivate;
  // The description does not compute, so the attribute has to be initialized first for its
  // computed parts to appear.
  amount->EnsureInitialized();
  ExpectGolden("describe_plain_attribute.json", amount->InfoToJSON());
}

TEST_F(TableItemDescribe, MetricAsStored) {
  auto metric = std::make_unique<TTableItemMetric>(nullptr, std::make_unique<TTableItemMetric::TSettings>());
  TTableItemMetric* total = Add(std::move(metric), "Total");
  total->SetExpression("1 + 2");
  total->FDisplayName = "Total of orders";
  lu_test::Quietly([&] { total->EnsureInitialized(); });
  ExpectGolden("describe_metric.json", total->InfoToJSON());
}

TEST_F(TableItemDescribe, BriefDescriptionEndsAfterProper) {
  TAttributePlain* amount = AddPlain("Amount", adtInteger, {"1"});
  TJSONObject object;
  // The flag asks for the brief form, which stops after "proper".
  amount->AddInfoToJSON(object, true);
  EXPECT_EQ(object.GetJSON(),
            R"({"type":"attribute","subtype":"AttributePlain","typename":"AttributePlain",)"
            R"("data":{"isfilter":false,"isaction":false,"ismetric":false,"iscontrol":false,"isunion":false,)"
            R"("isinvariant":false,"invariantsucces":false},"proper":true})");
  // Describing the attribute has not computed it.
  EXPECT_FALSE(amount->Initialized());
}

TEST_F(TableItemDescribe, FailedItemIsNotProperAndHasNoDataType) {
  TAttributePlain* amount = AddPlain("Amount", adtInteger, {"1"});
  lu_test::Quietly([&] {
    amount->EnsureInitialized();
    // The error is put in by hand after the computation, so the item is initialized and yet
    // failed.
    amount->FFatalErrors.insert("Broken.");
  });
  const std::string json = amount->InfoToJSON().GetJSON();
  EXPECT_THAT(json, testing::HasSubstr(R"("proper":false)"));
  EXPECT_THAT(json, testing::Not(testing::HasSubstr("datatype")));
}

TEST_F(TableItemDescribe, ControlNamesItsAttribute) {
  TDescribedControl* region = AddControl("Region");
  // The two halves are written as 16 hexadecimal digits each, so 0xA and 0xB give the 32 digits
  // expected below.
  region->FAttributeName.UID = TUID(0xA, 0xB);
  const std::string json = region->InfoToJSON().GetJSON();
  EXPECT_THAT(json, testing::HasSubstr(R"("isfilter":true,"isaction":false,"ismetric":false,"iscontrol":true)"));
  EXPECT_THAT(json, testing::EndsWith(R"("attributename":"000000000000000A000000000000000B"})"));
}

// An invariant tells whether it holds; one not computed yet counts as holding, as the description
// never computes.
TEST_F(TableItemDescribe, InvariantsTellWhetherTheyHold) {
  // NotComputedYet and Fails have the same false expression and type; just the initialization
  // makes the second one report failure.
  const struct {
    const char* name;
    const char* expression;
    TInvariantType type;
    bool initialize;
    const char* flags;
  } rows[] = {
      {"NoInvariant", "1 = 1", itNone, true, R"("isinvariant":false,"invariantsucces":false)"},
      {"NotComputedYet", "1 = 2", itError, false, R"("isinvariant":true,"invariantsucces":true)"},
      {"Holds", "1 = 1", itWarning, true, R"("isinvariant":true,"invariantsucces":true)"},
      {"Fails", "1 = 2", itError, true, R"("isinvariant":true,"invariantsucces":false)"},
  };
  // An invariant type turns an expression into a check; with itNone even a true expression reports
  // no success.
  for (const auto& row : rows) {
    auto* check = Add(std::make_unique<TAttributeExpression>(nullptr), row.name);
    check->SetExpression(row.expression);
    check->SetInvariantType(row.type);
    if (row.initialize) lu_test::Quietly([&] { check->EnsureInitialized(); });
    TJSONObject object;
    check->AddInfoToJSON(object, true);
    EXPECT_THAT(object.GetJSON(), testing::HasSubstr(row.flags)) << row.name;
    // Also shows that the row that was not initialized stays so after its description.
    EXPECT_EQ(check->Initialized(), row.initialize) << row.name;
  }
}

// ---- Value samples ----

TEST_F(TableItemDescribe, SamplesMatchingTheSearchFirst) {
  // Value indexes follow the sorted values.
  TAttributePlain* city = AddPlain("City", adtString, {"Oslo", "Amsterdam", "Berlin", "Oslo"});
  // The search ignores case: "sL" is found in Oslo, which moves to the front. The others follow in
  // sorted order, and the repeated Oslo appears once.
  EXPECT_THAT(Texts(city->ValueSamplesJSON(true, "sL")), ElementsAre("Oslo", "Amsterdam", "Berlin"));
  EXPECT_THAT(Texts(city->ValueSamplesJSON(true, "")), ElementsAre("Amsterdam", "Berlin", "Oslo"));
}

TEST_F(TableItemDescribe, SamplesAreAtMostFiveAndSkipBlankTexts) {
  // Of the nine values two are blank, and the five samples are the first of the rest in sorted
  // order.
  TAttributePlain* code = AddPlain("Code", adtString, {" ", "a", "", "b", "c", "d", "e", "f", "g "});
  Orders->FDataCount = 9;
  EXPECT_THAT(Texts(code->ValueSamplesJSON(true, "")), ElementsAre("a", "b", "c", "d", "e"));
  // Spaces around a text do not make it blank, and the sample shows them unchanged.
  code->SetValues(adtString, {" g ", "", "  "});
  EXPECT_THAT(Texts(code->ValueSamplesJSON(true, "")), ElementsAre(" g "));
  code->SetValues(adtString, {"e", "f", "g", "h", "a", "b", "c", "d", "x"});
  // The match x is last in sorted order, yet it takes the first of the five places and leaves four
  // for the others.
  EXPECT_THAT(Texts(code->ValueSamplesJSON(true, "x")), ElementsAre("x", "a", "b", "c", "d"));
  code->SetValues(adtString, {"", " "});
  EXPECT_THAT(Texts(code->ValueSamplesJSON(true, "x")), IsEmpty());
}

TEST_F(TableItemDescribe, SamplesOfNumbersAreTheirRange) {
  std::vector<std::string> values;
  // Added from 10 down to 1, so the range below relies on the sorted value indexes and not on the
  // order of the records.
  for (int i = 10; i >= 1; --i) values.push_back(std::to_string(i));
  Orders->FDataCount = 10;
  TAttributePlain* amount = AddPlain("Amount", adtInteger, values);
  // Formats a value index the way the attribute displays it, so the expected texts do not depend
  // on the number format.
  const auto shown = [&](TValueIndex v) { return amount->ValueToDisplayString(v, amount->FComputedDisplaySettings); };
  // Index 0 is the value 1 and index 9 the value 10. The search text has no influence on a range.
  EXPECT_THAT(Texts(amount->ValueSamplesJSON(true, "7")), ElementsAre(shown(0) + " - " + shown(9)));
  // Confirms numeric order: sorted as text, 10 would come directly after 1.
  EXPECT_THAT(shown(9), testing::HasSubstr("10"));
  amount->SetValues(adtInteger, {"4", "4", "4", "4"});
  // With a single distinct value there is no range, just that value.
  EXPECT_THAT(Texts(amount->ValueSamplesJSON(true, "")), ElementsAre(shown(0)));
  amount->SetValues(adtInteger, {});
  // No values and no records: the samples are empty instead of a range without ends.
  Orders->FDataCount = 0;
  EXPECT_THAT(Texts(amount->ValueSamplesJSON(true, "")), IsEmpty());
}

TEST_F(TableItemDescribe, SamplesWithoutInitializingAreUninitialized) {
  TAttributePlain* city = AddPlain("City", adtString, {"Oslo"});
  // The first argument forbids initializing, so a marker text comes back in place of values.
  EXPECT_THAT(Texts(city->ValueSamplesJSON(false, "")), ElementsAre("'uninitialized"));
  EXPECT_FALSE(city->Initialized());
  EXPECT_THAT(Texts(city->ValueSamplesJSON(true, "")), ElementsAre("Oslo"));
  EXPECT_TRUE(city->Initialized());
  // Once computed the samples need no initialization.
  EXPECT_THAT(Texts(city->ValueSamplesJSON(false, "")), ElementsAre("Oslo"));
}

// The item that another stands for is computed already: the stand-in is computed for its samples.
TEST_F(TableItemDescribe, SamplesWithoutInitializingOfAComputedOriginal) {
  TAttributePlain* original = AddPlain("City", adtString, {"Oslo"});
  TStandInAttribute* standIn =
      Add(std::make_unique<TStandInAttribute>(nullptr, "Town", adtString, std::vector<std::string>{"Oslo"}), "Town");
  standIn->FOriginal = original;
  // The original is not computed either at this point, so the marker is returned.
  EXPECT_THAT(Texts(standIn->ValueSamplesJSON(false, "")), ElementsAre("'uninitialized"));
  original->EnsureInitialized();
  EXPECT_THAT(Texts(standIn->ValueSamplesJSON(false, "")), ElementsAre("Oslo"));
  EXPECT_TRUE(standIn->Initialized());
}

TEST_F(TableItemDescribe, SamplesWithoutInitializingComeFromTheDataCache) {
  // The store is held by the test and not by the application, so its contents outlive the first
  // application.
  auto store = std::make_shared<lu_test::TDataCacheStore>();
  {
    // The block ends the loan before the application and its cache are destroyed below.
    const lu_test::TLentDataCache lent(store, App->DataCache);
    TAttributePlain* first = AddPlain("City", adtString, {"Oslo", "Bergen"});
    first->EnsureInitialized();
    // Makes sure the first application really stored a state, as otherwise the second part would
    // have nothing to find.
    ASSERT_EQ(App->DataCache->GetInitializationStates(first->UID()).size(), 1u);
  }

  // The same application opened again finds the values in the cache.
  App.reset();
  // Builds the application anew; the attribute added next has the same name and values as before,
  // so its cached result applies.
  SetUp();
  const lu_test::TLentDataCache lent(store, App->DataCache);
  TAttributePlain* city = AddPlain("City", adtString, {"Oslo", "Bergen"});
  EXPECT_THAT(Texts(city->ValueSamplesJSON(false, "")), ElementsAre("Bergen", "Oslo"));
  // One load of an output from the store shows that the samples came from the cache and were not
  // computed.
  EXPECT_EQ(store->OutputLoads(), 1);
}

TEST_F(TableItemDescribe, ListNameWithTable) {
  TAttributePlain* city = AddPlain("City", adtString, {"Oslo"});
  EXPECT_EQ(city->ListNameWithTable(true), "Orders: City");
  EXPECT_EQ(city->ListNameWithTable(false), "City");
}

// ---- Search ----

TEST_F(TableItemDescribe, SearchFindsTheTranslatedNameOrATextValue) {
  TAttributePlain* city = AddPlain("City", adtString, {"Amsterdam", "Oslo"});
  TAttributePlain* amount = AddPlain("Amount", adtInteger, {"17", "3"});
  // The locale text maps names to their translations for the end user.
  App->GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", R"({"City": "Stad", "Amount": "Bedrag"})");

  EXPECT_TRUE(city->MatchesSearchText("STAD", NoDependencyTracking));
  // Once a translation exists, the untranslated name no longer matches.
  EXPECT_FALSE(city->MatchesSearchText("city", NoDependencyTracking));
  // Found in the value Oslo, as part of the text and regardless of case.
  EXPECT_TRUE(city->MatchesSearchText("osl", NoDependencyTracking));
  // An empty search text matches.
  EXPECT_TRUE(city->MatchesSearchText("", NoDependencyTracking));
  // Values of items that are no text are not searched.
  EXPECT_FALSE(amount->MatchesSearchText("17", NoDependencyTracking));

  // Another locale text makes the translator anew.
  App->GetTableItemLocale(NoDependencyTracking)->setEndUserState("de", R"({"City": "Ort"})");
  // The new translations apply at once, and the Dutch name from before is forgotten.
  EXPECT_TRUE(city->MatchesSearchText("ort", NoDependencyTracking));
  EXPECT_FALSE(city->MatchesSearchText("stad", NoDependencyTracking));
}

TEST_F(TableItemDescribe, SearchReportsTheLocaleItem) {
  TAttributePlain* city = AddPlain("City", adtString, {"Oslo"});
  App->GetTableItemLocale(NoDependencyTracking)->setEndUserState("en", "");
  std::vector<TUID> reported;
  // The callback receives the items that the answer depends on. The locale item is reported even
  // though its text is empty and nothing matches.
  city->MatchesSearchText("x", TDependencyCallback([&](const TUID& uid) { reported.push_back(uid); }));
  EXPECT_THAT(reported, ElementsAre(App->GetTableItemLocale(NoDependencyTracking)->UID()));
}

// ---- Design warnings ----

struct TWarning {
  std::string Path;
  std::string Message;
  TApplicationIssueTypeDef Type;
  bool operator==(const TWarning&) const = default;
};

// GoogleTest finds this function by its name and uses it to show a warning when a comparison
// fails.
void PrintTo(const TWarning& w, std::ostream* out) { *out << w.Path << " | " << w.Message << " | " << w.Type; }

// The warnings of the whole table, in the order in which it reports them.
std::vector<TWarning> Warnings(TTable& table) {
  std::vector<TWarning> result;
  table.WarningsJson([&](const TApplicationIssue& issue) {
    result.push_back({issue.ItemPath, issue.Message, issue.Type});
  });
  return result;
}

// The same for a single item.
std::vector<TWarning> Warnings(TTableItem& item) {
  std::vector<TWarning> result;
  item.ReportWarnings([&](const TApplicationIssue& issue) {
    result.push_back({issue.ItemPath, issue.Message, issue.Type});
  });
  return result;
}

TEST_F(TableItemDescribe, WarningsInTheirOrder) {
  TAttributePlain* city = AddPlain("City", adtString, {"Oslo"});
  Add(std::make_unique<TTableItemGhost>(nullptr), "Gone");
  auto* hiddenGhost = Add(std::make_unique<TTableItemGhost>(nullptr), "HiddenGone");
  // Neither this hidden ghost nor the temporary one below gives a warning; of the three ghosts
  // just Gone is reported.
  hiddenGhost->FAvailability = aaHidden;
  auto tempGhost = std::make_unique<TTableItemGhost>(nullptr);
  tempGhost->TempAttributeFor = taTableFilter;
  Add(std::move(tempGhost), "TempGone");

  // Links to B, which does not link back; names itself; has no attribute.
  TDescribedControl* a = AddControl("A");
  TDescribedControl* b = AddControl("B");
  // The link goes one way, from A to B, which is what the first warning about A reports.
  a->FLinkedFilters.push_back({{b->UID(), "B"}});
  a->FDefaultValue.SetText("'x'");
  // In an expression an item is referred to by its UID between two escape characters, so here A
  // names itself.
  a->FFilterExpression.SetText("value = \x1b" + a->UID().ToString() + "\x1b");
  // Links nowhere and has an attribute: nothing to say.
  b->FDefaultValue.SetText("'y'");
  b->FFilterAttribute = city;
  // Its values come from an expression.
  TDescribedControl* c = AddControl("C");
  // C has no attribute, but a control with a values expression does not need one.
  c->FValuesExpression.SetText("'a'");

  const std::string aPath = "Orders.A";
  EXPECT_THAT(Warnings(*Orders),
              ElementsAre(TWarning{"Orders.Gone", "Ghost.", pmGenericWarning},
                          TWarning{aPath, "Linked controls list contains control which doesn't link back: " + b->LogName(),
                                   pmControlMismatchedDefaultValues},
                          TWarning{aPath, "In control expressions 'selfcontrol' should be used instead of the control's name.",
                                   pmDeprecated},
                          TWarning{aPath, "Control has no valid attribute.", pmFilterError}));

  // Without B's default only some linked controls have one.
  b->FDefaultValue.Clear();
  EXPECT_THAT(Warnings(*b), IsEmpty());
  // A has a default and the linked B no longer does. A keeps its other warnings as well, hence the
  // check for this one alone.
  EXPECT_THAT(Warnings(*a), testing::Contains(TWarning{
                                aPath, "Only some of the linked controls have a default value expression, this should be all or none.",
                                pmControlMismatchedDefaultValues}));
}

// The warnings about attributes come before the ghost's, and those of list filters before the other
// control warnings; the kinds that need no attribute do not miss one.
TEST_F(TableItemDescribe, WarningsOfAttributesAndFilterKinds) {
  auto* readOnly = Add(std::make_unique<TFilterListBox>(nullptr), "Locked");
  readOnly->FReadOnly = true;
  // Without a values expression this filter would be reported for its missing attribute too.
  readOnly->FValuesExpression.SetText("'a'");
  auto* editable = Add(std::make_unique<TFilterListBox>(nullptr), "Open");
  editable->FValuesExpression.SetText("'a'");
  auto* aggregate = Add(std::make_unique<TAttributeAggregate>(nullptr), "Total");
  ASSERT_NE(aggregate->GetViewForTree(), nullptr);
  // Both filters are active on the aggregate, but the expected warning names just the read-only
  // one.
  for (TTableItem* filter : std::vector<TTableItem*>{editable, readOnly})
    aggregate->GetViewForTree()->Settings.ActiveFiltersList.push_back({{filter->UID(), filter->Name()}});

  auto* source = Add(std::make_unique<TAttributeDatasource>(nullptr), "Code");
  source->FFormatSettings.AutoDetect = true;
  // The expression refers to its own attribute by UID instead of using 'selfattribute' or 'value'.
  source->FAnonymizeExpression.SetText("left(\x1b" + source->UID().ToString() + "\x1b, 2)");
  auto* lookup = Add(std::make_unique<TAttributeLookup>(nullptr), "Looked");
  const TUID twice = NameUID("Twice");
  // Twice is listed three times, and each repetition after the first gives a warning, hence the
  // two equal entries expected below.
  for (const TUID& uid : {twice, NameUID("Once"), twice, twice}) lookup->OriginalAttributeNames.push_back({{uid, ""}});
  Add(std::make_unique<TTableItemGhost>(nullptr), "Gone");

  auto* levels = Add(std::make_unique<TFilterListBox>(nullptr), "Levels");
  levels->FLevelFilter = true;
  levels->FValuesExpression.SetText("'a'");
  // A button has no attribute and is not reported for it.
  Add(std::make_unique<TControlButton>(nullptr), "Button");
  auto* coloured = Add(std::make_unique<TFilterListBox>(nullptr), "Coloured");
  // Has neither an attribute nor a values expression; colouring by an attribute of the view is
  // what spares it the warning.
  coloured->FViewColorAttribute = true;

  const std::string deprecatedHide =
      "'Hide NULL attributes' is deprecated for filters. You should change this filter to a selector.";
  // The ghost was added before Levels and after the attributes, and the warnings come out grouped
  // in that same order. Locked, Open, Button and Coloured add none.
  EXPECT_THAT(
      Warnings(*Orders),
      ElementsAre(
          TWarning{"Orders.Total", "Aggregate is filtered by read-only filter " + readOnly->ListName(), pmGenericWarning},
          TWarning{"Orders.Code", "Auto-detecting format settings on each initialization is deprecated.", pmDeprecated},
          TWarning{"Orders.Code",
                   "In anonymization expressions 'selfattribute' or 'value' should be used instead of the attribute's "
                   "name.",
                   pmDeprecated},
          TWarning{"Orders.Looked", "Duplicate UID's in lookup attribute list", pmExpressionError},
          TWarning{"Orders.Looked", "Duplicate UID's in lookup attribute list", pmExpressionError},
          TWarning{"Orders.Gone", "Ghost.", pmGenericWarning}, TWarning{"Orders.Levels", deprecatedHide, pmDeprecated}));
}

// Only a live system table reads the project code at each load.
TEST_F(TableItemDescribe, ProjectCodeOfALiveSystemTableIsDeprecated) {
  auto table = std::make_unique<TTableSystem>();
  table->FUID = TUID(0x10, 0x2);
  table->FName = "Users";
  // Kept because the table moves into the data set below, while the test still has to change it.
  TTableSystem* users = table.get();
  App->MultiDataSet().Tables.Add(std::move(table));
  users->MultiDataSet = &App->MultiDataSet();
  auto item = std::make_unique<TAttributeDatasource>(nullptr);
  item->SetUID(NameUID("Project"));
  item->SetName("Project");
  item->FDisplayName = "Project";
  item->FInputDataAttribute = "ProjectCode";
  TTableItem* project = users->AddAttribute(std::move(item), false, false);

  EXPECT_THAT(Warnings(*project), IsEmpty());
  // The item stays the same; making its table live is enough to bring up the warning.
  users->FLiveData = true;
  EXPECT_THAT(Warnings(*project),
              ElementsAre(TWarning{"Users.Project",
                                   "<ProjectCode> as 'name in datasource' is deprecated for live tables, use "
                                   "<ActiveApplicationCode> instead. (It may be needed to reload the data for 'Users' "
                                   "first.)",
                                   pmDeprecated}));
}

TEST_F(TableItemDescribe, DatasourceAttributeNamesItsColumn) {
  auto* source = Add(std::make_unique<TAttributeDatasource>(nullptr), "Code");
  source->FInputDataAttribute = "code_column";
  // The column name is known from the settings, so it appears while the attribute is still
  // uninitialized.
  EXPECT_THAT(source->InfoToJSON().GetJSON(),
              testing::HasSubstr(R"("initialized":false,"datasourcename":"code_column")"));
}

TEST_F(TableItemDescribe, LinkThatNoLongerResolvesCountsAsControlWithoutDefault) {
  TDescribedControl* a = AddControl("A");
  // Avoids the warning about a missing attribute, so what remains concerns the link.
  a->FValuesExpression.SetText("'a'");
  a->FLinkedFilters.push_back({{TUID(0x77, 0x77), "Removed"}});
  // Neither A nor the unresolved link has a default, which counts as none having one, so nothing
  // is reported.
  EXPECT_THAT(Warnings(*a), IsEmpty());
  // Now A has a default and the unresolved link does not, so the two differ.
  a->FDefaultValue.SetText("'x'");
  EXPECT_THAT(Warnings(*a),
              ElementsAre(TWarning{"Orders.A",
                                   "Only some of the linked controls have a default value expression, this should be all or none.",
                                   pmControlMismatchedDefaultValues}));
}

TEST_F(TableItemDescribe, WarningRecordNamesTheItem) {
  auto* gone = Add(std::make_unique<TTableItemGhost>(nullptr), "Gone");
  std::vector<TApplicationIssue> issues;
  gone->ReportWarnings([&](const TApplicationIssue& issue) { issues.push_back(issue); });
  ASSERT_EQ(issues.size(), 1u);
  // The full record holds more than the path, message and type compared above: a reference to the
  // item and a severity.
  EXPECT_EQ(issues[0].ToJSON().GetJSON(),
            R"({"itemref":{"itemid":")" + gone->UID().ToString() +
                R"(","itemtype":"attribute"},"itempath":"Orders.Gone","message":"Ghost.","type":"GenericWarning",)"
                R"("severity":"aisWarning"})");
  // The UID can be read back from the reference, which leads from a warning to its item.
  EXPECT_EQ(ItemIdOfReference(issues[0].ItemRef), gone->UID());
}

}  // namespace
}  // namespace DudizezAzevoz
