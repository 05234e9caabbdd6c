#pragma once

// The designer's restructuring around "where true" join tables. Both take the table from the front-end
// JSON tree item "item" (a UID that names no table changes nothing), end by reloading the application
// through a document with the end user's state kept, add ruClearRenderViews, ruSettings and ruRerender,
// and answer {"success":true}. Their checks run before anything changes; a refusal throws lu::exception
// with its message and leaves the application as it was.

#include "service/URequestUpdate.h"

#include <string>

namespace DudizezAzevoz {

class TApplication;

// Puts a new join table "<table> where true" in the table's place, with the table's UID and name, and
// adds the table after it under a new UID: with "KeepAttributes" the table keeps every attribute and the
// join offers its public ones (a control keeps its UID, the others give theirs to the join), without it the derived attributes move to the join and the join offers
// the data-source, join and union attributes with their former availability.
std::string InsertTableBetween(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates);
// Folds such a join back into its base table, which takes the join's UID and name; every reference to a
// join attribute then names the attribute it stood for.
std::string CollapseWhereTrue(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates);

// Writes the whole application into a new document and reads it back from there.
void ReloadApplicationThroughDocument(TApplication& application);

}  // namespace DudizezAzevoz
