#pragma once

// The reload that ends the designer's restructuring around "where true" join tables
// (TMultiDataSet::InsertTableBetween and TMultiDataSet::CollapseWhereTrue, defined beside it).

namespace DudizezAzevoz {

class TApplication;

// Writes the whole application into a new document and reads it back from there.
void ReloadApplicationThroughDocument(TApplication& application);

}  // namespace DudizezAzevoz
