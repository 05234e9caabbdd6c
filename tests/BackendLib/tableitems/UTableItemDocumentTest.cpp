/*
 * Checks how table items are written to and read from documents, how older data is converted on
 * reading, and how an edit made in the designer is applied. One method, tofromXML(), does both
 * saving and loading; the TLoadSave passed to it selects the form and the version. Most tests save
 * an item to a node, change one child of it and load it again, then compare the item's whole
 * stored form as text. The ItemEdit tests go through an adapter that may put a new item in the old
 * one's place. A refused edit has to leave the old item where it was.
 */
#include "UAssert.h"
#include "UStreams.h"
#include "controls/UTableItemControl.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "lu/typelist.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::AtMajor;
using lu_test::AtMinor;
using lu_test::BeforeMajor;
using lu_test::BeforeMinor;
using lu_test::CurrentLoadSave;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using testing::HasSubstr;

// The children are written in their stored order, so two texts are equal only if keys, values and
// order agree. The name of the node itself does not appear.
std::string JSONText(const TBXMLNodePtr& node) {
  TStringStream stream;
  WriteBXMLJSON(stream, node);
  return stream.TakeData();
}

// The whole stored form of an item at the current version, as one text to compare.
std::string StoredForm(TTableItem& item) {
  // A new node for each call, so nothing from an earlier save can slip into the text. The item is
  // passed as non-const because tofromXML() also loads; whether saving leaves it unchanged is a
  // check of its own in RoundTripInEveryMode.
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  item.tofromXML(CurrentLoadSave(lseSaveXML), node);
  return JSONText(node);
}

// A scalar Boolean expression open to the first scope only, with the same settings as the
// VisibleExpression in the golden text of GoldenJSONOfAGhost: one "True" and nine "False".
TExpressionString Expression(const std::string& text) {
  return TExpressionString(
      TExpressionStringSettings(eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(1), genNoHTML), text);
}

// An item of the test world with every base key off its default.
TTestItem* RichItem(TItemWorld& world) {
  // A field at its default could get lost on the way without any comparison noticing. A new base
  // key should therefore be set here too.
  TTestItem* x = world.Add("X", {"A"}, 7);
  x->FAvailability = aaPrivate;
  x->FDisplayName = "Shown";
  x->FCustomErrorValue = "n/a";
  x->FLinkedName = false;
  x->FVisibleExpression.SetText("1 = 1");
  x->FDisplaySettings.TrueStr = "yes";
  return x;
}

TEST(TableItemDocument, RoundTripInEveryMode) {
  const struct {
    const char* name;
    TLoadSaveEnum save, load;
    bool throughBytes;
  } rows[] = {
      {"XML", lseSaveXML, lseLoadXML, false},
      {"BinaryContainer", lseSaveXML, lseLoadXML, true},
      {"JSON", lseSaveJson, lseLoadJson, false},
      {"FrontEndJSON", lseSaveFrontEndJson, lseLoadFrontEndJson, false},
  };
  for (const auto& row : rows) {
    TItemWorld world;
    TTestItem* x = RichItem(world);
    // Taken before the save under test, so that the first comparison below shows whether saving
    // alters the item and the last one whether loading restores it.
    const std::string before = StoredForm(*x);
    auto document = NewBXMLDocument();
    TBXMLNodePtr node = document->DocumentElementByName("Item");
    x->tofromXML(CurrentLoadSave(row.save), node);
    EXPECT_EQ(StoredForm(*x), before) << row.name << ": saving changed the item";
    // Sends the document through its binary form and goes on with the node read back from the
    // bytes.
    if (row.throughBytes) {
      TStringStream bytes;
      document->WriteToStream(bytes);
      auto read = NewBXMLDocument();
      TStringStream in(bytes.TakeData());
      read->ReadFromStream(in);
      node = read->DocumentElement();
    }
    // The copy starts without a UID, because loading may set a UID but not change one. It is not
    // added to the table, where the original already has that UID.
    TTestItem copy(world.Table);
    copy.tofromXML(CurrentLoadSave(row.load), node);
    EXPECT_EQ(StoredForm(copy), before) << row.name;
  }
}

