/*
 * Loads and saves a named colour, and asserts that its UID is set before handing it out.
 */
#include "model/UUIDColor.h"

#include "UAssert.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

TUID TUIDColor::UID() const {
  LU_ASSERT(!FUID.empty());
  return FUID;
}

void TUIDColor::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  FUID.tofromXML(ToFrom, node->GetOrAddChild("UID"));
  ToFrom.tofromColorValue(node, Color, "Color", 0xFF000000u);
  ToFrom.tofromString(node, Name, "Name", "Color");
  // Only the alpha byte changes, after the colour was read: 0x00FF0000 becomes 0xFFFF0000.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorAlphaInColors)) Color |= 0xFF000000u;
}

}  // namespace DudizezAzevoz
