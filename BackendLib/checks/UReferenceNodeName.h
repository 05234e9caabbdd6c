#pragma once

#include "UEnumerations.h"

#include <string>

namespace DudizezAzevoz {

class IModelReader;
class IModelSettings;
class TJSONObject;

// Writes the label of one node of the designer's reference tree into the node under construction:
// "name" (and "subtype" for an overlay) for the node types it knows, found by the node's item id;
// nothing when the type is unknown or nothing has that id. An item id that is no UID text fails
// with "Invalid UID.".
void AddReferenceNodeName(TListUsedType kind, IModelReader& reader, IModelSettings& settings,
                          const std::string& nodeType, const std::string& itemId, TJSONObject& node);

}  // namespace DudizezAzevoz
