#pragma once

#include "lu/exception.h"
#include "model/ULoadSaveContext.h"

#include <memory>

namespace DudizezAzevoz {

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

}  // namespace DudizezAzevoz
