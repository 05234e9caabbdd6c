// The reverse dependency lists of the tracker follow the lifecycle of the items in them: a depender
// is listed once initialized, leaves the list when removed or de-initialized, and stays listed when
// its dependee is removed; de-initializing the dependee empties its list.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <memory>

namespace DudizezAzevoz::UTestDependencyTracker {

struct MyTester : TTester {
  TTable* FTable = nullptr;
  TAttributeExpression* FDependee = nullptr;
  TTableItem* FDepender = nullptr;

  void SetUp() {
    StartSubTest("set up");
    NewApplication();
    auto table = std::make_unique<TTableGlobal>();
    table->FUID = TUID::CreateUnique();
    FTable = FApplication->MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    auto dependee = std::make_unique<TAttributeExpression>(FTable);
    dependee->SetUID(TUID::CreateUnique());
    auto* added = FTable->AddAttributeWithNode(std::move(dependee), true, true, TUID::TreeRootId(), 0);
    FDependee = lu::assert_cast<TAttributeExpression>(added);
    FDependee->SetName("dependee");
    FDependee->SetDisplayName("dependee");
    FDependee->SetExpression("1");
  }

  bool Listed(const TUID& dependee) {
    return FApplication->MultiDataSet().DependencyTracker.GetReverseDependencies(dependee).contains(FDepender->UID());
  }

  void CheckBothInitializedAndListed() {
    Check(FDependee->Initialized());
    Check(FDependee->TTableItem::ErrorText().empty());
    Check(FDepender->Initialized());
    Check(FDepender->ErrorText().empty());
    Check(Listed(FDependee->UID()));
  }

  void TestDependencyTracker() {
    StartTest("TestDependencyTracker");
    SetUp();
    StartSubTest("add table item");
    FDepender = GetInstantiatedValueIndexesItem(*FTable, FDependee);
    CheckNotNull(FDepender, "");
    CheckBothInitializedAndListed();

    StartSubTest("remove reverse depending table item");
    std::unique_ptr<TTableItem> removedDepender = FTable->RemoveAttributeNoGhost(FDepender->UID());
    Check(!Listed(FDependee->UID()));

    StartSubTest("remove depender table item");
    FTable->AddAttribute(std::move(removedDepender), true, false);
    const TUID dependeeId = FDependee->UID();
    std::unique_ptr<TTableItem> removedDependee = FTable->RemoveAttributeNoGhost(dependeeId);
    FDependee = nullptr;
    FDepender->Initialize();
    Check(FDepender->Initialized());
    Check(!FDepender->ErrorText().empty());
    Check(Listed(dependeeId));
    removedDependee.reset();
    FDepender = nullptr;
  }

  void TestDeinitializeClearsReverseDependencies() {
    StartTest("TestDeinitializeClearsReverseDependencies");
    SetUp();
    FDepender = GetInstantiatedValueIndexesItem(*FTable, FDependee);
    CheckNotNull(FDepender, "");

    StartSubTest("deinitialization of a depender should remove it from the list of reverse dependencies of the dependee");
    if (!FDepender->Initialized()) FDepender->Initialize();
    CheckBothInitializedAndListed();
    FDepender->DeInitialize("test");
    Check(FDependee->Initialized());
    Check(FDependee->TTableItem::ErrorText().empty());
    Check(!FDepender->Initialized());
    Check(!Listed(FDependee->UID()));

    StartSubTest("deinitialization of a dependee should clear its list of reverse dependencies");
    FDepender->Initialize();
    CheckBothInitializedAndListed();
    FDependee->DeInitialize("test");
    Check(!FDependee->Initialized());
    Check(!FDepender->Initialized());
    Check(!Listed(FDependee->UID()));
    Check(FApplication->MultiDataSet().DependencyTracker.GetReverseDependencies(FDependee->UID()).empty());
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestDependencyTracker();
    tester.TestDeinitializeClearsReverseDependencies();
  });
}

}  // namespace DudizezAzevoz::UTestDependencyTracker
