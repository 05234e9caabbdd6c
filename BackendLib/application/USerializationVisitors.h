#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "uid/UUID.h"

#include <map>
#include <memory>
#include <set>

namespace DudizezAzevoz {

class TApplication;

// A visitable object handed to a pass, which owns it for the pass's duration.
using ISerialize = std::unique_ptr<ISerializeBase>;

// Any persistent class as a visitable object, over a pointer it does not own. The classes whose
// members act on the context kept by the pass (the application, the colour manager, groups, modules,
// settings) get the same TLoadSave, the others a copy. A null object throws "Object is nullptr".
template <class T>
class ISerializableToFrom : public ISerializeBase {
 public:
  explicit ISerializableToFrom(T* object) : FObject(object) {}
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override {
    if (!FObject) throw lu::exception("Object is nullptr");
    FObject->tofromXML(ToFrom, node);
  }
  T* Object() const { return FObject; }

 private:
  T* FObject;
};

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
