// Merges of the favourite snapshot mapping: one entry's target list changed on one side, alike on both
// sides, and differently on both sides with the resolution to either side.
#include "application/document/UApplication.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeFavoriteMappings {

void RunTests(TTestRunner& runner);

namespace {

// The one entry's key (the empty UID) and its two targets.
constexpr TUID K(0, 0);
constexpr TUID U5(0, 5);
constexpr TUID U11(1, 1);

// Created empty when missing.
std::vector<TUID>& MapTo(TApplication* application) { return application->SnapshotMapping[K].MapTo; }

class MyTester : public MergeTester {
 public:
  void Setup() {
    NewApplication(nullptr);
    SetupBaseMineTheirs({}, {"D1"});
    MapTo(PBase.get());
  }

  void CheckMergedTarget(const TUID& expected) {
    const std::vector<TUID>& targets = MapTo(PMerged.get());
    Check(!targets.empty() && targets.front() == expected);
  }

  void TestMergeFavoriteMapping() {
    StartTest("Test merge favorite mapping");
    BaseVariant = ttT1;

    StartSubTest("Simple merge");
    Setup();
    MapTo(PMine.get()) = {U5};
    MapTo(PThrs.get());
    Merge();
    CheckMergedTarget(U5);

    NewApplication(nullptr);
    StartSubTest("Simple merge2");
    Setup();
    MapTo(PMine.get()) = {U5};
    MapTo(PThrs.get()) = {U5};
    Merge();
    CheckMergedTarget(U5);

    StartSubTest("Simple Conflict");
    Setup();
    MapTo(PMine.get()) = {U5};
    MapTo(PThrs.get()) = {U11};
    Merge();
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    CheckResolveAll(0, [this] { CheckMergedTarget(U5); });
    CheckResolveAll(1, [this] { CheckMergedTarget(U11); });
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeFavoriteMapping});
}

}  // namespace DudizezAzevoz::UTestMergeFavoriteMappings
