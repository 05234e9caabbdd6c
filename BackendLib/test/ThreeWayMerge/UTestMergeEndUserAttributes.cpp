// Merges of a table's list of attributes offered to end users: entries added or removed on either
// side, and an entry added for an attribute that the other side deletes.
#include "application/document/UApplication.h"
#include "attributes/UAttributeMergeConflict.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeEndUserAttributes {

// Merges the list of T1's attributes that are offered to end users. Rows of names and edits are
// run by one loop, which sets up T1, applies the base edit and copies it, edits both sides, checks
// all three lists, merges and checks the result. The row in which theirs deletes the attribute
// itself gets further checks on the full attribute list and is resolved both ways.
void RunTests(TTestRunner& runner);

namespace {

using TStep = std::function<void()>;
using TNames = std::vector<std::string>;

// The edits run with their application current; the lists are T1's end-user attributes.
struct TEndUserCase {
  std::string Name;
  // The attributes T1 is created with, whether or not they are offered to end users.
  TNames Attributes;
  TStep Base;
  TStep Mine;
  TStep Thrs;
  TNames BaseList;
  TNames MineList;
  TNames ThrsList;
  TNames MergedList;
  std::vector<std::type_index> Conflicts;
  // Theirs deletes A1: the attribute lists are checked too, and the conflict is resolved both ways.
  bool TheirsDeletes = false;
};

class MyTester : public MergeTester {
 public:
  void TestEndUserAttributes();

 private:
  // An empty step is skipped, as calling it would throw. The step runs with the given application
  // current because On and Off name only the attribute.
  void Edit(TApplication* application, const TStep& step) {
    if (step) RunWithApplication(application, [&step](TApplication*) { step(); });
  }
  void On(const std::string& name) { SetViewerAttribute(name, true); }
  void Off(const std::string& name) { SetViewerAttribute(name, false); }
};

void MyTester::TestEndUserAttributes() {
  BaseVariant = ttT1;
  NewApplication(nullptr);
  StartTest("Merging end-user attributes");
  const TNames a123 = {"A1", "A2", "A3"};
  const std::vector<TEndUserCase> cases = {
      {"Add end-user attribute in mine", a123, {}, [this] { On("T1:A1"); }, {}, {}, {"A1"}, {}, {"A1"}, {}},
      {"Add end-user attribute in both",
       a123,
       {},
       [this] { On("T1:A1"); },
       [this] {
         On("T1:A1");
         On("T1:A2");
       },
       {},
       {"A1"},
       {"A1", "A2"},
       {"A1", "A2"},
       {}},
      {"Delete end-user attribute in both",
       a123,
       [this] {
         // Base offers A1 and A2. Mine drops A1 and adds A3, theirs drops both, so merged loses A1
         // and A2 and keeps only A3.
         On("T1:A1");
         On("T1:A2");
       },
       [this] {
         Off("T1:A1");
         On("T1:A3");
       },
       [this] {
         Off("T1:A1");
         Off("T1:A2");
       },
       {"A1", "A2"},
       {"A2", "A3"},
       {},
       {"A3"},
       {}},
      {"Add end-user attribute in mine, delete attribute in theirs",
       {"A1", "A2"},
       {},
       [this] { On("T1:A1"); },
       [this] { DeleteAttribute("T1:A1"); },
       {},
       {"A1"},
       {},
       {"A1"},
       {typeid(TAttributeMergeConflict)},
       true},
  };
  for (const TEndUserCase& test : cases) {
    const bool deletes = test.TheirsDeletes;
    StartSubTest(test.Name);
    SetupBaseMineTheirs(test.Attributes, {"D1"});
    if (test.Base) {
      Edit(PBase.get(), test.Base);
      // The copy comes after the base edit, so mine and theirs start from the edited list and
      // their own edits are the only differences.
      CopyBaseToMineTheirs();
    }
    Edit(PMine.get(), test.Mine);
    Edit(PThrs.get(), test.Thrs);
    // The edits may delete attributes, so the pointers are looked up anew before the lists are
    // read.
    LookupItems();
    CheckViewerAttributeList(T1.Base, test.BaseList);
    CheckViewerAttributeList(T1.Mine, test.MineList);
    CheckViewerAttributeList(T1.Thrs, test.ThrsList);
    if (deletes) {
      CheckAttributeList(T1.Base, {"A1", "A2"});
      CheckAttributeList(T1.Mine, {"A1", "A2"});
      CheckAttributeList(T1.Thrs, {"A2"});
    }
    Merge();
    CheckViewerAttributeList(T1.Merged, test.MergedList);
    // Mine still uses A1 in its list, so merged keeps the attribute although theirs deleted it,
    // and reports the conflict.
    if (deletes) CheckAttributeList(T1.Merged, {"A1", "A2"});
    CheckConflicts(PMerged.get(), test.Conflicts);
    if (!deletes) continue;
    CheckResolveAll(0, [this] {
      CheckViewerAttributeList(T1.Merged, {"A1"});
      CheckAttributeList(T1.Merged, {"A1", "A2"});
    });
    // Taking theirs does not remove A1, because the list entry from mine still refers to it. The
    // attribute stays in both lists but must now be a ghost.
    CheckResolveAll(1, [this] {
      CheckViewerAttributeList(T1.Merged, {"A1"});
      CheckAttributeList(T1.Merged, {"A1", "A2"});
      CheckGhost(PMerged.get(), "T1:A1");
    });
  }
}

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestEndUserAttributes});
}

}  // namespace DudizezAzevoz::UTestMergeEndUserAttributes