TEST(TableItemDocument, TypeHeadersAndEnumDescriptions) {
  TItemWorld world;
  // Created with catFilter, which is expected below as the stored value "1".
  auto ghost = std::make_unique<TTableItemGhost>(world.Table, nullptr, catFilter);
  ghost->SetUID(NameUID("G"));
  const struct {
    const char* name;
    TLoadSaveEnum mode;
    bool descriptions;
  } rows[] = {
      {"XML", lseSaveXML, false},
      {"JSON", lseSaveJson, true},
      {"FrontEndJSON", lseSaveFrontEndJson, true},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    ghost->tofromXML(CurrentLoadSave(row.mode), node);
    EXPECT_EQ(node->FindChild("$type")->Value(), "AttributeGhost") << row.name;
    EXPECT_EQ(node->FindChild("Category")->Value(), "1") << row.name;
    // The JSON forms describe each type tag and enumeration in an extra child named after the key
    // with "-$type" added. The XML form must not contain any of them.
    for (const char* key : {"$type-$type", "Visibility-$type", "TempAttributeFor-$type", "Category-$type"})
      EXPECT_EQ(node->FindChild(key) != nullptr, row.descriptions) << row.name << " " << key;
    // The XML node has no descriptions, so the lookups below would find nothing to read.
    if (!row.descriptions) continue;
    const TBXMLNodePtr tag = node->FindChild("$type-$type");
    EXPECT_EQ(tag->FindChild("type")->Value(), "TypeTag");
    std::vector<std::string> values;
    for (const auto& value : tag->FindChild("values")->FChildNodes) values.push_back(value->Value());
    // The names must come in the registry's own order, not just be the same set.
    EXPECT_EQ(values, TTableItem::TypeList().Names()) << row.name;
    // The same sizes and type names stand in the golden text of the next test, so a change to one
    // of these enumerations has to be made in both places.
    const struct {
      const char* key;
      const char* size;
      const char* type;
    } enums[] = {{"Visibility-$type", "3", "AttributeAvailability"},
                 {"TempAttributeFor-$type", "61", "TTmpAttributeUse"},
                 {"Category-$type", "5", "AttributeCategory"}};
    for (const auto& e : enums) {
      const TBXMLNodePtr description = node->FindChild(e.key);
      EXPECT_EQ(description->FindChild("type")->Value(), "EnumValue") << e.key;
      EXPECT_EQ(description->FindChild("size")->Value(), e.size) << e.key;
      EXPECT_EQ(description->FindChild("name")->Value(), e.type) << e.key;
    }
  }
}

