#pragma once

// The function registry with the node classes behind its rows, and the one start-up step that puts
// the node classes into the operator tables, the registry and the parser.

#include "ukiv/UKivOperators.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// One registry row: the name as users type it, whether it is offered to users, and its node class
// (empty for "self", "null" and "error", which the parser handles itself).
struct TKivFunctionEntry {
  std::string Name;
  bool Internal = false;
  TKivFuncDescriptor Descriptor;
};

// Idempotent, and run by every compiled expression's constructor: builds the operator tables with
// their node classes, the registry with its name index and deprecation messages and the named
// constants, in that order, installs the node builders and the parser, and checks that every row's
// class describes itself as its row says (a failed check is a broken invariant).
void KivStartUp();

// The 276 rows in registry order (KivStartUp first).
const std::vector<TKivFunctionEntry>& KIVFunctions();
// The deprecation message of every registry name that starts with "deprecated".
const std::map<std::string, std::string>& DeprecationMessages();

// The names of the registry that users are offered (not internal) and the list lacks, in registry
// order: functions without help.
std::vector<std::string> GetUndocumentedFunctionNames(const std::vector<std::string>& names);
// The names of the list, in its order, that are no registry name, no named constant and no text of
// the token table: help for something that does not exist. Names are compared exactly.
std::vector<std::string> GetUnknownFunctionNames(const std::vector<std::string>& names);

}  // namespace DudizezAzevoz
