/*
 * Checks which filters and attributes GetFiltersAffectingItem lists for a dashboard item, and
 * which UIDs FindAllUses collects by following references. The fixture puts stub controls with
 * preset selected texts on a table, and the board's filter list refers to them by UID.
 * TReferencingPart plays the dashboard item's part, naming the controls that the item uses. A
 * control must be added before a case can put it on the board or reference it, because both look
 * it up by name.
 */
#include "application/requests/UFiltersAffectingItem.h"

#include "application/document/UApplication.h"
#include "application/requests/UFindAllUses.h"
#include "controls/UControlButton.h"
#include "controls/UFilterShowMultiple.h"
#include "dashboards/UDashboard.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "model/UDisplaySettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {
namespace {

// A filter kind whose selected texts are what the test gives it.
template <class Base>
class TListed : public Base {
 public:
  using Base::Base;
  std::vector<std::string> Texts;

  // Both arguments are ignored, so a case alone decides what the control reports as selected.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings&, const TDependencyCallback&) const override {
    return Texts;
  }

 protected:
  // The base class depends on the template parameter, so its members are found only through
  // this->.
  void InitializeImpl() override {
    this->UpdateEnabled();
    this->SetComputedDisplaySettings(TDisplaySettings());
  }
};

// A filtering control with given selected texts.
class TListedControl : public TListed<TControlFilter> {
 public:
  using TListed::TListed;
  std::string TypeName() const override { return "TListedControl"; }
};

// A value-listing filter, which may colour its values, with given selected texts.
class TListedShowMultiple : public TListed<TFilterShowMultiple> {
 public:
  // The second argument is fixed here so that Add can construct this kind, like the others, from a
  // table pointer alone.
  explicit TListedShowMultiple(TTable* table) : TListed(table, eslScalar) {}
  std::string TypeName() const override { return "TListedShowMultiple"; }
};

// What a dashboard item's part stores: references to the named items.
class TReferencingPart : public ISerializeBase {
 public:
  explicit TReferencingPart(std::vector<TUID> uids) {
    for (const TUID& uid : uids) FRefs.push_back(TControlRef{uid, ""});
  }
  // The index gives every reference its own node name, such as Ref0 and Ref1, so that several can
  // stand under one node.
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override {
    for (size_t i = 0; i < FRefs.size(); ++i) ToFrom.tofromControlRefNode(node, FRefs[i], "Ref" + std::to_string(i));
  }

 private:
  std::vector<TControlRef> FRefs;
};

// The table "Sales" with the attributes Region and Colour, and controls on it by name.
class FiltersAffectingItem : public lu_test::AttributeFixture {
 public:
  // The cases arrange the fixture through a reference to it.
  TAttributePlain* Region = nullptr;
  TAttributePlain* Colour = nullptr;
  std::unique_ptr<TDashboard> Board;
  // The table takes ownership of the controls, so these pointers are valid only until the
  // attribute is removed. Entries must be dropped together with the controls.
  std::map<std::string, TTableItemControl*> Controls;

  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(2, "Sales");
    Region = Plain(adtString, {"North", "South"}, "Region");
    Colour = Plain(adtString, {"Red", "Blue"}, "Colour");
    Board = std::make_unique<TDashboard>(&App);
  }

  template <class Kind>
  Kind* Add(const std::string& name) {
    // The control starts without a table and is handed over by AddAttribute. Its unique UID is
    // what later references use. Names must differ within a case: a repeated name would replace
    // the map entry, and the clean-up after the case would miss the earlier control.
    auto control = std::make_unique<Kind>(nullptr);
    control->SetUID(TUID::CreateUnique());
    control->SetName(name);
    control->SetDisplayName(name);
    auto* added = static_cast<Kind*>(Table->AddAttribute(std::move(control), false, false));
    Controls[name] = added;
    return added;
  }
  // The default text counts as a selection. Passing an empty list gives a control that selects
  // nothing and matters only for what it refers to.
  TListedControl* Selecting(const std::string& name, std::vector<std::string> texts = {"North"}) {
    TListedControl* control = Add<TListedControl>(name);
    control->Texts = std::move(texts);
    return control;
  }
  // A filter that colours the values of the attribute.
  TListedShowMultiple* Colouring(const std::string& name, TTableItem* attribute) {
    TListedShowMultiple* control = Add<TListedShowMultiple>(name);
    control->FAttributeName = {attribute->UID(), ""};
    control->FColorValues = true;
    // This text counts as no selection, so a case that lists this filter does so for its colouring
    // and not for a restriction.
    control->Texts = {"<All>"};
    return control;
  }
  // A name that was not added makes at() throw. Repeated names are kept, which gives the board two
  // references to one control.
  void OnBoard(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      Board->FiltersRight.FiltersList.push_back(TControlRef{Controls.at(name)->UID(), ""});
  }
  TUID UIDOf(const std::string& name) const { return Controls.at(name)->UID(); }

  // The names of the listed items, comma-separated.
  std::string Affecting(const std::vector<std::string>& referenced, const TTableItem* colourAttribute,
                        bool includeFilters = true, bool includeColors = true) {
    std::vector<TUID> uids;
    for (const std::string& name : referenced) uids.push_back(UIDOf(name));
    std::vector<TTableItem*> result;
    GetFiltersAffectingItem(result, *Board, std::make_unique<TReferencingPart>(uids), DataSet,
                            colourAttribute != nullptr ? colourAttribute->UID() : TUID(), includeFilters, includeColors,
                            NoDependencyTracking);
    std::string names;
    // Names are joined in result order, so an expected text fixes the order as well as the
    // members. An empty result gives an empty text.
    for (const TTableItem* item : result) names += (names.empty() ? "" : ",") + item->DisplayName();
    return names;
  }
};