// The front end's JSON of one ghost, byte for byte; only the list of registered names follows the registry.
TEST(TableItemDocument, GoldenJSONOfAGhost) {
  TItemWorld world;
  auto ghost = std::make_unique<TTableItemGhost>(world.Table, nullptr, catMetric);
  // A fixed UID, since it is part of the text: each half is written as sixteen hexadecimal digits,
  // 0x12 as 0000000000000012.
  ghost->SetUID(TUID(0x12, 0x34));
  ghost->SetName("Orders.Price");
  ghost->FDisplayName = "Price";
  // Set to plain defaults so that the long DisplaySettings part below does not depend on what the
  // ghost started with.
  ghost->FDisplaySettings = TDisplaySettings();
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  ghost->tofromXML(CurrentLoadSave(lseSaveJson), node);
  std::string names;
  // Joins the names as quoted strings, with a comma before each but the first: "A","B".
  for (const std::string& name : TTableItem::TypeList().Names()) names += (names.empty() ? "\"" : ",\"") + name + "\"";
  std::string golden = R"({"$type":"AttributeGhost","$type-$type":{"type":"TypeTag","values":[)";
  golden += names;
  // The compiler joins these raw strings into one text. They are cut by width and not by meaning,
  // so a word may run over two pieces, as "EnumVal" and "ue" do. A new, renamed or moved key or a
  // changed default makes the comparison fail, and the text has to follow.
  golden += R"(]},"UID":"00000000000000120000000000000034","Visibility":"2","Visibility-$type":{"type":"EnumVal)"
            R"(ue","size":"3","name":"AttributeAvailability"},"VisibleExpression":{"Settings":{"ScalarOrList":")"
            R"(1","ScalarOrList-$type":{"type":"EnumValue","size":"4","name":"TExprScalarList"},"ReturnType":"1)"
            R"(","ReturnType-$type":{"type":"EnumValue","size":"7","name":"TExprReturnType"},"AllowedScopes":[")"
            R"(True","False","False","False","False","False","False","False","False","False"],"AllowedScopes-$t)"
            R"(ype":{"type":"EnumSet","size":"10","name":"TKivAvailableScopes"},"GenHTML":"1","GenHTML-$type":{)"
            R"("type":"EnumValue","size":"2","name":"TGenHTML"}},"Text":""},"TableId":"00000000000000AB00000000)"
            R"(000000CD","DisplayName":"Price","Name":"Orders.Price","LinkedName":"True","DisplaySettings":{"So)"
            R"(rtExpressionValue":{"Settings":{"ScalarOrList":"1","ScalarOrList-$type":{"type":"EnumValue","siz)"
            R"(e":"4","name":"TExprScalarList"},"ReturnType":"6","ReturnType-$type":{"type":"EnumValue","size":)"
            R"("7","name":"TExprReturnType"},"AllowedScopes":["True","True","False","False","False","False","Fa)"
            R"(lse","False","False","False"],"AllowedScopes-$type":{"type":"EnumSet","size":"10","name":"TKivAv)"
            R"(ailableScopes"},"GenHTML":"1","GenHTML-$type":{"type":"EnumValue","size":"2","name":"TGenHTML"}})"
            R"(,"Text":"Value"},"Format":{"CurrencyFormat":"1","CurrencyFormat-$type":{"type":"EnumValue","size)"
            R"(":"16","name":"TCurrencyFormat"},"CurrencyDecimals":"2","ThousandSeparator":"","DecimalSeparator)"
            R"(":".","CurrencyString":"","DateFormat":"","TimeFormat":"","DurationFormat":"","DurationElements")"
            R"(:"0","DateTimeSeparator":" ","LocaleString":""},"NullValueDisplayString":"","MinDecimals":"0","M)"
            R"(axDecimals":"6","TrueStr":"True","FalseStr":"False","AddPlusToPositiveNumbers":"False","AllowSho)"
            R"(rtDurations":"True","SortCompareMethod":"0","SortCompareMethod-$type":{"type":"EnumValue","size")"
            R"(:"3","name":"TAttributeSort"},"SortDirection":"0","SortDirection-$type":{"type":"EnumValue","siz)"
            R"(e":"2","name":"TSortDirection"},"UseTrueStr":"False","UseFalseStr":"False","UseMinDecimals":"Fal)"
            R"(se","UseMaxDecimals":"False","UseNullValueDisplayString":"False","UseAddPlusToPositiveNumbers":")"
            R"(False","UseAllowShortDurations":"False","UseDurationFormat":"False","UseCustomSort":"False","Use)"
            R"(CurrencyFormat":"False","UseCurrencyDecimals":"False","UseThousandSeparator":"False","UseDecimal)"
            R"(Separator":"False","UseDateTimeSeparator":"False","UseArgSeparator":"False","UseCurrencyString":)"
            R"("False","UseDateFormat":"False","UseTimeFormat":"False","UseLocaleString":"False","UseNumberSuff)"
            R"(ix":"False","UseNumberPrefix":"False","NumberSuffixString":"","NumberPrefixString":""},"CustomEr)"
            R"(rorValue":"","TempAttributeFor":"0","TempAttributeFor-$type":{"type":"EnumValue","size":"61","na)"
            R"(me":"TTmpAttributeUse"},"Category":"3","Category-$type":{"type":"EnumValue","size":"5","name":"A)"
            R"(ttributeCategory"}})";
  EXPECT_EQ(JSONText(node), golden);
}

TEST(TableItemDocument, TheHashFormLeavesOutIdentityAndNames) {
  TItemWorld world;
  TTestItem* x = RichItem(world);
  // Y keeps its own UID, name, availability and linked-name flag, while the other base settings
  // are brought in line with X by hand. The equality below therefore shows that none of these four
  // enters the hash form.
  TTestItem* y = world.Add("Y", {"A"}, 7);
  y->FDisplayName = "Shown";
  y->FCustomErrorValue = "n/a";
  y->FVisibleExpression.SetText("1 = 1");
  y->FDisplaySettings.TrueStr = "yes";
  const auto hashForm = [](TTableItem& item) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    item.tofromXML(CurrentLoadSave(lseSaveForHash), node);
    return JSONText(node);
  };
  EXPECT_EQ(hashForm(*x), hashForm(*y));
  // Names the key itself, so that a UID in the hash form is reported as such and not only as two
  // unequal texts.
  EXPECT_THAT(hashForm(*x), testing::Not(HasSubstr("\"UID\"")));
}

// Saving must not touch the item: the settings hash is taken from the saved form.
TEST(TableItemDocument, SavingKeepsADoubleNegation) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  // Two nested negations of A in the layout the program itself writes. This is the text a
  // simplifying step would reduce to "A".
  const std::string doubled = "not (\n\tnot (\n\tA\n)\n)";
  x->FVisibleExpression.SetText(doubled);
  const luhash_t hash = x->CalcSettingsHash();
  // The four saving modes run one after the other on the same item, so a change made by any one of
  // them shows in the checks that follow.
  for (TLoadSaveEnum mode : {lseSaveXML, lseSaveJson, lseSaveFrontEndJson, lseSaveForHash})
    x->tofromXML(CurrentLoadSave(mode), MakeBXMLNode("Item"));
  EXPECT_EQ(x->FVisibleExpression.Text(), doubled);
  EXPECT_EQ(x->CalcSettingsHash(), hash);
  // The reduction belongs to this setter: the user's entry is simplified, a text already in the
  // item is not.
  x->SetUserVisibilityExpression(doubled);
  EXPECT_EQ(x->FVisibleExpression.Text(), "A");
}

