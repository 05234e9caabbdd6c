/*
 * Checks that controls survive being written and read back, and that equal controls arrive at the
 * same companion items. The first fixture builds an application document with a list box linked to
 * a checked list box, passes it through several document forms, and compares the settings as well
 * as the bytes of the next save. The second puts a similar pair on an in-memory table, where
 * companions can compute, for the designer's JSON form and the sharing of companions. Both compare
 * settings through StoredFormOf, so a setting it leaves out goes unnoticed in those comparisons.
 */
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UTableDatasource.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::LoadContextOf;
using lu_test::NodeBytes;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Fixed UIDs let a test find the same control in the original and in a loaded copy, and let the
// list box link to the checked list box before that one exists.
const TUID Orders(0x10, 1), Customer(0x11, 1), ListBox(0xC1, 1), CheckedListBox(0xC2, 1);

// What a control keeps in the application document.
struct TStoredControl {
  std::string TypeName;
  std::string Name;
  std::string DisplayName;
  TUID Attribute;
  std::string DefaultValue;
  std::string FilterExpression;
  std::string EnabledExpression;
  int32_t MaxItems = 0;
  bool HideNameInViewer = false;
  // Links are held by UID alone, so a difference in the name stored with a link does not count.
  std::vector<TUID> LinkedFilters;
  // The defaulted operator compares each member, including one added later; StoredFormOf and
  // PrintTo, however, have to be extended by hand.
  bool operator==(const TStoredControl&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print a failed
// comparison. It must stay in the namespace of TStoredControl to be found.
void PrintTo(const TStoredControl& c, std::ostream* out) {
  *out << c.TypeName << " " << c.Name << " '" << c.DisplayName << "' attribute " << c.Attribute.ToString()
       << " default '" << c.DefaultValue << "' filter '" << c.FilterExpression << "' enabled '" << c.EnabledExpression
       << "' max " << c.MaxItems << (c.HideNameInViewer ? " hidden name" : "") << " links";
  for (const TUID& uid : c.LinkedFilters) *out << " " << uid.ToString();
}

// The braces fill the members in order of declaration. Several neighbours are strings, so swapping
// two in the struct alone would still compile and mix up the settings.
TStoredControl StoredFormOf(const TTableItemControl& control) {
  TStoredControl stored{control.TypeName(),
                        control.Name(),
                        control.DisplayName(),
                        control.FAttributeName.UID,
                        control.FDefaultValue.Text(),
                        control.FFilterExpression.Text(),
                        control.FEnabledExpression.Text(),
                        control.FMaxItems,
                        control.FHideNameInViewer,
                        {}};
  for (const TControlRef& link : control.FLinkedFilters) stored.LinkedFilters.push_back(link.UID);
  return stored;
}

// An application with a table of orders and two controls on its customers: a list box that hands its
// selection to a checked list box.
class ControlRoundTrip : public testing::Test {
 protected:
  TApplication App{nullptr};
  TTable* OrdersTable = nullptr;

  void SetUp() override {
    OrdersTable = lu_test::NewSalesApplication(App, Orders);
    AddPlainAttribute(OrdersTable, "Customer", adtString, {"a", "b", "a"})->FUID = Customer;
    // The attribute's UID was assigned straight to its field after it was added, so the cache by
    // UID has to be rebuilt before the lookup below can find it.
    App.MultiDataSet().RebuildAttributeUIDCache(false);

    // Together with AddControl this fills each setting that TStoredControl compares, so that one
    // lost on the way does not pass for one that was empty to begin with.
    TTableItemControl* list = AddControl("Listbox", ListBox, "Customers");
    list->FDefaultValue.SetText("\"a\"");
    list->FFilterExpression.SetText(
        AttributeReferenceText(*App.MultiDataSet().GetAttributeByUIDNoCreate(Customer), true, 'A') + " <> \"b\"");
    list->FEnabledExpression.SetText("true");
    list->FMaxItems = 4;
    list->FHideNameInViewer = true;
    // The target is added only by the next statement; that works because the link holds a UID and
    // not a pointer.
    list->FLinkedFilters = {TControlRef{{CheckedListBox, ""}}};
    AddControl("Checkedlistbox", CheckedListBox, "Checked customers");
  }
  // Takes the messages logged during the test, so that they do not run over into the next one.
  void TearDown() override { TakeCollectedLogMessages(); }

  // Takes a fixed UID, unlike the helper of the second fixture, which makes a fresh one for each
  // control.
  TTableItemControl* AddControl(const std::string& typeName, const TUID& uid, const std::string& name) {
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName(typeName, nullptr);
    made->SetUID(uid);
    made->FLinkedName = false;
    made->SetName(name);
    made->SetDisplayName(name);
    made->SetAttribute(TTableItemRef{{Customer, "Customer"}});
    return static_cast<TTableItemControl*>(OrdersTable->AddAttribute(std::move(made), false, false));
  }

  // Searches the application it is given, so one UID leads to the original in App and to its
  // counterpart in a loaded copy. An unknown UID gives null.
  static TTableItemControl* ControlOf(TApplication& app, const TUID& uid) {
    TTableItem* item = app.MultiDataSet().GetAttributeByUIDNoCreate(uid);
    return item != nullptr ? item->AsControl() : nullptr;
  }
};

// Written with the application and read back through each container form and the JSON text, every
// control is back with its kind and settings, and the next save writes the same data set.
TEST_F(ControlRoundTrip, ControlsComeBackThroughEveryDocumentForm) {
  using TForm = lu_test::TDocumentForm;
  const auto container = lu_test::ThroughContainer;
  // Each form turns the written document into the one that is read. The document tree passes
  // through as it is, so a failure in that form points to loading or saving rather than to an
  // encoding.
  const std::vector<TForm> forms = {
      {"BXML container", container("BXML")},
      {"BPLN container", container("BPLN")},
      {"document tree", [](TApplication&, const TBXMLDocumentPtr& document) { return document; }},
      {"JSON text",
       [](TApplication&, const TBXMLDocumentPtr& document) { return lu_test::CarriedOver(document, true); }},
  };
  // The companions are made, so that the document shows they are not saved.
  ControlOf(App, ListBox)->GetSelectedRecords(NoDependencyTracking);
  ControlOf(App, ListBox)->GetEndUserState(NoDependencyTracking);
  ControlOf(App, ListBox)->GetSelectedValueIndexes(NoDependencyTracking);
  // Captured from the live controls before writing, so that each copy is compared with what went
  // in.
  const TStoredControl list = StoredFormOf(*ControlOf(App, ListBox));
  const TStoredControl checked = StoredFormOf(*ControlOf(App, CheckedListBox));
  // The kinds are asserted by name, because comparing two stored forms would not notice a factory
  // that made the same wrong kind both times.
  ASSERT_EQ(list.TypeName, "LUListBox");
  ASSERT_EQ(checked.TypeName, "LUCheckedListBox");

  const TBXMLDocumentPtr written = App.WriteApplicationDocument(nullptr);
  // Only the node of the data set is compared, so other parts of the document may differ between
  // two saves.
  const std::string dataSet = NodeBytes(written->DocumentElement()->FindChild("LumoraMultiDataset80"));
  // The searched texts are beginnings of names, since a table may add to a companion's name to
  // keep it unique.
  EXPECT_THAT(dataSet, Not(HasSubstr("ControlSelectedRecords")));
  EXPECT_THAT(dataSet, Not(HasSubstr("ControlEndUserState")));
  EXPECT_THAT(dataSet, Not(HasSubstr("ControlSelectedValues")));
  for (const TForm& form : forms) {
    SCOPED_TRACE(form.Name);
    const TBXMLDocumentPtr read = form.Pass(App, written);
    // Each form loads into a fresh application, so nothing left by an earlier form can make up for
    // a lost setting.
    TApplication copy(nullptr);
    copy.LoadFromDocument(LoadContextOf(*read), read->DocumentElement());
    // Asserted first, because the comparisons below dereference both controls.
    ASSERT_NE(ControlOf(copy, ListBox), nullptr);
    ASSERT_NE(ControlOf(copy, CheckedListBox), nullptr);
    EXPECT_EQ(StoredFormOf(*ControlOf(copy, ListBox)), list);
    EXPECT_EQ(StoredFormOf(*ControlOf(copy, CheckedListBox)), checked);
    const TBXMLDocumentPtr again = copy.WriteApplicationDocument(nullptr);
    // Equal bytes reach further than StoredFormOf: they also catch a change in a saved setting
    // that the struct does not hold.
    EXPECT_EQ(NodeBytes(again->DocumentElement()->FindChild("LumoraMultiDataset80")), dataSet);
  }
}

// The two controls in an opened application of in-memory tables, whose companions compute.
class ControlDocumentsAndCompanions : public lu_test::KivTableFixture {
 protected:
  // Inside this fixture the name hides the UID constant Orders of the namespace and means the
  // table.
  TTable* Orders = nullptr;
  TTableItemControl* List = nullptr;
  TTableItemControl* Checked = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Orders = AddKivTable("Orders", {{"Customer", adtString, {"a", "b", "a"}}});
    // The checked list box comes first here, because its UID is made up in Add and the link of the
    // list box needs it.
    Checked = Add("Checkedlistbox", "Checked customers");
    List = Add("Listbox", "Customers");
    const TTableItem* customer = AttributeOf(Orders, "Customer");
    List->FDefaultValue.SetText("\"a\"");
    List->FFilterExpression.SetText(AttributeReferenceText(*customer, true, 'A') + " <> \"b\"");
    List->FEnabledExpression.SetText("true");
    List->FMaxItems = 4;
    List->FHideNameInViewer = true;
    List->FLinkedFilters = {TControlRef{{Checked->UID(), ""}}};
    // Customer holds "a", "b", "a", so this selection covers the first and the third record.
    List->SetSelectedValues({"a"}, StandardFormatSettings);
  }

  TTableItemControl* Add(const std::string& typeName, const std::string& name) {
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName(typeName, nullptr);
    made->SetUID(TUID::CreateUnique());
    made->FLinkedName = false;
    made->SetName(name);
    made->SetDisplayName(name);
    const TTableItem* customer = AttributeOf(Orders, "Customer");
    made->SetAttribute(TTableItemRef{{customer->UID(), customer->Name()}});
    return static_cast<TTableItemControl*>(Orders->AddAttribute(std::move(made), false, false));
  }

  // Asks for the initialised output, which computes the item if that has not happened yet, and
  // copies the marks into bytes, one per record, for comparison with a plain vector.
  static std::vector<uint8_t> Marks(TTableItemSelectedRecords& item) {
    const auto& selected = item.TypedInitializedOutput()->FSelected;
    return {selected.begin(), selected.end()};
  }
};

// The designer's JSON form: a control written as JSON text and read back over the control, after its
// settings were changed, has them all again.
TEST_F(ControlDocumentsAndCompanions, ControlsComeBackThroughTheDesignersJsonForm) {
  for (TTableItemControl* control : {List, Checked}) {
    SCOPED_TRACE(control->TypeName());
    const TStoredControl before = StoredFormOf(*control);
    auto saved = NewBXMLDocument();
    // The same call saves and loads; the TLoadSave passed in decides the direction.
    ISerializableToFromTypedAttributeTI(control).tofrom(
        TLoadSave(lseSaveJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
        saved->DocumentElementByName("root"));
    // Carries the saved tree through JSON text, so that the load does not simply see the tree that
    // was just written.
    const TBXMLDocumentPtr read = lu_test::CarriedOver(saved, true);
    // For the list box each of these statements replaces a saved value, FMaxItems going from 4 to
    // 8 for example, so an equal form afterwards can only come from the load. Kind and names are
    // left alone.
    control->SetAttribute(TTableItemRef{});
    control->FDefaultValue.Clear();
    control->FFilterExpression.Clear();
    control->FEnabledExpression.Clear();
    control->FMaxItems = 8;
    control->FHideNameInViewer = false;
    control->FLinkedFilters.clear();
    ISerializableToFromTypedAttributeTI(control).tofrom(
        TLoadSave(lseLoadJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
        read->DocumentElement());
    EXPECT_EQ(StoredFormOf(*control), before);
  }
}

// A control of equal settings (here a copy of the same control) and the control itself after it
// forgot its companions both get the table's companions again: one item each, computed once.
TEST_F(ControlDocumentsAndCompanions, EqualControlsShareTheirCompanionsAndOneComputation) {
  // Without a filter the marks depend on the selection alone: "a" out of "a", "b", "a" gives {1,
  // 0, 1}.
  List->setFilterExpression("");
  TTableItemSelectedRecords* records = List->GetSelectedRecords(NoDependencyTracking);
  TTableItemSelectedValueIndexes* values = List->GetSelectedValueIndexes(NoDependencyTracking);
  TTableItem* state = List->GetEndUserState(NoDependencyTracking);
  // Collects the "INI " lines of the first computation. At least one must appear, or the empty
  // list expected further down would prove nothing.
  const std::vector<std::string> first = lu_test::AttrLogLines("INI ", [&] {
    EXPECT_EQ(Marks(*records), (std::vector<uint8_t>{1, 0, 1}));
  });
  EXPECT_THAT(first, Not(IsEmpty()));

  // The copy is not added to a table; it belongs to this pointer, and "equal" is valid only as
  // long as "twin" lives.
  const std::unique_ptr<TTableItem> twin = List->CreateNewOfSameType(true);
  TTableItemControl* equal = twin->AsControl();
  ASSERT_NE(equal, nullptr);
  // Makes the original forget its companions too, so that both controls have to find them through
  // the tables.
  List->InvalidateCachedTableItemReferences();
  const std::vector<std::string> again = lu_test::AttrLogLines("INI ", [&] {
    for (TTableItemControl* control : {equal, List}) {
      // These compare addresses: an item with the same content but made anew would fail.
      EXPECT_EQ(control->GetSelectedRecords(NoDependencyTracking), records);
      EXPECT_EQ(control->GetSelectedValueIndexes(NoDependencyTracking), values);
      EXPECT_EQ(control->GetEndUserState(NoDependencyTracking), state);
    }
    // Read inside the measured span on purpose: marks that are already computed must come back
    // without another "INI " line.
    EXPECT_EQ(Marks(*records), (std::vector<uint8_t>{1, 0, 1}));
  });
  EXPECT_THAT(again, IsEmpty());
}

}  // namespace
}  // namespace DudizezAzevoz
