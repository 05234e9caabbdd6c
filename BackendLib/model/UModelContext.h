#pragma once

// Every role of the model at once, for the callers not yet given the one role they need.

#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"

namespace DudizezAzevoz {

class IModelContext : public IModelReader, public IModelEditor, public IModelSession, public IModelSettings {
 protected:
  IModelContext() = default;
  IModelContext(const IModelContext&) = default;
  IModelContext& operator=(const IModelContext&) = default;
  ~IModelContext() = default;
};

}  // namespace DudizezAzevoz