// A control with its own visibility expression: none of the older keys reach it.
class TPlainControl : public TTableItemControl {
 public:
  std::string TypeName() const override { return "TPlainControl"; }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  // Keeps the base's check and adds nothing, since this control has no values to override.
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// Each row stores some expressions under given keys, loads them as a certain version and names the
// visibility expression that must result. Before a gate the older key decides, even when
// VisibleExpression is present, and a missing older key clears the expression. From the gate on
// the older key is ignored. A control keeps its VisibleExpression untouched whatever older keys
// are there.
TEST(TableItemDocument, OlderDataAtTheVersionGates) {
  // Hiding is the opposite of showing, so "B = 1" is loaded as "not (B = 1)" in this layout. This
  // text is already a negation: negating it again gives a double one, which is reduced to "B".
  const std::string hide = "not (\n\tB\n)";
  const struct {
    const char* name;
    TLoadSave ls;
    bool control;
    std::vector<std::pair<std::string, std::string>> expressions;  // key, text
    std::string visible;
  } rows[] = {
      {"VisibilityExpressionBefore178",
       BeforeMinor(lseLoadXML, MinorVisibleExpressionKey),
       false,
       {{"VisibleExpression", "A"}, {"VisibilityExpression", "C"}},
       "C"},
      {"MissingVisibilityExpressionBefore178Clears",
       BeforeMinor(lseLoadXML, MinorVisibleExpressionKey),
       false,
       {{"VisibleExpression", "A"}},
       ""},
      {"VisibilityExpressionIgnoredAt178",
       AtMinor(lseLoadXML, MinorVisibleExpressionKey),
       false,
       {{"VisibleExpression", "A"}, {"VisibilityExpression", "C"}},
       "A"},
      {"HideValuesBefore177",
       BeforeMinor(lseLoadXML, MinorNoHideValuesExpression),
       false,
       {{"VisibilityExpression", ""}, {"HideValuesExpression", "B = 1"}},
       "not (\n\tB = 1\n)"},
      {"HiddenHideValuesLosesTheDoubleNegation",
       BeforeMinor(lseLoadXML, MinorNoHideValuesExpression),
       false,
       {{"VisibilityExpression", ""}, {"HideValuesExpression", hide}},
       "B"},
      {"UserVisibilityBefore166Missing",
       BeforeMajor(lseLoadXML, MajorNoUserVisibilityExpression),
       false,
       {{"VisibleExpression", "A"}},
       ""},
      {"UserVisibilityBefore166",
       BeforeMajor(lseLoadXML, MajorNoUserVisibilityExpression),
       false,
       {{"VisibleExpression", "A"}, {"UserVisibilityExpression", "D"}},
       "D"},
      {"UserVisibilityIgnoredAt166",
       AtMajor(lseLoadXML, MajorNoUserVisibilityExpression),
       false,
       {{"VisibleExpression", "A"}, {"UserVisibilityExpression", "D"}},
       "A"},
      {"ControlsKeepTheirExpression",
       BeforeMinor(lseLoadXML, MinorNoHideValuesExpression),
       true,
       {{"VisibleExpression", "not (\n\tnot (\n\tA\n)\n)"}, {"HideValuesExpression", "B"}},
       "not (\n\tnot (\n\tA\n)\n)"},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    // The node is written in the current form and read below as the row's version; the version
    // matters only on loading.
    const TLoadSave save = CurrentLoadSave(lseSaveXML);
    for (const auto& [key, text] : row.expressions) {
      // A named variable, because the call works in both directions and takes the expression by
      // reference.
      TExpressionString expression = Expression(text);
      save.tofromExpressionString(node, expression, key, "");
    }
    TItemWorld world;
    std::unique_ptr<TTableItem> item;
    if (row.control) {
      // The control is made without a table, the test item with one; both are then loaded through
      // the common base.
      item = std::make_unique<TPlainControl>();
    } else {
      item = std::make_unique<TTestItem>(world.Table);
    }
    item->tofromXML(row.ls, node);
    EXPECT_EQ(item->FVisibleExpression.Text(), row.visible) << row.name;
  }
}

TEST(TableItemDocument, OlderNamesDisplaySettingsAndUses) {
  TItemWorld world;
  // Builds a node from plain key and value pairs and loads a new item from it. Keys that a call
  // leaves out are missing from the node, which is how the tests below show what an absent key
  // leads to.
  const auto load = [&](const TLoadSave& ls, const std::vector<std::pair<std::string, std::string>>& keys) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    for (const auto& [key, value] : keys) node->AddChild(key)->SetValue(value);
    auto item = std::make_unique<TTestItem>(world.Table);
    item->tofromXML(ls, node);
    return item;
  };
  // Before the gate the name serves as the display name. From the gate on a missing DisplayName
  // stays empty, even if there is a Name.
  EXPECT_EQ(load(BeforeMinor(lseLoadXML, MinorStoredItemDisplayName), {{"Name", "Amount"}})->DisplayName(), "Amount");
  EXPECT_EQ(load(BeforeMinor(lseLoadXML, MinorStoredItemDisplayName), {})->DisplayName(), "A");
  EXPECT_EQ(load(AtMinor(lseLoadXML, MinorStoredItemDisplayName), {{"Name", "Amount"}})->DisplayName(), "");

