/*
 * Checks the companion that holds which value indexes a control selects and narrows a record mask
 * by them. Control passes from the control's selection through the companion's InitializedOutput
 * to ApplyToRecordMask, which clears the records whose value in the control's attribute is not
 * selected. The first tests cover how the companion finds its control by UID; the others cover the
 * mask, its copy on write and when an output is computed again. The companion keeps its output
 * between requests, so the tests deinitialize it after a changed selection before they rely on a
 * new result.
 */
#include "controls/UTableItemSelectedValueIndexes.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SelectingControl.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "model/UDependencyCallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddSelectingControl;
using lu_test::TSelectingControl;
using lu_test::TSelectingValueIndexes;
using testing::HasSubstr;
using Mask = std::vector<bool_t>;

// A control on the amounts 20, empty, 10, error, 20 (value indexes 1, -2, 0, -3, 1) of "T".
class SelectedValueIndexes : public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TSelectingControl* Control = nullptr;
  TSelectingValueIndexes* Companion = nullptr;
  std::filesystem::path Folder;

  void SetUp() override {
    KivTableFixture::SetUp();
    Cases = AddKivTable("T", {{"Amount", adtInteger, {"20", "", "10", "x", "20"}}});
    Control = AddSelectingControl(*Cases, "Amounts", AttributeOf(Cases, "Amount"));
    Companion = Control->Companion;
    // The process id and the test name keep the folders of tests that run at the same time apart,
    // so removing one in TearDown does not take away another's mapped file.
    Folder = std::filesystem::temp_directory_path() / ("lumora-mask-" + std::to_string(getpid()) + "-" +
                                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(Folder);
    KivTableFixture::TearDown();
  }

  // Refers to the companion's own output, not to a copy, and has it computed first when needed.
  // The cast is unchecked and relies on the companion producing this output type.
  const TTableItemSelectedValueIndexes::TOutput& Output() {
    return *static_cast<const TTableItemSelectedValueIndexes::TOutput*>(Companion->InitializedOutput());
  }
};

// Made from its control: based on the control's UID, nothing resolved yet.
TEST_F(SelectedValueIndexes, AreBuiltOnTheirControl) {
  // Constructed directly, to see the state before any request: the reference holds the UID while
  // the control pointer is still unresolved.
  const TSelectingValueIndexes item(Cases, *Control);
  EXPECT_EQ(item.Table(), Cases);
  EXPECT_EQ(item.FBasedOnTableItemRef.UID, Control->UID());
  EXPECT_EQ(item.FBasedOnTableItemRef.Name, "");
  EXPECT_EQ(item.CachedBasedOnTableItem(), nullptr);
  EXPECT_EQ(item.FSettings, nullptr);
}

// The control is resolved by UID and reported to the callback whether or not it resolves.
TEST_F(SelectedValueIndexes, ResolveTheirControl) {
  struct Row {
    const char* Name;
    TUID BasedOn;
    bool Resolves;
  };
  // The order counts: the first row leaves the control cached, so the two rows after it also show
  // that a cached control is not answered for a UID that leads elsewhere.
  const Row rows[] = {
      {"the control", Control->UID(), true},
      {"an attribute is no control", AttributeOf(Cases, "Amount")->UID(), false},
      {"no item", TUID::CreateUnique(), false},
  };
  // The base's resolution, which the test companion's own member hides.
  TTableItemSelectedValueIndexes* item = Companion;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Companion->FBasedOnTableItemRef.UID = row.BasedOn;
    std::vector<TUID> reported;
    const TDependencyCallback deps([&](TUID uid) { reported.push_back(uid); });
    if (row.Resolves) {
      EXPECT_EQ(item->Control(deps), Control);
      EXPECT_EQ(item->CachedBasedOnTableItem(), Control);
      // The control is cached by now, yet the UID must be reported again so that every caller
      // learns of the dependency; hence two entries for two calls.
      EXPECT_EQ(item->Control(deps), Control);
      EXPECT_EQ(reported, (std::vector<TUID>{row.BasedOn, row.BasedOn}));
    } else {
      EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { item->Control(deps); }),
                "based-on table item not found or of wrong type");
      EXPECT_EQ(reported, std::vector<TUID>{row.BasedOn});
    }
  }
}

// A cached control that is no longer the based-on one is not taken: the reference decides.
TEST_F(SelectedValueIndexes, FollowAChangedReference) {
  TSelectingControl* other = AddSelectingControl(*Cases, "Other", AttributeOf(Cases, "Amount"));
  TTableItemSelectedValueIndexes* item = Companion;
  EXPECT_EQ(item->Control(NoDependencyTracking), Control);
  Companion->FBasedOnTableItemRef.UID = other->UID();
  EXPECT_EQ(item->Control(NoDependencyTracking), other);
  // The companion's last answer was this control, and its reference still holds the UID. After the
  // removal it must fail rather than hand out the remembered pointer.
  Cases->RemoveAttribute(other, adRemoveAndDescendents, catUnknown);
  EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { item->Control(NoDependencyTracking); }),
              HasSubstr("based-on table item not found"));
}

