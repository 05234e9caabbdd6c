#pragma once

// The pieces of the authentication-database query that do not need a database.

#include "database/USQLiteDatabaseHandle.h"
#include "service/UCommandLineParams.h"

#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The arguments of a query split into the statement parameters (every "name=value" whose name
// begins with "@", under the name as written, "@" and letter case kept; a later one wins) and
// the other arguments, in their order.
struct TQueryArguments {
  std::map<std::string, std::string> StatementParameters;
  lu::CommandLineParams Others;
};
TQueryArguments SplitQueryArguments(const lu::CommandLineParams& arguments);

// The rows of the last result table (each table's first row holds the column names) as a JSON
// array of objects, every cell a string. No table fails with "Must have at least one query to
// execute.", rows in an earlier table with "Only last query may actually have results for now.".
std::string AuthenticationQueryResultJSON(const std::vector<TSqlRows>& tables);

}  // namespace DudizezAzevoz
