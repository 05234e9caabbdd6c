#pragma once

// Small value types of table items that the tables ask by, without needing the item class.

#include "lu/enums.h"

namespace DudizezAzevoz {

LU_ENUM(AttributeCategory, catBasic, catFilter, catAction, catMetric, catUnknown)
// Where an attribute lookup by name or UID looks: the own table, also the global tables, or every table.
LU_ENUM(TLookupOption, loSearchCurrentTableOnly, loSearchCurrentTableAndGlobals, loSearchAllTables)

}  // namespace DudizezAzevoz
