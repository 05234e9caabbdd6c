#pragma once

#include "UEnumerations.h"
#include "UUID.h"
#include "lu/enums.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTable;
struct TLoadSaveContext;

// What a whole-application pass over the persistent objects does; rtNone is plain serialisation.
LU_ENUM(TRenameState, rtProcessColors, rtListUsed, rtApplyUIDMapping, rtConvertFromOldNames, rtApplyOldNameMapping,
        rtApplyFunctionMapping, rtFixAttributeNames, rtNone)

// Receives each use that a listing pass meets: (UID, value text, kind, member name, context).
// The callback may change the text it is given.
using TOnUseCallback =
    std::function<void(const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*)>;

// The context of one whole-application pass, owned by the caller of the walk and
// pointed to by the TLoadSave of every member it visits.
struct TLoadSaveContext {
  TRenameState Kind = rtNone;
  // Report plain settings as ltSetting (set by the option roAlsoListSettings).
  bool ListSettings = false;
  // Write the "-$type" descriptions of enumerations also outside the JSON modes.
  bool WriteTypeInfo = false;
  TMultiDataSet* DataSet = nullptr;
  TTable* CurrentTable = nullptr;
  // The objects being visited, outermost first: (type word, UID text).
  std::vector<std::pair<std::string, std::string>> ObjectPath;
  TOnUseCallback OnUse;
};

}  // namespace DudizezAzevoz
