#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "model/USerializableToFrom.h"
#include "uid/UUID.h"

#include <map>
#include <memory>
#include <set>

namespace DudizezAzevoz {

class TApplication;

// A visitable object handed to a pass, which owns it for the pass's duration.
using ISerialize = std::unique_ptr<ISerializeBase>;

// The whole application as a visitable object; the application must outlive it.
ISerialize MakeISerialize(TApplication& application);

// Writes the object into a scratch document at this build's format with the context attached (the
// context's data set becomes the application's); what counts is what the members report and change.
void SerializeToNewBXML(TApplication& application, TLoadSaveContext& context, ISerializeBase& object);

// Reports every stored reference of the object to the callback; the tables and attributes whose UIDs
// are in skip are not entered. Only the scanning options act.
void ScanSerializedObject(TApplication& application, ISerializeBase& object, TOnUseCallback callback,
                          TReplaceOptions options, const std::set<TUID>& skip);
void ScanSerializedObjectWithCallback(TApplication& application, ISerialize object, const TOnUseCallback& callback,
                                      TReplaceOptions options, const std::set<TUID>& skip);

// Re-points every stored reference of the object whose UID the mapping holds. Of the options only
// roSkipVirtualAttributes, roSkipMappingHistoryLogging and roOnlyMapBaseRefs act.
void ReplaceUIDs(TApplication& application, ISerialize object, std::map<TUID, TUID> mapping, TReplaceOptions options);

}  // namespace DudizezAzevoz