TEST_F(SelectedValueIndexes, NarrowARecordMaskToTheSelectedValues) {
  struct Row {
    const char* Name;
    std::vector<bool> Selected;
    Mask Before;
    Mask After;
  };
  // Elements are only cleared, never set. In the second row both values are selected, yet records
  // 1 and 3 go because their indexes are -2 and -3, and record 4 stays 0 although its value 20 is
  // selected.
  const Row rows[] = {
      {"nothing selected clears every element", {}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
      {"every value selected clears only the empty and the error record",
       {true, true},
       {1, 1, 1, 1, 0},
       {1, 0, 1, 0, 0}},
      {"records of an unselected value are cleared", {false, true}, {1, 1, 1, 1, 1}, {1, 0, 0, 0, 1}},
      {"cleared records stay cleared", {true, false}, {0, 1, 1, 1, 1}, {0, 0, 1, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Control->SelectOnly(row.Selected);
    Companion->DeInitialize("test");
    std::set<TUID> reported;
    TMemoryMappedFileArray<bool_t> mask{Mask(row.Before)};
    Output().ApplyToRecordMask(mask, *Control, TDependencyCallback([&](TUID uid) { reported.insert(uid); }));
    EXPECT_EQ(Mask(mask.begin(), mask.end()), row.After);
    // Narrowing reads the attribute's values, so the attribute must be reported; otherwise a
    // change of the amounts would not reach what was computed from the mask.
    EXPECT_TRUE(reported.contains(Control->Attribute->UID()));
  }
}

// A mask in a mapped file is copied before its first change; with everything selected it is not
// even copied. The file stays as it was either way.
TEST_F(SelectedValueIndexes, AMappedMaskIsCopiedOnWriteOnly) {
  // All 5000 records hold 7, so there is a single value index, 0: one true selects everything and
  // one false selects nothing.
  TTable* big = AddKivTable("Big", {{"Value", adtInteger, std::vector<std::string>(5000, "7")}});
  TSelectingControl* control = AddSelectingControl(*big, "Values", AttributeOf(big, "Value"));
  TSelectingValueIndexes* companion = control->Companion;
  const std::string path = (Folder / "mask").string();
  const Mask ones(5000, 1);

  control->SelectOnly({true});
  // One mask serves both passes, and the pass that changes nothing has to come first: once copied,
  // the mask is no longer mapped and could not show that a needless copy was avoided.
  TMemoryMappedFileArray<bool_t> mask = lu_test::MappedFromFile(ones, path);
  ASSERT_TRUE(mask.IsFileMapped());
  static_cast<const TTableItemSelectedValueIndexes::TOutput*>(companion->InitializedOutput())
      ->ApplyToRecordMask(mask, *control, NoDependencyTracking);
  EXPECT_TRUE(mask.IsFileMapped());

  control->SelectOnly({false});
  companion->DeInitialize("test");
  static_cast<const TTableItemSelectedValueIndexes::TOutput*>(companion->InitializedOutput())
      ->ApplyToRecordMask(mask, *control, NoDependencyTracking);
  EXPECT_FALSE(mask.IsFileMapped());
  EXPECT_EQ(Mask(mask.begin(), mask.end()), Mask(5000, 0));
  EXPECT_EQ(lu_test::ElementsInFile<bool_t>(path), ones);
}

// The attribute supplies the value indexes of the records, so a null one breaks a precondition and
// ends in an assertion, not in a mask left as it was.
TEST_F(SelectedValueIndexes, AControlWithoutFilterAttributeIsRefused) {
  Control->Attribute = nullptr;
  TMemoryMappedFileArray<bool_t> mask{Mask(5, 1)};
  EXPECT_THAT(lu_test::AssertionReport([&] { Output().ApplyToRecordMask(mask, *Control, NoDependencyTracking); }),
              HasSubstr("The control has no filter attribute."));
}

TEST_F(SelectedValueIndexes, ClearingKeepsAnOutputAndAskingComputesAgain) {
  Control->SelectOnly({false, true});
  EXPECT_TRUE(Companion->IsValueIndexSelected(1));
  EXPECT_FALSE(Companion->IsValueIndexSelected(0));
  // Two questions, one computation: the second is answered from the output that the first had
  // computed.
  EXPECT_EQ(Companion->ComputeCount, 1);

  Control->SelectOnly({true, false});
  Companion->ClearOutput();
  ASSERT_NE(Companion->CurrentOutput(), nullptr);
  // The control now selects index 0, so a false here shows that ClearOutput leaves an output
  // without computing it from the new selection.
  EXPECT_FALSE(Companion->CurrentOutput()->IsSelected(0));
  Companion->DeInitialize("test");
  ASSERT_NE(Companion->CurrentOutput(), nullptr);
  EXPECT_FALSE(Companion->Initialized());
  // Deinitializing left an output in place but no longer initialized. This question computes it
  // again and the next one reuses the result, so the count goes from 1 to 2 and no further.
  EXPECT_TRUE(Companion->IsValueIndexSelected(0));
  EXPECT_FALSE(Companion->IsValueIndexSelected(1));
  EXPECT_EQ(Companion->ComputeCount, 2);
}

}  // namespace
}  // namespace DudizezAzevoz
