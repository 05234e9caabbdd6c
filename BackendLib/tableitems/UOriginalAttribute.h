#pragma once

#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

namespace DudizezAzevoz {

class TLoadSave;

// An original attribute of a join or union item with the join path entry along which it is
// reached. Only the UIDs identify; the names serve old files and descriptions.
struct TOriginalAttribute {
  TTableItemRef Attribute;
  TUIDAndName Path;

  TOriginalAttribute() = default;
  // The path gets an empty name.
  TOriginalAttribute(TTableItemRef attribute, const TUID& path);

  // "Attribute" and "Path" children of the node. Data before major 90 held the path as a bare UID
  // text (empty before major 28); saving always writes the reference form.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

}  // namespace DudizezAzevoz
