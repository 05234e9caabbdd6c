#include "application/document/UColorManager.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "storage/streams/UHashStream.h"
#include "model/ULUColor.h"
#include "model/UUIDColor.h"
#include "tableitems/UTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::HashListBytes;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using lu_test::tableitems::TTestTable;
using testing::EndsWith;

luhash_t Sha(const std::string& bytes) { return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size())); }

std::string Int64Bytes(int64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
  return bytes;
}

// A fixed item in a fixed table: its hashes are part of the stored states, so a change of any
// byte that goes into them shows here.
TEST(TableItemHashes, GoldenBytesOfAFixedItem) {
  TItemWorld world;
  TTestItem* fixed = world.Add("Fixed", {}, 42);
  TTestItem* reader = world.Add("Reader", {"Fixed"}, 1);
  EXPECT_EQ(reader->Value(), 43);

  EXPECT_EQ(fixed->InitializationState().SettingsHash().ToHex(), "238CACE506EB1FB71AF745C7708C26DB");
  EXPECT_EQ(fixed->InputHash().ToHex(), "E0ED58B01E0ABA7BBD0AA0FC037268E0");
  EXPECT_EQ(fixed->OutputHash().ToHex(), "22A0AD506E6564F401B5B1849743C64D");
  EXPECT_EQ(reader->InputHash().ToHex(), "A1CEC726509433B5264EF3239705EEA6");

  // How the input and output hashes are put together, byte by byte.
  const std::string tableOutput = HashListBytes(luhash_t{0, 1});
  const std::string formats = HashListBytes(world.App.DisplaySettings.Hash());
  EXPECT_EQ(fixed->InputHash(), Sha(tableOutput + formats));
  EXPECT_EQ(reader->InputHash(), Sha(tableOutput + HashListBytes(fixed->OutputHash()) + formats));
  const luhash_t display = Sha(HashListBytes(Sha("Fixed")) + HashListBytes(TDisplaySettings().Hash()));
  EXPECT_EQ(fixed->OutputHash(), Sha(HashListBytes(display) + HashListBytes(Sha(Int64Bytes(42)))));
}

TEST(TableItemHashes, FatalErrorsAloneMakeTheOutputHash) {
  TItemWorld world;
  world.Add("E", {})->FThrow = "boom";
  TTestItem* x = world.Add("X", {"E"});
  TTestItem* y = world.Add("Y", {"E"}, 5);
  Quietly([&] {
    x->EnsureInitialized();
    y->EnsureInitialized();
  });
  EXPECT_EQ(x->OutputHash(), Sha(HashListBytes(Sha("T.E => boom."))));
  EXPECT_EQ(y->OutputHash(), x->OutputHash());
}

TEST(TableItemHashes, SettingsHashFollowsTheTableAndTheSettingsOnly) {
  TItemWorld world;
  TTestTable* other = world.AddTable("U", TUID(0xAB, 0xCE));
  TTestItem* a = world.Add("A", {}, 3);
  TTestItem* b = world.Add("B", {}, 3, taNone, other);
  a->EnsureInitialized();
  b->EnsureInitialized();
  EXPECT_NE(a->InitializationState().SettingsHash(), b->InitializationState().SettingsHash());

  const luhash_t before = a->InitializationState().SettingsHash();
  a->FNoise = 100;
  a->DeInitialize("noise");
  EXPECT_EQ(a->Value(), 103);
  EXPECT_EQ(a->InitializationState().SettingsHash(), before);
  a->MutableTypedSettings().Offset = 4;
  a->EnsureInitialized();
  EXPECT_NE(a->InitializationState().SettingsHash(), before);
}

TEST(TableItemHashes, ADisplayNameChangeReachesTheReadersInputHash) {
  TItemWorld world;
  TTestItem* a = world.Add("A", {}, 1);
  TTestItem* b = world.Add("B", {"A"});
  b->EnsureInitialized();
  const luhash_t output = a->OutputHash();
  const luhash_t input = b->InputHash();
  a->SetDisplayName("Another name");
  b->EnsureInitialized();
  EXPECT_NE(a->OutputHash(), output);
  EXPECT_NE(b->InputHash(), input);
}