  // Before the gate the stored flag is ignored and worked out from the names. "Net amount" turns
  // into "Net_amount", which equals the name, so the item is linked in spite of the stored
  // "False".
  EXPECT_TRUE(load(BeforeMinor(lseLoadXML, MinorStoredLinkedName),
                   {{"Name", "Net_amount"}, {"DisplayName", "Net amount"}, {"LinkedName", "False"}})
                  ->FLinkedName);
  // "Other" is not what "Net amount" turns into, so the stored "True" does not count either.
  EXPECT_FALSE(load(BeforeMinor(lseLoadXML, MinorStoredLinkedName),
                    {{"Name", "Other"}, {"DisplayName", "Net amount"}, {"LinkedName", "True"}})
                   ->FLinkedName);
  // From the gate on the stored flag counts, although the two names match.
  EXPECT_FALSE(load(AtMinor(lseLoadXML, MinorStoredLinkedName),
                    {{"Name", "Net_amount"}, {"DisplayName", "Net amount"}, {"LinkedName", "False"}})
                   ->FLinkedName);

  // The old error text becomes the display text for null values and switches its use on. Without
  // the old key the switch stays off.
  const auto old = load(BeforeMajor(lseLoadXML, MajorItemDisplaySettingsNode), {{"EmptyValueError", "n/a"}});
  EXPECT_TRUE(old->FDisplaySettings.UseNullValueDisplayString);
  EXPECT_EQ(old->FDisplaySettings.NullValueDisplayString, "n/a");
  EXPECT_FALSE(
      load(BeforeMajor(lseLoadXML, MajorItemDisplaySettingsNode), {})->FDisplaySettings.UseNullValueDisplayString);

  // An older document's number for the use is dropped. From the gate on the same "5" is read as
  // taColorFilter.
  EXPECT_EQ(load(BeforeMinor(lseLoadXML, MinorStoredTempAttributeFor), {{"TempAttributeFor", "5"}})->TempAttributeFor,
            taNone);
  EXPECT_EQ(load(AtMinor(lseLoadXML, MinorStoredTempAttributeFor), {{"TempAttributeFor", "5"}})->TempAttributeFor,
            taColorFilter);
}

// One good node and named one-field mutations, each refused with its message.
TEST(TableItemDocument, DamagedItemsAreRefused) {
  TItemWorld world;
  TTestItem* x = RichItem(world);
  const struct {
    const char* name;
    const char* key;
    const char* value;
    // True when the damage shows only against an item that already has a UID: a new item would
    // accept any UID.
    bool overExisting;
    std::string message;
  } rows[] = {
      {"VisibilityAboveRange", "Visibility", "3", false,
       "Invalid visibility of table item " + NameUID("X").ToString() + ": 3."},
      {"NegativeVisibility", "Visibility", "-1", false,
       "Invalid visibility of table item " + NameUID("X").ToString() + ": -1."},
      {"OtherUID", "UID", "00000000000000990000000000000099", true,
       "UID can only be set (but not changed) from tofromXML(): 00000000000000990000000000000099 instead of " +
           NameUID("X").ToString() + "."},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    // Saved again for each row, so that a node carries a single damaged field.
    x->tofromXML(CurrentLoadSave(lseSaveXML), node);
    node->FindChild(row.key)->SetValue(row.value);
    if (row.overExisting) {
      const std::string before = StoredForm(*x);
      EXPECT_EQ(ErrorText<TableItemLoadError>([&] { x->tofromXML(CurrentLoadSave(lseLoadXML), node); }), row.message)
          << row.name;
      EXPECT_EQ(x->UID(), NameUID("X")) << row.name;
    } else {
      // A new item without a UID, so that the refusal can only come from the damaged field.
      TTestItem copy(world.Table);
      EXPECT_EQ(ErrorText<TableItemLoadError>([&] { copy.tofromXML(CurrentLoadSave(lseLoadXML), node); }), row.message)
          << row.name;
    }
  }
}

