#pragma once

namespace DudizezAzevoz {

class TMultiDataSet;

// After loading or merging: every union member that is missing or not of category catBasic is split
// off its union, a union left without members gives way to a ghost, and each ghost left so is
// removed unless the application uses it. Not a member of the data set: the union attributes and the
// index of uses lie above its folder.
void RepairUnionAttributes(TMultiDataSet& dataSet);

}  // namespace DudizezAzevoz