TEST(TableItemHashes, TheRecordCountOfTheTableIsAnInput) {
  TItemWorld world;
  TTestItem* a = world.Add("A", {});
  a->EnsureInitialized();
  const luhash_t input = a->InputHash();
  world.Table->DeInitialize(doAttributes, "reload");
  world.Table->FDataCount = 5;
  a->EnsureInitialized();
  EXPECT_EQ(a->InputHash(), Sha(HashListBytes(luhash_t{5, 1}) + HashListBytes(world.App.DisplaySettings.Hash())));
  EXPECT_NE(a->InputHash(), input);
}

TEST(TableItemHashes, TheApplicationsFormatDefaultsAreAnInput) {
  TItemWorld world;
  TTestItem* a = world.Add("A", {});
  a->EnsureInitialized();
  const luhash_t input = a->InputHash();
  world.App.DisplaySettings.AddPlusToPositiveNumbers = !world.App.DisplaySettings.AddPlusToPositiveNumbers;
  a->DeInitialize("formats");
  a->EnsureInitialized();
  EXPECT_NE(a->InputHash(), input);
}

// A test item that also stores one colour.
class TColouredItem : public TTestItem {
 public:
  using TTestItem::TTestItem;
  TLUColor FColor;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override {
    TTestItem::tofromXML(ToFrom, node);
    ToFrom.tofromColor(node, FColor, "Color", 0);
  }
};

// A named colour enters as its value in the application's catalogue, followed by 1; a colour value of
// the item's own does not.
TEST(TableItemHashes, NamedColoursOfTheCatalogueAreInputs) {
  TItemWorld world;
  const TUID red = NameUID("Red");
  world.App.ColorManager().Colors[red] = TUIDColor("Red", 0xFFFF0000u, red);
  auto item = std::make_unique<TColouredItem>(nullptr, std::make_unique<TTestItem::TSettings>());
  item->SetUID(NameUID("A"));
  item->SetName("A");
  item->FDisplayName = "A";
  item->FColor = TLUColor{red, "Red", 0, cmNormal};
  auto* a = static_cast<TColouredItem*>(world.Table->AddAttribute(std::move(item), false, false));
  const std::string table = HashListBytes(luhash_t{0, 1});
  const std::string formats = HashListBytes(world.App.DisplaySettings.Hash());

  a->EnsureInitialized();
  EXPECT_EQ(a->InputHash(), Sha(table + HashListBytes(luhash_t{world.App.ResolveColor(a->FColor), 1}) + formats));
  const luhash_t before = a->InputHash();
  world.App.ColorManager().Colors[red].Color = 0xFF00FF00u;
  a->DeInitialize("colours");
  a->EnsureInitialized();
  EXPECT_NE(a->InputHash(), before);

  a->FColor = TLUColor{TUID(), "", 0xFF0000FFu, cmCustom};
  a->DeInitialize("own colour");
  a->EnsureInitialized();
  EXPECT_EQ(a->InputHash(), Sha(table + formats));
}

TEST(TableItemHashes, AnInputThatIsStillComputingGivesThePlaceholder) {
  TItemWorld world;
  TTestItem* a = world.Add("A", {"B"});
  TTestItem* b = world.Add("B", {"A"});
  Quietly([&] { a->EnsureInitialized(); });
  EXPECT_EQ(b->InputHash(), PlaceholderHash());
  EXPECT_NE(a->InputHash(), PlaceholderHash());
}

TEST(TableItemHashes, OutputHashIsComputedOnlyByInitialize) {
  TItemWorld world;
  TTestItem* a = world.Add("A", {});
  a->EnsureInitialized();
  EXPECT_THAT(lu_test::AssertionLine([&] { a->CalcOutputHash(); }),
              EndsWith("Assertion failed: Initializing() && HasData()."));
  EXPECT_THAT(lu_test::AssertionLine([&] { world.Add("B", {})->InputHash(); }),
              EndsWith("Assertion failed: Initialized() || TryingReuse()."));
}

}  // namespace
}  // namespace DudizezAzevoz
