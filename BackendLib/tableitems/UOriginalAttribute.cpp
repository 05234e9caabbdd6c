/*
 * Loads and saves an attribute reference together with its join path, in the present reference
 * form or the older bare form.
 */
#include "tableitems/UOriginalAttribute.h"

#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <utility>

namespace DudizezAzevoz {

TOriginalAttribute::TOriginalAttribute(TTableItemRef attribute, const TUID& path) : Attribute(std::move(attribute)) {
  Path.UID = path;
}

void TOriginalAttribute::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromAttributeRef(node->GetOrAddChild("Attribute"), Attribute, "Attribute");
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorOriginalPathReference)) {
    ToFrom.tofromRef(node->GetOrAddChild("Path"), Path, "Path");
  } else {
    // The older form fills the UID alone, so the path's name keeps the value it had before the
    // load.
    Path.UID.tofromXMLOrNull(ToFrom, node->GetOrAddChild("Path"));
  }
}

}  // namespace DudizezAzevoz