TEST(TableItemRegistry, CreatesAndNamesRegisteredClasses) {
  TItemWorld world;
  std::unique_ptr<TTableItem> item = TTableItem::CreateByStoredTypeName("AttributeGhost", world.Table);
  auto* ghost = dynamic_cast<TTableItemGhost*>(item.get());
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->Table(), world.Table);
  // Created by name alone, an item has no category yet; loading a document fills it in.
  EXPECT_EQ(ghost->Category(), catUnknown);
  EXPECT_EQ(ghost->Name(), "Ghost");
  EXPECT_EQ(ghost->TypeName(), "AttributeGhost");
  EXPECT_EQ(ghost->HumanTypeName(), "Ghost");
  // Both lists must grow together: a newly registered class needs a name for users as well.
  EXPECT_EQ(TableItemTypeHumanNames.List.size(), TTableItem::TypeList().List.size());

  ghost->SetUID(NameUID("G"));
  ghost->SetName("Orders.Price");
  ghost->FDisplayName = "Price";
  // A copy takes over table, name and display name in both cases. Without copyUID it is left with
  // an empty UID, so it does not claim the original's identity.
  for (const bool copyUID : {false, true}) {
    const std::unique_ptr<TTableItem> copy = ghost->CreateNewOfSameType(copyUID);
    EXPECT_EQ(typeid(*copy), typeid(TTableItemGhost));
    EXPECT_EQ(copy->Table(), world.Table);
    EXPECT_EQ(copy->Name(), "Orders.Price");
    EXPECT_EQ(copy->DisplayName(), "Price");
    EXPECT_EQ(copy->FUID, copyUID ? NameUID("G") : TUID());
  }

  const struct {
    const char* name;
    std::string message;
  } refused[] = {
      {"AttributeGhostX", "Unknown TypeName: AttributeGhostX, application too new/old?"},
      {"attributeghost", "Unknown TypeName: attributeghost, application too new/old?"},
      {"", "Unknown TypeName: , application too new/old?"},
      {"RenderNativeChart", "A table item of type RenderNativeChart cannot be read from a document."},
      {"TableItemGraphLayout", "A table item of type TableItemGraphLayout cannot be read from a document."},
  };
  for (const auto& row : refused)
    EXPECT_EQ(ErrorText<lu::exception>([&] { TTableItem::CreateByStoredTypeName(row.name, world.Table); }), row.message)
        << row.name;
}

TEST(TableItemRegistry, UnregisteredClassesHaveNoName) {
  TItemWorld world;
  // A class derived from a registered one is not registered itself.
  struct TDerivedGhost : TTableItemGhost {
    using TTableItemGhost::TTableItemGhost;
  } derived(world.Table);
  // The assertion's report goes to stderr; it is captured and dropped to keep it out of the test's
  // output.
  testing::internal::CaptureStderr();
  // The qualified call bypasses the virtual override and runs the base's lookup of the object's
  // own class, which is not in the registry.
  EXPECT_THAT(ErrorText<lu::AssertionFailure>([&] { derived.TTableItem::TypeName(); }), HasSubstr("Type unknown"));
  // Ends the capture before the next assertion is provoked, because gtest allows one capture of
  // stderr at a time.
  testing::internal::GetCapturedStderr();
  // A copy of it fails as a copy, not with the registry's own report.
  const std::string report = lu_test::AssertionReport([&] { derived.CreateNewOfSameType(false); });
  EXPECT_THAT(report, HasSubstr("Assertion failed: false."));
  EXPECT_THAT(report, testing::Not(HasSubstr("Type unknown")));
}

// The designer's edit of one item: a JSON node of the whole item.
class ItemEdit : public testing::Test {
 protected:
  TItemWorld World;
  // Belongs to the table. After an edit that replaced the item, the tests look it up by
  // NameUID("X") and no longer through this pointer.
  TTestItem* X = nullptr;

