/*
 * Pins down how a record selection keeps four things in step: its size, its bits, the count of set
 * bits and a version counter. The size is taken from the table by ResetToTable or from a saved
 * node by tofromXML, and Select and Deselect then work within it. The tests change the table or
 * the node between calls and check that the selection follows at the next reset or successful
 * load, not before.
 */
#include "tables/URecordSelection.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "fixtures/tables/TableTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using lu_test::MessageOf;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::ElementsAreArray;
namespace uids = lu_test::uids;

// Scans up to the selection's own Size(), not the table's record count, so the result comes out in
// ascending order.
std::vector<int32_t> Records(const TRecordSelection& selection) {
  std::vector<int32_t> records;
  for (int32_t r = 0; r < selection.Size(); ++r)
    if (selection.IsSelected(r)) records.push_back(r);
  return records;
}

TEST(RecordSelectionBits, InvertOfTwoInFourSelectsTheOtherTwo) {
  TTestTable table("T", uids::T1, 4);
  TRecordSelection selection(&table);
  selection.ResetToTable();
  selection.Select(1);
  selection.Select(2);
  const uint64_t before = selection.Version();
  selection.Invert();
  EXPECT_THAT(Records(selection), ElementsAre(0, 3));
  EXPECT_EQ(selection.SelectedCount(), 2);
  // Four records change state, 0 and 3 to selected and 1 and 2 to cleared, and the counter moves
  // by one for each.
  EXPECT_EQ(selection.Version(), before + 4);
}

// A selection sized before a reload keeps its size until it is reset: writes beyond it are ignored,
// and the count stays the number of set bits.
TEST(RecordSelectionBits, WritesOutsideTheSizeChangeNothing) {
  TTestTable table("T", uids::T1, 3);
  TRecordSelection selection(&table);
  selection.ResetToTable();
  selection.Select(2);
  table.Records = 8;
  const uint64_t version = selection.Version();
  // Record 3 is the first beyond the size, and 7 exists in the table by now but not in the
  // selection.
  for (int32_t record : {3, 7, 100, INT32_MAX, -1, INT32_MIN}) {
    selection.Select(record);
    selection.Deselect(record);
    EXPECT_FALSE(selection.IsSelected(record)) << record;
  }
  EXPECT_EQ(selection.SelectedCount(), 1);
  EXPECT_EQ(selection.Version(), version);
  // The reset takes over the size 8 and drops the old bit 2, so 7 becomes selectable and stands
  // alone.
  selection.ResetToTable();
  selection.Select(7);
  EXPECT_THAT(Records(selection), ElementsAre(7));

  // Shrinking works the same way: after the reset 7 is out of range and its earlier bit no longer
  // counts.
  table.Records = 2;
  selection.ResetToTable();
  selection.Select(7);
  EXPECT_EQ(selection.SelectedCount(), 0);
  TRecordSelection unsized(nullptr, true);
  unsized.Select(0);
  unsized.Deselect(0);
  EXPECT_EQ(unsized.SelectedCount(), 0);
  EXPECT_EQ(unsized.Version(), 0u);
}

TEST(RecordSelectionBits, SavingAndLoadingKeepsCountAndBitsButNotTheCounter) {
  TTestTable table("T", uids::T1, 20);
  TRecordSelection selection(&table);
  selection.ResetToTable();
  for (int32_t record : {0, 9, 19}) selection.Select(record);
  auto node = MakeBXMLNode("Selection");
  selection.tofromXML(CurrentLoadSave(lseSaveXML), node);
  EXPECT_EQ(node->FindChild("SelectedCount")->Value(), "3");
  EXPECT_EQ(node->FindChild("PositiveSize")->Value(), "20");
  EXPECT_EQ(node->FindChild("NegativeSize")->Value(), "0");
  ASSERT_NE(node->FindChild("BitString"), nullptr);

  TRecordSelection back(&table, true);
  // Ignored, as this selection has no size yet; otherwise the version below would not be 0.
  back.Select(0);
  back.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(back.Size(), 20);
  EXPECT_EQ(back.SelectedCount(), 3);
  EXPECT_THAT(Records(back), ElementsAreArray(Records(selection)));
  EXPECT_EQ(back.Version(), 0u) << "the counter is the loaded selection's own";
  back.Deselect(9);
  EXPECT_EQ(back.SelectedCount(), 2);
}

TEST(RecordSelectionBits, AFailedLoadLeavesTheSelectionAsItWas) {
  TTestTable table("T", uids::T1, 20);
  TRecordSelection source(&table);
  source.ResetToTable();
  source.Select(4);
  auto node = MakeBXMLNode("Selection");
  source.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // Both the count and the bits are spoilt, so a load that stored its values before checking the
  // bits would show up as size 20 or count 7.
  node->FindChild("SelectedCount")->SetValue("7");
  node->FindChild("BitString")->SetValue("x");

  TTestTable other("U", uids::T1, 5);
  TRecordSelection selection(&other);
  selection.ResetToTable();
  selection.Select(1);
  EXPECT_EQ(MessageOf([&] { selection.tofromXML(CurrentLoadSave(lseLoadXML), node); }), "Corrupt bitArray.");
  EXPECT_EQ(selection.Size(), 5);
  EXPECT_EQ(selection.SelectedCount(), 1);
  EXPECT_THAT(Records(selection), ElementsAre(1));
}

}  // namespace
