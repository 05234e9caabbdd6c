#pragma once

namespace DudizezAzevoz {

class TMultiDataSet;

// Takes every render object out of every table of the data set and destroys it; other temporary
// items stay. A web session starts, and filter information is rebuilt, without stale render state.
void RemoveAllRenderObjects(TMultiDataSet& dataSet);

}  // namespace DudizezAzevoz
