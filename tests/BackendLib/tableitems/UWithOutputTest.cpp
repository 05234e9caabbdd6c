/*
 * Exercises companion items, which are computed from another table item, along with items that
 * have typed settings and output. Most tests build a fresh world, add a source item and a doubler
 * over it, and read the doubler's value so that its cached pointer to the source gets filled. They
 * then change, remove, replace or swap the source, and check that the pointer is cleared before
 * the next read looks the source up again by UID. The remaining tests cover a reference to an item
 * of the wrong class, saving the reference, an abstract output type, and the sharing of items with
 * equal settings.
 */
#include "tableitems/UWithOutput.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "storage/document/UBXMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TDoubler;
using lu_test::tableitems::TTestItem;
using testing::HasSubstr;

// A family root that has no output of its own.
class TAbstractRoot : public TWithOutput<TAbstractRoot, TTableItemDummy> {
 public:
  // The pure virtual method makes this output type abstract, so CreateOutput has nothing it could
  // construct and ends in an assertion.
  struct TOutput : TOutputBase {
    virtual int32_t Kind() const = 0;
  };
  using TWithOutput::TWithOutput;
  // Calls CreateOutput directly, so the test reaches the assertion without initializing the item.
  std::unique_ptr<TOutputBase> Create() { return CreateOutput(); }

 protected:
  void InitializeImpl() override {}
};

// A system item with settings of its own.
class TSystemItem : public TWithOutput<TSystemItem, TWithSettings<TSystemItem, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    // The one value in which two settings objects of this class can differ here; it decides
    // whether a request finds an existing item or makes a new one.
    int32_t Level = 0;
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override { ls.tofromInt(node, Level, "Level", 0); }
  };
  struct TOutput : TOutputBase {};
  using TWithOutput::TWithOutput;
  std::string TypeName() const override { return "TSystemItem"; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// Name, purpose and availability are fixed here, so within one table only the based-on item tells
// two requests apart. Asking twice with the same item returns the same doubler.
TDoubler* AddDoubler(TItemWorld& world, TTableItem& basedOn) {
  return AddCacheableTemporaryBasedOnItem<TDoubler>(*world.Table, "Doubler", taUniqueValuesSortOrder, aaPrivate,
                                                    basedOn);
}

TEST(WithBasedOnTableItem, CompanionIsMadeOnceAndReadsItsItem) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 21);
  TDoubler* doubler = AddDoubler(world, *x);
  EXPECT_EQ(AddDoubler(world, *x), doubler);
  // X and one doubler; a second companion would make this 3.
  EXPECT_EQ(world.Table->AttributeCount(), 2);
  EXPECT_EQ(doubler->FBasedOnTableItemRef.UID, x->UID());
  EXPECT_EQ(doubler->TempAttributeFor, taUniqueValuesSortOrder);
  EXPECT_EQ(doubler->Availability(), aaPrivate);
  EXPECT_EQ(doubler->DisplayName(), "Doubler");
  const TUID uid = doubler->UID();
  EXPECT_EQ(doubler->Name(), "Doubler_" + uid.ToString());

  // The doubler returns twice the value of its source: 21 * 2 = 42.
  EXPECT_EQ(doubler->Value(), 42);
  EXPECT_EQ(doubler->Dependencies(), std::set<TUID>{x->UID()});
  // A change of the based-on item reaches the companion through the dependency.
  Quietly([&] { static_cast<TTestItem::TSettings*>(x->MutableSettings())->Offset = 5; });
  // Must be checked before Value() is called, since that call computes the item again, now as 5 *
  // 2 = 10.
  EXPECT_FALSE(doubler->Initialized());
  EXPECT_EQ(doubler->Value(), 10);
}

TEST(WithBasedOnTableItem, CachedPointerGoesWithItsItem) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 1);
  TDoubler* doubler = AddDoubler(world, *x);
  // The three helper pointers every item keeps, then the based-on item.
  ASSERT_EQ(doubler->GetCachedTableItemReferences().size(), 4u);
  // The reference itself is already set, but the pointer is looked up only on first use, so its
  // entry still has an empty UID.
  EXPECT_TRUE(doubler->GetCachedTableItemReferences().back().UID.empty());

  EXPECT_EQ(doubler->Value(), 2);
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), x);
  EXPECT_EQ(doubler->GetCachedTableItemReferences().back().UID, x->UID());

  // Removing the item resets the pointer before the item is gone.
  std::unique_ptr<TTableItem> removed;
  // The removed item is kept alive in a local owner, so the checks below show that the pointer was
  // cleared by the removal and not by the destructor.
  Quietly([&] { removed = world.Table->RemoveAttributeNoGhost(NameUID("X")); });
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), nullptr);
  EXPECT_TRUE(doubler->GetCachedTableItemReferences().back().UID.empty());
  removed.reset();

  // A new item under the same UID is found again.
  TTestItem* again = world.Add("X", {}, 7);
  // Only the UID links the doubler to the new item, giving 7 * 2 = 14.
  EXPECT_EQ(doubler->Value(), 14);
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), again);
}

