#pragma once

#include "uid/UUID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;

// A named colour of the application's catalogue.
struct TUIDColor {
  TUID FUID;
  std::string Name;
  uint32_t Color = 0;  // ARGB, alpha in the top byte

  TUIDColor() = default;
  TUIDColor(std::string name, uint32_t color, const TUID& uid) : FUID(uid), Name(std::move(name)), Color(color) {}

  // Asserts "!FUID.empty()".
  TUID UID() const;
  // "UID", "Color" (opaque black by default) and "Name" ("Color" by default). Data from before alpha was
  // stored loads opaque.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};

}  // namespace DudizezAzevoz
