/*
 * Tests the table item that holds which dashboard item is active, as a UID and a type. The input
 * is set on the item, initialization turns it into the output, and items that read it must be
 * de-initialized when the input really changes. Further tests cover the binary cache form and the
 * exact layout of the input hash.
 */
#include "tableitems/system/UTableItemActiveDashboardItem.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::CacheRoundTrip;
using lu_test::TByteLayout;
using lu_test::TSystemItemWorld;

const TUID Chart(0x11, 0x22);

struct ActiveDashboardItem : testing::Test {
  TSystemItemWorld World;
  TTableItemActiveDashboardItem* Item() { return World.App.GetTableItemActiveDashboardItem(NoDependencyTracking); }
};

TEST_F(ActiveDashboardItem, TheOutputNamesTheActiveItemAndSurvivesTheCache) {
  Item()->setInput(Chart, aiDashboardItem);
  auto* output = static_cast<TTableItemActiveDashboardItem::TOutput*>(Item()->InitializedOutput());
  EXPECT_EQ(output->ItemId, Chart);
  EXPECT_EQ(output->ItemType, aiDashboardItem);
  const auto read = CacheRoundTrip(*output);
  EXPECT_EQ(read->ItemId, Chart);
  EXPECT_EQ(read->ItemType, aiDashboardItem);
}

TEST_F(ActiveDashboardItem, ACachedTypeBeyondTheLastIsRefused) {
  TStringStream stream;
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The stream is written by hand in the order the loader reads: a 32-bit type, then the UID. The
  // value 3 is the first one past the valid types.
  int32_t type = 3;
  TUID uid = Chart;
  save.tofromBinary32(stream, type);
  save.tofromBinaryUID(stream, uid);
  // Writing leaves the position at the end, so it has to go back before loading.
  stream.SetPosition(0);
  TTableItemActiveDashboardItem::TOutput output;
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              output.tofromStream(
                  TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
            }),
            "Invalid enum value: 3");
}

TEST_F(ActiveDashboardItem, OnlyAnotherUIDOrTypeDeInitializesTheItemAndItsReaders) {
  const struct {
    const char* name;
    TUID uid;
    TActiveItemType type;
    // Whether the step differs from the one before it. The rows build on each other and their
    // order matters: "SameUIDAsFilter" changes just the type, "OtherUID" just the UID.
    bool change;
  } rows[] = {
      {"FirstItem", Chart, aiDashboardItem, true}, {"SameAgain", Chart, aiDashboardItem, false},
      {"SameUIDAsFilter", Chart, aiFilter, true},  {"OtherUID", TUID(0x11, 0x23), aiFilter, true},
      {"BackToNone", TUID(), aiNone, true},        {"NoneAgain", TUID(), aiNone, false},
  };
  EXPECT_EQ(Item()->Input().ItemId, TUID());
  EXPECT_EQ(Item()->Input().ItemType, aiNone);
  auto* reader = World.AddReader("Reader", Item()->UID());
  for (const auto& row : rows) {
    // Brings the reader and the item it depends on up to date before each step, so a lost state
    // can only come from the setInput that follows.
    reader->EnsureInitialized();
    Item()->setInput(row.uid, row.type);
    EXPECT_EQ(Item()->Initialized(), !row.change) << row.name;
    EXPECT_EQ(reader->Initialized(), !row.change) << row.name;
  }
}

TEST_F(ActiveDashboardItem, TheInputHashFollowsTheLayout) {
  const luhash_t base = World.BaseInputHash();
  for (const auto& [uid, type] : {std::pair{TUID(), aiNone}, std::pair{Chart, aiFilter}}) {
    Item()->setInput(uid, type);
    Item()->EnsureInitialized();
    const luhash_t id = TByteLayout().UID(uid).Digest();
    // The type comes first, then the word 1, then the digest of the UID and not its raw bytes. The
    // digest of all this is combined with the base hash, so reordering any part changes the
    // result.
    const luhash_t input = TByteLayout().Word(static_cast<uint64_t>(type)).Word(1).Hash(id).Digest();
    EXPECT_EQ(Item()->InputHash(), TByteLayout().Hash(base).Hash(input).Digest()) << uid.ToString();
    EXPECT_NE(Item()->InputHash(), base);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
