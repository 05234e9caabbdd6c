// Merges of the branch tables of a union: each side deletes, or each side adds, an attribute of one
// name in a different branch table.
#include "application/document/UApplication.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeUnions {

void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;

// Drives one union scenario per subtest: edits go to the branch tables T1 and T2, and the checks
// also follow the union table U1 in base, mine and theirs.
class MyTester : public MergeTester {
 public:
  // T1, T2 and U1 of base, mine and theirs, in that order.
  void CheckVersions(const std::vector<TNames>& lists) {
    // Grouped by version, so lists 0 to 2 belong to base, 3 to 5 to mine and 6 to 8 to theirs.
    const std::vector<TTable*> tables = {T1.Base, T2.Base, U1.Base, T1.Mine, T2.Mine,
                                         U1.Mine, T1.Thrs, T2.Thrs, U1.Thrs};
    // at() throws when a caller passes fewer than nine lists; surplus lists would go unnoticed.
    for (size_t i = 0; i < tables.size(); ++i) CheckAttributeList(tables[i], lists.at(i));
  }

  void NewPublicAttribute(TApplication* application, const std::string& neighbour) {
    // The attribute starts as private and becomes public in a second step, through
    // SetAvailability.
    NewExpressionAttribute(application, neighbour, "A1", "A2", aaPrivate)->SetAvailability(aaPublic);
  }

  void TestUnions() {
    Mode = ttT1T2U1;
    NewApplication();
    StartTest("Edits on unions");

    StartSubTest("Delete attributes with same names in bases");
    SetupBaseMineTheirs({"A1", "A2"}, {"D1"});
    DeleteAttribute(PMine.get(), "T1:A2");
    DeleteAttribute(PThrs.get(), "T2:A2");
    const TNames both = {"A1", "A2"};
    const TNames one = {"A1"};
    // U1 still lists A2 in mine and theirs, because in each version one branch still has it.
    CheckVersions({both, both, both, one, both, both, both, one, both});
    Merge();
    CheckAttributeList(T1.Merged, one);
    CheckAttributeList(T2.Merged, one);
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Create attributes with same names in bases");
    SetupBaseMineTheirs({"A1"}, {"D1"});
    NewPublicAttribute(PMine.get(), "T1:A1");
    NewPublicAttribute(PThrs.get(), "T2:A1");
    // One branch with A2 is enough for U1 to list it. Unlike the deletions, this merge is expected
    // to report a TMergeWarning.
    CheckVersions({one, one, one, both, one, both, one, both, both});
    Merge();
    CheckAttributeList(T1.Merged, both);
    CheckAttributeList(T2.Merged, both);
    CheckConflicts(PMerged.get(), {typeid(TMergeWarning)});
    Mode = ttT1;
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestUnions});
}

}  // namespace DudizezAzevoz::UTestMergeUnions
