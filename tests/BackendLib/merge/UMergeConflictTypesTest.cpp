/*
 * Checks the merge conflict registry from three sides: the order of its names, the objects it
 * makes from a name, and how it refuses a name. One expected list serves both the order test and
 * the walk over every name, so a newly registered kind has to be added there first. A separate
 * table pairs a subset of those names with their C++ classes and drives a round trip from name to
 * object and back. The tests share only that constant list, and the two that create conflicts set
 * the UUID seed themselves, so neither relies on the other having run.
 */
#include "merge/UMergeConflictTypes.h"

#include "actions/UActionConflict.h"
#include "application/merge/UApplicationModulesMerge.h"
#include "application/merge/UItemConflictKinds.h"
#include "application/states/USnapshotMapping.h"
#include "attributes/UAttributeMergeConflict.h"
#include "dashboards/UDashboardGroupConflict.h"
#include "dashboards/UWholeDashboardMergeConflict.h"
#include "views/UOverlayConflict.h"
#include "fixtures/common/ErrorText.h"
#include "merge/UThreewayMerge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

// Order matters here, because the vector is compared element by element with what the registry
// reports. Inserting, dropping or swapping a single name fails the order test, even if every kind
// can still be created.
const std::vector<std::string> ExpectedNames{"MergeProject",
                                             "MergeWarning",
                                             "MergeAttribute",
                                             "MergeDashboard",
                                             "MergeColor",
                                             "MergeModule",
                                             "MergeSnapshotMapping",
                                             "MergeSnapshotMappingList",
                                             "MergeTable",
                                             "MergeXml",
                                             "MergeXmlNamed",
                                             "MergeXmlMulti",
                                             "MergeJoinExpression",
                                             "MergeDashel",
                                             "MergeOverlay",
                                             "MergeViewLevel",
                                             "MergeTableGroup",
                                             "MergeColorGroup",
                                             "MergeAttributeGroup",
                                             "MergeDashboardGroup",
                                             "MergeMapCluster",
                                             "MergeSubActions",
                                             "TTextBasedDifference",
                                             "NodeTreeDifference",
                                             "ColorRefConflict",
                                             "ViewLayoutElemConflict",
                                             "TModifyModifyTypesConflict"};

TEST(MergeConflictTypes, NamesInRegistryOrder) { EXPECT_EQ(MergeConflictRegistry().Names(), ExpectedNames); }

// The kinds that exist are made empty by name, as their own root, and named back.
TEST(MergeConflictTypes, BuiltKindsAreMadeEmptyByName) {
  // Set before the loop so that the fixed seed is in force for every conflict created in it.
  SetUUIDSeed(FixedUUIDSeed());
  // Holds 19 of the 27 expected names. Rows are looked up by name, so their order is free and need
  // not follow the registry.
  const struct {
    const char* name;
    // A reference, since std::type_info cannot be copied; typeid results live until the program
    // ends, so it stays valid.
    const std::type_info& type;
  } rows[] = {{"MergeProject", typeid(TApplicationMergeConflict)},
              {"MergeAttribute", typeid(TAttributeMergeConflict)},
              {"MergeWarning", typeid(TMergeWarning)},
              {"MergeXml", typeid(TBasicXMLMergeConflict)},
              {"MergeXmlNamed", typeid(TBasicXMLMergeConflictNamed)},
              {"MergeSnapshotMappingList", typeid(TSnapshotMappingListConflict)},
              {"MergeSnapshotMapping", typeid(TSnapshotMappingConflict)},
              {"ColorRefConflict", typeid(TColorRefConflict)},
              {"MergeXmlMulti", typeid(TMultiBasicXMLMergeConflict)},
              {"TModifyModifyTypesConflict", typeid(TModifyModifyTypesConflict)},
              {"MergeDashboard", typeid(TWholeDashboardMergeConflict)},
              {"MergeDashboardGroup", typeid(TDashboardGroupConflict)},
              {"MergeOverlay", typeid(TOverlayConflict)},
              {"MergeModule", typeid(TApplicationModuleConflict)},
              {"MergeColor", typeid(TColorConflict)},
              {"MergeTableGroup", typeid(TTableGroupConflict)},
              {"MergeColorGroup", typeid(TColorGroupConflict)},
              {"MergeAttributeGroup", typeid(TAttributeGroupConflict)},
              {"MergeSubActions", typeid(TActionConflict)}};
  for (const auto& row : rows) {
    const lu::owning_ptr<TMergeConflict> conflict = MergeConflictRegistry().CreateByTypeName(row.name);
    // Applying typeid to a reference to the base class yields the class of the object actually
    // made, whereas typeid of the pointer would only describe the pointer.
    const TMergeConflict& made = *conflict;
    EXPECT_EQ(typeid(made), row.type) << row.name;
    // Closes the round trip: the name is found again from the object alone, so two kinds mixed up
    // in the registry would show here.
    EXPECT_EQ(MergeConflictRegistry().TypeNameOf(conflict.get()), row.name);
    // Only the project conflict is expected to point to itself through AllConflicts. For the other
    // rows, such as MergeColor, the pointer must be null after creation by name.
    const bool isRoot = typeid(made) == typeid(TApplicationMergeConflict);
    EXPECT_EQ(static_cast<TMergeConflict*>(conflict->AllConflicts), isRoot ? conflict.get() : nullptr) << row.name;
    EXPECT_TRUE(conflict->ChildConflicts.empty()) << row.name;
    EXPECT_TRUE(conflict->FMessage.empty()) << row.name;
  }
}

TEST(MergeConflictTypes, EveryStoredKindIsBuiltAndDifferencesAreNeverMadeByName) {
  SetUUIDSeed(FixedUUIDSeed());
  size_t refused = 0, differences = 0;
  for (const std::string& name : ExpectedNames) {
    try {
      // The returned owner is dropped at once, as only the outcome of the call counts. With all 27
      // names, a passing run builds 25 and lands in the assertion branch twice.
      MergeConflictRegistry().CreateByTypeName(name);
    } catch (const lu::unavailable_class&) {
      // ADD_FAILURE does not end the test, so the loop goes on and reports each such name in one
      // run.
      ADD_FAILURE() << name << " is registered without its class";
      ++refused;
    } catch (const lu::AssertionFailure&) {
      // Differences are never stored, so never made by name.
      ++differences;
    }
  }
  EXPECT_EQ(refused, 0u);
  // The branch above accepts an assertion from any name, so this exact count is what makes a third
  // kind that starts asserting fail the test.
  EXPECT_EQ(differences, 2u);
  // Lookup is case-sensitive: MergeXml is registered, yet its lowercase spelling is refused, and
  // the error text repeats the name as it was passed in.
  EXPECT_EQ(ErrorText<lu::exception>([] { MergeConflictRegistry().CreateByTypeName("mergexml"); }),
            "Unknown TypeName: mergexml, application too new/old?");
}

}  // namespace
}  // namespace DudizezAzevoz
