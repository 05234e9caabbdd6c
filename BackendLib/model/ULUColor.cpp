/*
 * One routine loads and saves a colour; a load resets whichever of reference and own value the
 * type leaves out, so a reused object keeps nothing stale.
 */
#include "model/ULUColor.h"

#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUIDAndName.h"

namespace DudizezAzevoz {

void TLUColor::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node, uint32_t def) {
  node->FMergeType = mtColorRef;
  // Type goes first, since when loading both branches below depend on the value just read.
  ToFrom.tofromEnum(node, Type, "Type", TLUColorType(cmCustom));
  if (Type == cmNormal) {
    TUIDAndName ref{UID, Name};
    ToFrom.tofromRefNode(node, ref, "ColorRef");
    UID = ref.UID;
    Name = ref.Name;
  } else if (ToFrom.isLoading()) {
    UID = TUID();
    Name.clear();
  }
  if (Type != cmNormal || ToFrom.isJson()) {
    ToFrom.tofromColorValue(node, Color, "CustomColor", def);
  } else if (ToFrom.isLoading()) {
    Color = 0xFFFFFFFF;
  }
  if (ToFrom.State() == rtProcessColors && ToFrom.Context()->OnColor) ToFrom.Context()->OnColor(*this);
}

}  // namespace DudizezAzevoz