TEST(WithBasedOnTableItem, ReplacedItemIsNeverReadThroughTheOldPointer) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 1);
  TDoubler* doubler = AddDoubler(world, *x);
  EXPECT_EQ(doubler->Value(), 2);
  auto settings = std::make_unique<TTestItem::TSettings>();
  settings->Offset = 4;
  auto replacement = std::make_unique<TTestItem>(nullptr, std::move(settings));
  // Taking over the UID keeps the doubler's stored reference valid for the new item.
  replacement->SetUID(x->UID());
  replacement->SetName("X");
  replacement->FDisplayName = "X";
  // The raw pointer is taken now because ownership moves into the table below.
  TTestItem* fresh = replacement.get();
  std::unique_ptr<TTableItem> replaced;
  Quietly([&] {
    replaced = world.Table->ReplaceAttribute(std::move(replacement), world.Table->IndexOfAttribute(x), false);
  });
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), nullptr);
  // The old item is destroyed before the next read, so a pointer kept to it would dangle. The
  // value must come from the replacement: 4 * 2 = 8.
  replaced.reset();
  EXPECT_EQ(doubler->Value(), 8);
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), fresh);
}

TEST(WithBasedOnTableItem, SwappedUIDsAreResolvedAgain) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 1);
  TTestItem* z = world.Add("Z", {}, 5);
  TDoubler* doubler = AddDoubler(world, *x);
  EXPECT_EQ(doubler->Value(), 2);
  // The doubler still refers to the same UID, but that UID now belongs to the other item, hence 5
  // * 2 = 10 below.
  Quietly([&] { world.Table->SwapUIDs(x->UID(), z->UID(), false); });
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), nullptr);
  EXPECT_EQ(doubler->Value(), 10);
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), z);

  // Reading the item from a document drops the pointer before the reference is read.
  auto node = MakeBXMLNode("item");
  // Saving first gives the load below a valid reference to read. The pointer was filled by the
  // checks above, so the load has something to drop.
  doubler->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  doubler->tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), nullptr);
}

TEST(WithBasedOnTableItem, ItemOfAnotherClassIsRefusedAfterTheDependencyIsReported) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 1);
  TDoubler* doubler = AddDoubler(world, *x);
  // A doubler based on the doubler: the UID names an item of the wrong class.
  TDoubler* wrong = AddDoubler(world, *doubler);
  std::vector<TUID> reported;
  const TDependencyCallback callback([&](TUID uid) { reported.push_back(uid); });
  EXPECT_EQ(ErrorText<lu::exception>([&] { wrong->BasedOnTableItem(callback); }),
            "based-on table item not found or of wrong type");
  // The UID was reported although the call threw, so the caller still learns which item the
  // failure depends on.
  EXPECT_EQ(reported, std::vector<TUID>{doubler->UID()});
  // An unknown UID likewise.
  wrong->FBasedOnTableItemRef.UID = TUID(9, 9);
  EXPECT_EQ(ErrorText<lu::exception>([&] { wrong->BasedOnTableItem(callback); }),
            "based-on table item not found or of wrong type");
  // The vector still holds the UID from the first call, so only the last entry is compared.
  EXPECT_EQ(reported.back(), TUID(9, 9));
}

TEST(WithBasedOnTableItem, ReferenceIsWrittenToTheDocument) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 1);
  TDoubler* doubler = AddDoubler(world, *x);
  auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  doubler->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root);
  // This call can add an empty child if none was written, so the UID comparison at the end is what
  // proves the save.
  const TBXMLNodePtr ref = root->GetOrAddChild("BasedOnTableItemRef");
  TTableItemRef back;
  TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion)
      .tofromAttributeRef(ref, back, "BasedOnTableItemRef");
  EXPECT_EQ(back.UID, x->UID());
}

TEST(WithOutput, AbstractClassHasNoOutput) {
  TAbstractRoot root(nullptr);
  // Keeps what the assertion prints out of the test log. The capture has to be ended by
  // GetCapturedStderr before another one can start.
  testing::internal::CaptureStderr();
  const std::string report = ErrorText<lu::AssertionFailure>([&] { root.Create(); });
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(
      report,
      HasSubstr("Assertion failed: false.\n\nDon't call createoutput on abstract class, use descendant instead."));
}

TEST(WithSettings, SystemItemIsMadeOnceWithItsSettings) {
  TItemWorld world;
  TTable* global = world.AddTable("Globals", TUID(0xAB, 0xCE));
  auto settings = std::make_unique<TSystemItem::TSettings>();
  settings->Level = 3;
  TSystemItem* item =
      AddCacheableTemporaryItem<TSystemItem>(*global, "System", taLocale, aaPrivate, std::move(settings));
  EXPECT_EQ(item->TypedSettings().Level, 3);
  // The settings passed are a separate copy, so the match is made on their content, not on the
  // identity of the object.
  EXPECT_EQ(AddCacheableTemporaryItem<TSystemItem>(*global, "System", taLocale, aaPrivate,
                                                   std::make_unique<TSystemItem::TSettings>(item->TypedSettings())),
            item);
  // Other settings make another item.
  TSystemItem* other = AddCacheableTemporaryItem<TSystemItem>(*global, "System", taLocale, aaPrivate);
  EXPECT_NE(other, item);
  // No settings were passed, so Level keeps its initial 0, which differs from the 3 of the first
  // item.
  EXPECT_EQ(other->TypedSettings().Level, 0);
}

}  // namespace
}  // namespace DudizezAzevoz
