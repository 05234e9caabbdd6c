#include "controls/UTableItemSelectedRecords.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SelectingControl.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "model/UDependencyCallback.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddSelectingControl;
using lu_test::TSelectingControl;
using testing::HasSubstr;
using Marks = std::vector<bool_t>;

// A control of "T", whose amounts are 20, empty, 10, error, 20: value indexes 1, -2, 0, -3, 1.
class SelectedRecords : public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TSelectingControl* Control = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Cases = AddKivTable("T", {{"Amount", adtInteger, {"20", "", "10", "x", "20"}}});
    Control = AddSelectingControl(*Cases, "Amounts", AttributeOf(Cases, "Amount"));
  }

  Marks Selected() {
    const auto& selected = Control->GetSelectedRecords(NoDependencyTracking)->TypedInitializedOutput()->FSelected;
    return {selected.begin(), selected.end()};
  }
};

TEST_F(SelectedRecords, KeepTheRecordsOfTheSelectedValues) {
  struct Row {
    const char* Name;
    std::vector<bool> Selected;
    Marks Expected;
  };
  const Row rows[] = {
      {"20", {false, true}, {1, 0, 0, 0, 1}},
      {"10", {true, false}, {0, 0, 1, 0, 0}},
      {"both", {true, true}, {1, 0, 1, 0, 1}},
      {"nothing", {}, {0, 0, 0, 0, 0}},
  };
  // Each row reuses the companion: a changed selection reaches it through its dependencies.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Control->SelectOnly(row.Selected);
    EXPECT_EQ(Selected(), row.Expected);
  }
}

TEST_F(SelectedRecords, AControlWithoutFilterAttributeKeepsEveryRecord) {
  Control->Attribute = nullptr;
  Control->SelectOnly({});
  EXPECT_EQ(Selected(), Marks(5, 1));
}

// One companion per control, made once, named and kept as the table's public temporary item.
TEST_F(SelectedRecords, AreTheControlsCompanion) {
  std::set<TUID> reported;
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(TDependencyCallback{[&](TUID uid) { reported.insert(uid); }});
  EXPECT_EQ(Control->GetSelectedRecords(NoDependencyTracking), item);
  EXPECT_EQ(TTableItemSelectedRecords::Create(*Cases, *Control), item);
  EXPECT_TRUE(reported.contains(item->UID()));
  EXPECT_EQ(item->DisplayName(), "ControlSelectedRecords");
  EXPECT_EQ(item->TempAttributeFor, taSelectedRecords);
  EXPECT_EQ(item->Availability(), aaPublic);
  TSelectingControl* other = AddSelectingControl(*Cases, "Other", nullptr);
  EXPECT_NE(other->GetSelectedRecords(NoDependencyTracking), item);
}

// A boolean item: 1 "True" for a kept record, 0 "False" for the others.
TEST_F(SelectedRecords, AnswerAsABooleanItem) {
  Control->SelectOnly({false, true});
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  item->InitializedOutput();
  EXPECT_EQ(item->UniqueValueCount(), 2);
  EXPECT_EQ(item->DataType(), adtBoolean);
  EXPECT_EQ(item->UniqueValueOfDataRecords(), (std::vector<TValueIndex>{1, 0, 0, 0, 1}));
  EXPECT_EQ(item->ValueIndexOfRecord(-4), ControlUnknownValueIndex);
  EXPECT_EQ(item->ValueStringOfRecord(0), "True");
  EXPECT_EQ(item->ValueStringOfRecord(1), "False");
  EXPECT_EQ(item->NumericValueOfRecord(4), 1.0);
  TDisplaySettings display;
  display.TrueStr = "yes";
  EXPECT_EQ(item->ValueToDisplayString(1, display), "yes");
}

TEST_F(SelectedRecords, AnItemThatIsNoControlFailsTheItem) {
  TTableItemSelectedRecords* item = AddCacheableTemporaryBasedOnItem<TTableItemSelectedRecords>(
      *Cases, "ControlSelectedRecords", taSelectedRecords, aaPublic, *AttributeOf(Cases, "Amount"));
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { item->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
  EXPECT_EQ(item->ValueIndexOfRecord(0), ControlErrorValueIndex);
}

TEST_F(SelectedRecords, StreamFormRoundTrips) {
  Control->SelectOnly({true, false});
  TStringStream saved;
  Control->GetSelectedRecords(NoDependencyTracking)
      ->TypedInitializedOutput()
      ->tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  TTableItemSelectedRecords::TOutput output;
  output.FCircularReference = true;
  TStringStream in(saved.Data());
  output.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(Marks(output.FSelected.begin(), output.FSelected.end()), (Marks{0, 0, 1, 0, 0}));
  EXPECT_FALSE(output.FCircularReference);
  EXPECT_EQ(saved.Data().back(), '\0');
}

}  // namespace
}  // namespace DudizezAzevoz
