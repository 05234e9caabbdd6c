// The layered data cache of table items: saving what the layers hold and loading items back from
// several layers, partial loads of dependencies, the dependency information of a join attribute
// restored from the cache, no outputs of items whose results change between runs, and the outputs
// that the in-memory layer keeps per item.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UDataCache.h"
#include "data/UTableEdit.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "storage/UStreamCollection.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestDataCache {

using TCollections = std::vector<std::unique_ptr<TStreamCollection>>;

struct MyTester : TTester {
  TDataCache& Cache() { return *FApplication->DataCache; }
  TMultiDataSet& DataSet() { return FApplication->MultiDataSet(); }

  static void InitializeItem(TTableItem* item) {
    if (!item->Initialized()) item->Initialize();
  }
  static void Load(TTableItem* item, int32_t mode) {
    if (!item->Initialized()) item->LoadFromDataCache(mode);
  }

  void BaseSetUp() {
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    AddDataAttribute(table, "A", {"1", "0", "3", "4", "2"}, adtInteger);
  }

  static std::unique_ptr<TStreamCollection> OpenReader(TStream& stream) {
    return std::make_unique<TStreamCollectionReader>(stream.CreateReadOnlyDuplicate());
  }

  std::unique_ptr<TStreamCollection> SaveCache(int32_t options) {
    const bool full = (options & 1) != 0;
    if (full) {
      DataSet().DeInitializeAllTables();
      Cache().SetCollections({}, &DataSet());
    }
    TChunkedMemoryStream stream;
    Cache().SaveToStream(DataSet(), stream, full);
    return OpenReader(stream);
  }

  static TCollections Layers(std::vector<TStreamCollection*> sources) {
    TCollections layers;
    for (TStreamCollection* source : sources) layers.push_back(source->Clone());
    return layers;
  }

  void LoadAndCheck(TCollections collections, TTableItem* expr1, TTableItem* expr2,
                    const std::function<void()>& check) {
    Cache().SetCollections(std::move(collections), &DataSet());
    TCollections duplicates;
    for (const std::unique_ptr<TStreamCollection>& layer : Cache().Collections()) duplicates.push_back(layer->Clone());
    const auto pass = [&] {
      DataSet().DeInitializeAllTables();
      Check(!expr1->Initialized());
      Check(!expr2->Initialized());
      check();
    };
    pass();
    Cache().SetCollections(std::move(duplicates), &DataSet());
    pass();
  }

  void CheckCacheLoad(TTableItem* expr1, TTableItem* expr2, bool expect1, bool expect2, bool partial) {
    Load(expr1, partial ? 1 : 0);
    Load(expr2, 0);
    if (partial) {
      Check(expr1->PartiallyInitialized());
      Check(!expr1->Initialized());
    } else {
      CheckEqual(expect1, expr1->Initialized(), "");
    }
    CheckEqual(expect2, expr2->Initialized(), "");
  }

  void DoCacheLoadTest(TCollections collections, TTableItem* expr1, TTableItem* expr2, bool expect1, bool expect2,
                       bool partial) {
    LoadAndCheck(std::move(collections), expr1, expr2,
                 [&] { CheckCacheLoad(expr1, expr2, expect1, expect2, partial); });
  }

  void TestReaderFallback() {
    StartTest("Test data-cache reader fallback");
    StartSubTest("Setup");
    BaseSetUp();
    TAttributeExpression* expr1 = AddExpressionAttribute("T1", "expr1", "2 * A");
    InitializeItem(expr1);
    std::unique_ptr<TStreamCollection> r1 = SaveCache(0);
    TAttributeExpression* expr2 = AddExpressionAttribute("T1", "expr2", "3 * A");
    InitializeItem(expr2);
    Cache().RemoveItemOutput(expr1->UID(), expr1->OutputHash());
    std::unique_ptr<TStreamCollection> r2 = SaveCache(0);

    StartSubTest("Test loading with cache containing only expr1");
    DoCacheLoadTest(Layers({r1.get()}), expr1, expr2, true, false, false);
    StartSubTest("Test loading with cache containing only expr2");
    DoCacheLoadTest(Layers({r2.get()}), expr1, expr2, false, true, false);
    StartSubTest("Test loading with cache containing both expr1 and expr2");
    DoCacheLoadTest(Layers({r1.get(), r2.get()}), expr1, expr2, true, true, false);
  }

  // Two expressions, the second over the first, both computed, and the cache saved from the layers.
  std::unique_ptr<TStreamCollection> SetUpChain(TAttributeExpression*& expr1, TAttributeExpression*& expr2) {
    StartSubTest("Setup");
    BaseSetUp();
    expr1 = AddExpressionAttribute("T1", "expr1", "2 * A");
    InitializeItem(expr1);
    expr2 = AddExpressionAttribute("T1", "expr2", "3 * expr1");
    InitializeItem(expr2);
    return SaveCache(0);
  }

  void TestSkipAttributeLoading() {
    StartTest("Test skipping attribute loading");
    TAttributeExpression* expr1 = nullptr;
    TAttributeExpression* expr2 = nullptr;
    std::unique_ptr<TStreamCollection> r = SetUpChain(expr1, expr2);
    StartSubTest("Test loading with skipping expr2");
    DoCacheLoadTest(Layers({r.get()}), expr1, expr2, false, true, true);
  }