  void SetUp() override {
    X = RichItem(World);
    // Linked, so that an edit of the display name must also show in the name.
    X->FLinkedName = true;
    X->FVisibleExpression.SetText("");
    // The tests start from a computed item; otherwise they could not tell whether a refused edit
    // kept its state.
    Quietly([&] { X->EnsureInitialized(); });
  }
  // The complete item as the front end gets it, including type, UID and table. A test then changes
  // just the fields it is about, and everything else equals the item's present state.
  TBXMLNodePtr EditNode() {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    X->tofromXML(CurrentLoadSave(lseSaveFrontEndJson), node);
    return node;
  }
  // Returns the message of the refusal, or "(no exception)" when the edit was taken. The adapter
  // is asked for its item in both cases, so after a refusal Edited shows which item it still
  // holds.
  std::string Edit(const TBXMLNodePtr& node, TLoadSaveEnum mode = lseLoadFrontEndJson) {
    ISerializableToFromTypedAttributeTI adapter(X);
    std::string error = ErrorText<lu::exception>([&] { adapter.tofrom(CurrentLoadSave(mode), node); });
    Edited = adapter.Item();
    return error;
  }
  // The same object as X after an ordinary or a refused edit, another object after a change of
  // class.
  TTableItem* Edited = nullptr;
};

TEST_F(ItemEdit, AnEditIsTakenAndComputedAgain) {
  const TBXMLNodePtr node = EditNode();
  node->FindChild("DisplayName")->SetValue("Net amount");
  node->FindChild("Offset")->SetValue("9");
  EXPECT_EQ(Edit(node), "(no exception)");
  EXPECT_EQ(Edited, X);
  EXPECT_EQ(X->DisplayName(), "Net amount");
  // A linked name follows the display name.
  EXPECT_EQ(X->Name(), "Net_amount");
  // The test does not initialize the item after the edit, so applying the edit has done it, and
  // the value below comes from the new offset.
  EXPECT_TRUE(X->Initialized());
  EXPECT_EQ(X->Value(), 9);
}

TEST_F(ItemEdit, RefusedEditsLeaveTheItemAsItWas) {
  const std::string tableMessage = "Changing an attribute's table is not supported.";
  const struct {
    const char* name;
    const char* key;
    const char* value;
    std::string message;
  } rows[] = {
      {"OtherTable", "TableId", "00000000000000010000000000000001", tableMessage},
      {"NoTable", "TableId", "", tableMessage},
      {"OtherUID", "UID", "00000000000000990000000000000099",
       "UID can only be set (but not changed) from tofromXML(): 00000000000000990000000000000099 instead of " +
           NameUID("X").ToString() + "."},
      {"VisibilityOutOfRange", "Visibility", "7",
       "Invalid visibility of table item " + NameUID("X").ToString() + ": 7."},
      // A cached helper's use would make the item's UID a promise about its settings.
      {"MadeInternal", "TempAttributeFor", "26", "Cannot manually change internal attributes."},
  };
  for (const auto& row : rows) {
    const std::string before = StoredForm(*X);
    const TBXMLNodePtr node = EditNode();
    // Two valid changes go along with the refused one. If they were applied before the refusal,
    // the stored form compared below would differ.
    node->FindChild("DisplayName")->SetValue("Changed");
    node->FindChild("Offset")->SetValue("9");
    node->FindChild(row.key)->SetValue(row.value);
    EXPECT_EQ(Edit(node), row.message) << row.name;
    EXPECT_EQ(Edited, X) << row.name;
    EXPECT_EQ(World.Table->AttributeAt(0), X) << row.name;
    EXPECT_EQ(StoredForm(*X), before) << row.name;
    // The computed state must survive as well: a refused edit is no reason to compute again.
    EXPECT_TRUE(X->Initialized()) << row.name;
  }
}

// An edit that names another registered class puts an item of that class in the item's place.
TEST_F(ItemEdit, AnEditOfAnotherClassReplacesTheItem) {
  // The node still holds keys of the old class, such as Offset, which the ghost has to accept
  // without an error.
  const TBXMLNodePtr node = EditNode();
  node->FindChild("$type")->SetValue("AttributeGhost");
  node->FindChild("DisplayName")->SetValue("Gone");
  EXPECT_EQ(Edit(node), "(no exception)");
  auto* replacement = dynamic_cast<TTableItemGhost*>(Edited);
  ASSERT_NE(replacement, nullptr);
  // The replacement takes the old position in the table and the old UID, so that lookups by place
  // and by UID both lead to it.
  EXPECT_EQ(World.Table->AttributeAt(0), replacement);
  EXPECT_EQ(World.DataSet.GetAttributeByUIDNoCreate(NameUID("X")), replacement);
  EXPECT_EQ(replacement->DisplayName(), "Gone");
}

