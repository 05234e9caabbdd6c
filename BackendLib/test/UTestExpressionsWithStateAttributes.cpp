// Expressions over application state, last part: create, duplicate, rename and delete of attributes
// that read one another, on an edit, a global, a union and a join table.
#include "application/document/UApplication.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestExpressionsWithState.h"

namespace DudizezAzevoz::UTestExpressionsWithState {

void MyTester::TestCommonAttributeActions(TTable* table, const std::string& prefix, const std::string& kind) {
  const auto same = [&](const std::string& name) { CheckSameValue(kind, prefix + name, prefix + "X"); };
  StartTest("Test common actions on attributes of type " + kind + " and table type " +
            TTable::TypeList().TypeNameOf(table));
  StartSubTest("Create attribute X which can be used as input for the tested attribute type");
  AddExpressionAttribute(table, "X", "'X'");
  StartSubTest("Create attribute Y of type " + kind + ", and which uses X");
  NewAttribute(prefix + "X", "Y", kind);
  StartSubTest("Check if attribute Y of type " + kind + " uses X and has the appropriate value for " + kind + " of X");
  same("Y");
  StartSubTest("Check duplication of attributes of type " + kind);
  DuplicateAttribute(FindAttr(prefix + "Y"));
  same("Y");
  same("Y2");
  StartSubTest("Add another attributes of type " + kind + " and name Y, this should result in an attribute named Y3");
  NewAttribute(prefix + "X", "Y", kind);
  for (const char* name : {"Y", "Y2", "Y3"}) same(name);
  StartSubTest("Create attributes Z, Z2, and Z3 of type " + kind + " which use the respective Y attributes");
  NewAttribute(prefix + "Y", "Z1", kind);
  NewAttribute(prefix + "Y2", "Z2", kind);
  NewAttribute(prefix + "Y3", "Z3", kind);
  for (const char* name : {"Y", "Y2", "Y3", "Z1", "Z2", "Z3"}) same(name);
  StartSubTest("Rename attribute Y3 of type " + kind + " to Y4, Z3 should now use Y4");
  RenameAttribute(prefix + "Y3", "Y4");
  for (const char* name : {"Z3", "Y", "Y2", "Y4", "Z1", "Z2"}) same(name);
  StartSubTest("Try to delete attribute Y3 of type " + kind + ", this should fail because it no longer exists");
  ExpectFailure("FindAttr: Cannot find Attr (", [&] { DeleteAttribute(prefix + "Y3"); });
  StartSubTest("Rename Y4 back to Y3");
  RenameAttribute(prefix + "Y4", "Y3");
  StartSubTest("Delete attribute Y3 of type " + kind + ", this should leave a ghost, attribute Z3 should error");
  DeleteAttribute(prefix + "Y3");
  // The ghost's own error and the one it passes on to Z3 are logged when they compute. Kept: a failing
  // item logs its fatal error, as every item does, and the runner fails a case on any logged error.
  ExpectLogMessage("Error: ", "Uses ghost: " + table->Name() + ".Y3.", [&] {
    same("Y");
    same("Y2");
    CheckGhost(prefix + "Y3");
    same("Z1");
    same("Z2");
    CheckSameValue(kind, prefix + "Z3", "Error");
  });
}

void MyTester::TestAttributeActions(const std::string& kind) {
  const auto joinOverT1 = [this](const std::string& name, const std::string& text) {
    CreateEditTable("T1", {});
    TTableJoin* join = CreateJoinTable(name);
    EditJoinTable(join, text);
    return join;
  };
  NewApplication();
  TestCommonAttributeActions(CreateEditTable("T1", {}), "T1:", kind);
  NewApplication();
  TestCommonAttributeActions(CreateGlobalTable("G1", {}), "G1:", kind);
  NewApplication();
  TestCommonAttributeActions(joinOverT1("U1", "T1 union T1"), "U1:", kind);
  NewApplication();
  TestCommonAttributeActions(joinOverT1("J1", "T1 X left join T1 Y on true"), "J1:", kind);
}

}  // namespace DudizezAzevoz::UTestExpressionsWithState