  void TestSaveAllToWriter() {
    TAttributeExpression* expr1 = nullptr;
    TAttributeExpression* expr2 = nullptr;
    std::unique_ptr<TStreamCollection> r = SetUpChain(expr1, expr2);
    StartSubTest("Load cache - expr1");
    LoadAndCheck(Layers({r.get()}), expr1, expr2, [&] {
      Load(expr1, 0);
      Check(expr1->Initialized());
      Check(!expr2->Initialized());
    });
    std::unique_ptr<TChunkedMemoryStream> saved = FApplication->SaveAttributeCacheToStream(0);
    r = OpenReader(*saved);
    StartSubTest("Load cache - expr2");
    LoadAndCheck(Layers({r.get()}), expr1, expr2, [&] {
      Load(expr2, 0);
      Check(expr2->Initialized());
    });
  }

  void CheckDependencies(TTableItem* a, TTableItem* d, TTableItem* h) {
    Check(d->Dependencies().contains(a->UID()));
    Check(DataSet().DependencyTracker.GetReverseDependencies(d->UID()).contains(h->UID()));
    Check(h->Dependencies().contains(d->UID()));
  }

  void TestPartialToFullyInitializedTransition() {
    StartTest("TestPartialToFullyInitializedTransition");
    StartSubTest("Setup - create table items");
    BaseSetUp();
    AddExpressionAttribute("T1", "expression", "A");
    TTableJoin* join = CreateJoinTable("J1", nullptr);
    // The join edit makes J1's join attributes over T1's.
    EditJoinTable(join, "T1 where true");
    TTableItem* a = FindAttr("T1:A");
    TTableItem* d = FindAttr("T1:expression");
    TTableItem* h = nullptr;
    for (TTable* table : DataSet().GetTables())
      for (TTableItem* item : table->GetAttributes())
        if (auto* joined = dynamic_cast<TTableItemJoin*>(item); joined && joined->GetOriginalAttribute() == d) h = item;
    Check(h != nullptr, "unexpected nullptr");

    StartSubTest("Setup - save cache");
    Check(!d->PartiallyInitialized() && !h->PartiallyInitialized());
    std::unique_ptr<TStreamCollection> r = SaveCache(1);
    Check(d->Initialized() && h->Initialized());
    Cache().SetCollections(Layers({r.get()}), &DataSet());
    InitializeItem(h);
    CheckDependencies(a, d, h);
    d->DeInitialize("test");
    Check(!d->PartiallyInitialized() && !h->PartiallyInitialized());
    InitializeItem(h);
    Check(d->PartiallyInitialized() && !d->Initialized() && h->Initialized());
    CheckDependencies(a, d, h);

    StartSubTest("partial -> full initialization should not lose dependency information");
    InitializeItem(d);
    Check(d->Initialized() && h->Initialized());
    CheckDependencies(a, d, h);
  }

  void TestNonDeterministicBehaviourExclusion() {
    StartTest("TestNonDeterministicBehaviourExclusion");
    StartSubTest("Setup - create table items");
    NewApplication();
    CreateEditTable("T1", {});
    TAttributeExpression* e = AddExpressionAttribute("T1", "expression", "");
    struct TCase {
      const char* Text;
      bool Stored;
    };
    static const TCase Cases[] = {{"1 + 1", true},     {"RealNow", false},      {"RealToday", false},
                                  {"Random(1)", false}, {"Eval('1+1')", false}, {"Translate('hello')", true}};
    for (const TCase& c : Cases) {
      StartSubTest(c.Text);
      e->SetExpression(c.Text);
      std::unique_ptr<TStreamCollection> r = SaveCache(1);
      Check(e->Initialized());
      Check(e->TTableItem::ErrorText().empty());
      CheckEqual(c.Stored, r->Contains(skAttributeStream, e->UID(), e->OutputHash()), "");
    }
  }

  void TestInMemoryCache() {
    StartTest("TestInMemoryCache");
    BaseSetUp();
    TAttributeExpression* expr = AddExpressionAttribute("T1", "expr", "1");
    TAttributeExpression* derived = AddExpressionAttribute("T1", "derived", "expr * 2");
    const std::string expr1 = "sum(linseries(3, 9))";
    const std::string expr2 = "sum(linseries(0, 42))";
    const std::string expr3 = "sum(linseries(13, 37))";
    enum TReuse { rNone, rReused, rPartialOnly };
    const auto settingsChange = [&](const std::string& name, const std::string& text, TReuse reuse) {
      StartSubTest(name);
      expr->SetExpression(text);
      Check(!expr->Initialized() && !derived->Initialized());
      Load(derived, 2);
      if (reuse == rNone) {
        Check(!expr->Initialized() && !derived->Initialized());
      } else {
        Check(expr->PartiallyInitialized() && !expr->Initialized());
        Check(derived->Initialized() == (reuse == rReused));
      }
    };
    const auto initialization = [&](const std::string& name) {
      StartSubTest(name);
      InitializeItem(derived);
      Check(expr->Initialized() && derived->Initialized());
    };
    settingsChange("Initial settings change to 'expr1' - TryReuse fails", expr1, rNone);
    initialization("Actually initialize 'expr1' state");
    settingsChange("Initial settings change to 'expr2' - TryReuse fails", expr2, rNone);
    initialization("Actually initialize 'expr2' state");
    settingsChange("Second settings change to 'expr1' - TryReuse succeeds", expr1, rReused);
    settingsChange("Second settings change to 'expr2' - TryReuse succeeds", expr2, rReused);
    settingsChange("Initial settings change to 'expr3' - TryReuse fails", expr3, rNone);
    initialization("Actually initialize 'expr3' state");
    settingsChange("Third settings change to 'expr1' - TryReuse fails", expr1, rPartialOnly);
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestReaderFallback();
    tester.TestSkipAttributeLoading();
    tester.TestSaveAllToWriter();
    tester.TestPartialToFullyInitializedTransition();
    tester.TestNonDeterministicBehaviourExclusion();
    tester.TestInMemoryCache();
  });
}

}  // namespace DudizezAzevoz::UTestDataCache