TEST_F(FiltersAffectingItem, ListsTheControlsThatRestrictOrColourTheItem) {
  struct TCase {
    const char* name;
    // The fixture members must be public, since the lambdas reach them through a reference to the
    // fixture class and not through the class that TEST_F derives.
    std::function<void(FiltersAffectingItem&)> arrange;
    std::vector<std::string> referenced;
    bool withColourItem;
    bool includeFilters;
    bool includeColors;
    std::string listed;
  };
  const TCase cases[] = {
      {"Selecting",
       [](FiltersAffectingItem& f) {
         f.Selecting("A");
         f.OnBoard({"A"});
       },
       {"A"},
       true,
       true,
       true,
       "A"},
      {"NotReferenced",
       [](FiltersAffectingItem& f) {
         f.Selecting("A");
         f.OnBoard({"A"});
       },
       {},
       true,
       true,
       true,
       ""},
      {"ClearedControl",
       [](FiltersAffectingItem& f) {
         // Only the exact spelling "<All>" means that nothing is selected. The lower-case text of
         // B is taken as an ordinary value, so B is listed and A is not.
         f.Selecting("A", {"<All>"});
         f.Selecting("B", {"<all>"});
         f.OnBoard({"A", "B"});
       },
       {"A", "B"},
       true,
       true,
       true,
       "B"},
      {"Button",
       [](FiltersAffectingItem& f) {
         // A button is on the board and referenced, yet it is not listed.
         f.Add<TControlButton>("Go");
         f.OnBoard({"Go"});
       },
       {"Go"},
       true,
       true,
       true,
       ""},
      {"HiddenControl",
       [](FiltersAffectingItem& f) {
         // The selection "North" would list A, but a visibility expression of "false" keeps it
         // out.
         f.Selecting("A")->FVisibilityExpression.SetText("false");
         f.OnBoard({"A"});
       },
       {"A"},
       true,
       true,
       true,
       ""},
      {"ColourOnly",
       [](FiltersAffectingItem& f) {
         // With filters excluded, A drops out despite its selection. C is listed without being
         // referenced because it colours the item's colour attribute, and that attribute follows
         // it. V is referenced, but it colours Region and has FViewColorAttribute set, and it
         // stays out.
         f.Selecting("A");
         f.Colouring("C", f.Colour);
         f.Colouring("V", f.Region)->FViewColorAttribute = true;
         f.OnBoard({"A", "C", "V"});
       },
       {"A", "V"},
       true,
       false,
       true,
       "C,Colour"},
      {"FiltersOnly",
       [](FiltersAffectingItem& f) {
         // With colours excluded, neither C nor the attribute Colour appears, and the selecting
         // filter A remains.
         f.Selecting("A");
         f.Colouring("C", f.Colour);
         f.OnBoard({"A", "C"});
       },
       {"A"},
       true,
       true,
       false,
       "A"},
      {"ColouringByAnotherAttribute",
       [](FiltersAffectingItem& f) {
         // C colours Region while the item is coloured by Colour, and the item does not reference
         // C, so nothing connects the two.
         f.Colouring("C", f.Region);
         f.OnBoard({"C"});
       },
       {},
       true,
       true,
       true,
       ""},
      {"TwoLinkedControls",
       [](FiltersAffectingItem& f) {
         // Both controls select a value and are referenced, but B is linked from A, so A alone is
         // listed.
         TListedControl* a = f.Selecting("A");
         f.Selecting("B");
         a->FLinkedFilters.push_back(TControlRef{f.UIDOf("B"), ""});
         f.OnBoard({"A", "B"});
       },
       {"A", "B"},
       true,
       true,
       true,
       "A"},
      {"ListedTwice",
       [](FiltersAffectingItem& f) {
         // The board refers to A twice and the result still names it once.
         f.Selecting("A");
         f.OnBoard({"A", "A"});
       },
       {"A"},
       true,
       true,
       true,
       "A"},
      {"NoColourItem",
       [](FiltersAffectingItem& f) {
         // Without a colour attribute, colouring the same attribute no longer connects a filter to
         // the item. D is listed because it is referenced, and C is left out.
         f.Colouring("C", f.Colour);
         f.Colouring("D", f.Colour);
         f.OnBoard({"C", "D"});
       },
       {"D"},
       false,
       true,
       true,
       "D"},
      // The uses are followed through the items referenced, but not through linked filters.
      {"ThroughAReferencedItem",
       [](FiltersAffectingItem& f) {
         // The item names only S and L, which select nothing and so are not listed themselves. S
         // sorts by A, which brings A in; L merely links to B, so B stays out although it selects
         // a value.
         f.Selecting("A");
         TListedControl* sorted = f.Selecting("S", {});
         sorted->FSortExpression = {f.UIDOf("A"), ""};
         TListedControl* linking = f.Selecting("L", {});
         f.Selecting("B");
         linking->FLinkedFilters.push_back(TControlRef{f.UIDOf("B"), ""});
         f.OnBoard({"A", "B", "S", "L"});
       },
       {"S", "L"},
       true,
       true,
       true,
       "A"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    EXPECT_EQ(Affecting(c.referenced, c.withColourItem ? Colour : nullptr, c.includeFilters, c.includeColors),
              c.listed);
    // All cases share one fixture, so the controls are removed here. The map supplies their UIDs
    // and can be cleared only afterwards; the board's list must not keep references to removed
    // controls.
    for (const auto& [name, control] : Controls) Table->RemoveAttributeNoGhost(control->UID());
    Controls.clear();
    Board->FiltersRight.FiltersList.clear();
  }
}

// The uses of an object, and of every item they name in turn; each UID once, so a cycle ends.
TEST_F(FiltersAffectingItem, AllUsesFollowReferencedItemsOnce) {
  TListedControl* a = Selecting("A");
  TListedControl* b = Selecting("B");
  TListedControl* c = Selecting("C");
  // A and B sort by each other, which forms the cycle. C sorts by Region, but nothing names C, so
  // neither of these two may be collected.
  a->FSortExpression = {b->UID(), ""};
  b->FSortExpression = {a->UID(), ""};
  c->FSortExpression = {Region->UID(), ""};
  const TUID notAnItem(0x77, 7);
  std::unordered_set<TUID> uses;
  // The part names A and a UID that belongs to no item created here. A leads to B, and B leads
  // back to A, which is already in the set, so the walk stops. The foreign UID is collected too.
  FindAllUses(App, std::make_unique<TReferencingPart>(std::vector<TUID>{a->UID(), notAnItem}), uses, {});
  EXPECT_TRUE(uses.contains(a->UID()));
  EXPECT_TRUE(uses.contains(b->UID()));
  EXPECT_TRUE(uses.contains(notAnItem));
  EXPECT_FALSE(uses.contains(c->UID()));
  EXPECT_FALSE(uses.contains(Region->UID()));
  EXPECT_FALSE(uses.contains(TUID()));

  // A UID in the set already is not followed.
  std::unordered_set<TUID> known{a->UID()};
  FindAllUses(App, std::make_unique<TReferencingPart>(std::vector<TUID>{a->UID()}), known, {});
  // Following A would have added B and made the size 2.
  EXPECT_EQ(known.size(), 1u);
}

}  // namespace
}  // namespace DudizezAzevoz