// A class change that is refused leaves the old item where it was: an unknown class before anything is
// made, a refused table or use after the new item was read.
TEST_F(ItemEdit, ARefusedClassChangeKeepsTheItem) {
  const struct {
    const char* name;
    const char* type;
    const char* key;
    const char* value;
    std::string message;
  } rows[] = {
      {"NoClass", "", "DisplayName", "Changed", "Unknown TypeName: , application too new/old?"},
      {"UnknownClass", "TNoSuchItem", "DisplayName", "Changed",
       "Unknown TypeName: TNoSuchItem, application too new/old?"},
      {"OtherTable", "AttributeGhost", "TableId", "00000000000000010000000000000001",
       "Changing an attribute's table is not supported."},
      {"MadeInternal", "AttributeGhost", "TempAttributeFor", "26", "Cannot manually change internal attributes."},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = EditNode();
    node->FindChild("$type")->SetValue(row.type);
    // Where the class itself is refused, the display name is changed too, so that a partly applied
    // edit would show in the last check of the loop.
    node->FindChild(row.key)->SetValue(row.value);
    EXPECT_EQ(Edit(node), row.message) << row.name;
    EXPECT_EQ(Edited, X) << row.name;
    EXPECT_EQ(World.Table->AttributeAt(0), X) << row.name;
    // The lookup by UID is checked apart from the position, since a half-finished replacement
    // could leave the two at odds.
    EXPECT_EQ(World.DataSet.GetAttributeByUIDNoCreate(NameUID("X")), X) << row.name;
    EXPECT_EQ(X->DisplayName(), "Shown") << row.name;
  }
}

TEST_F(ItemEdit, InternalItemsAreNotEdited) {
  // Set on the item itself before the node is made, so node and item agree about the use. The edit
  // is refused for what the item is, although the changed field is a harmless one.
  X->TempAttributeFor = taColorFilter;
  const std::string before = StoredForm(*X);
  const TBXMLNodePtr node = EditNode();
  node->FindChild("DisplayName")->SetValue("Changed");
  EXPECT_EQ(Edit(node), "Cannot manually change internal attributes.");
  EXPECT_EQ(StoredForm(*X), before);
}

TEST_F(ItemEdit, AStoredNodeOfAnotherClassReplacesTheItem) {
  TTableItemGhost ghost(World.Table, X, catFilter);
  // A stored item may replace another only under the same UID; the next test has the case with a
  // different one. This ghost is not added to the table and serves just to write the node.
  ghost.SetUID(X->UID());
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  ghost.tofromXML(CurrentLoadSave(lseSaveXML), node);
  EXPECT_EQ(Edit(node, lseLoadXML), "(no exception)");
  auto* replacement = dynamic_cast<TTableItemGhost*>(Edited);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(World.Table->AttributeAt(0), replacement);
  EXPECT_EQ(World.DataSet.GetAttributeByUIDNoCreate(NameUID("X")), replacement);
  // Category and name come from the stored node, not from the replaced item.
  EXPECT_EQ(replacement->Category(), catFilter);
  EXPECT_EQ(replacement->Name(), "Ghost");
}

TEST_F(ItemEdit, AStoredNodeOfAClassThatCannotBeReadLeavesTheItem) {
  const struct {
    const char* type;
    std::string message;
  } rows[] = {
      {"NoSuchItem", "Unknown TypeName: NoSuchItem, application too new/old?"},
      {"RenderView", "A table item of type RenderView cannot be read from a document."},
      {"AttributeGhost",
       "The stored table item 00000000000000990000000000000099 cannot replace " + NameUID("X").ToString() + "."},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = EditNode();
    node->FindChild("$type")->SetValue(row.type);
    // Every row has a foreign UID, but the first two are refused for their type before the UID
    // matters. Only the ghost, whose class can be read, gets as far as the message about the UID.
    node->FindChild("UID")->SetValue("00000000000000990000000000000099");
    EXPECT_EQ(Edit(node, lseLoadXML), row.message) << row.type;
    EXPECT_EQ(World.Table->AttributeAt(0), X) << row.type;
    EXPECT_EQ(Edited, X) << row.type;
  }
}

TEST(TableItemDocument, UserVisibilityExpression) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  // Written straight to the field before initializing, so that the first call of the setter meets
  // an equal text.
  x->FVisibleExpression.SetText("A");
  Quietly([&] { x->EnsureInitialized(); });
  // An equal text is no change and keeps the computed state. A different one, as in the second
  // call, discards it.
  x->SetUserVisibilityExpression("A");
  EXPECT_TRUE(x->Initialized());
  x->SetUserVisibilityExpression("B");
  EXPECT_FALSE(x->Initialized());
  EXPECT_EQ(x->FVisibleExpression.Text(), "B");
}

}  // namespace
}  // namespace DudizezAzevoz
