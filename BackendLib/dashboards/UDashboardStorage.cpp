// The storage of dashboard values that the load/save members rely on.

#include "uid/UUIDAndName.h"
#include "application/UUIDColor.h"
#include "storage/UStreamLoadSave.h"

namespace DudizezAzevoz {

void TUIDColor::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node, uint32_t def) {
  node->FMergeType = mtColorRef;
  ToFrom.tofromEnum(node, Type, "Type", TLUColorType(cmCustom));
  // Type has been read by now, so a load can choose its branch by it: only cmNormal keeps a
  // reference to a named colour, and loading another type clears UID and Name so that a reused
  // object holds no stale reference.
  if (Type == cmNormal) {
    TUIDAndName ref{UID, Name};
    ToFrom.tofromRefNode(node, ref, "ColorRef");
    UID = ref.UID;
    Name = ref.Name;
  } else if (ToFrom.isLoading()) {
    UID = TUID();
    Name.clear();
  }
  // JSON carries the colour value for cmNormal too; in other formats, loading such a colour sets
  // Color to 0xFFFFFFFF.
  if (Type != cmNormal || ToFrom.isJson()) {
    ToFrom.tofromColorValue(node, Color, "CustomColor", def);
  } else if (ToFrom.isLoading()) {
    Color = 0xFFFFFFFF;
  }
  if (ToFrom.State() == rtProcessColors && ToFrom.Context()->OnColor) ToFrom.Context()->OnColor(*this);
}

void TLoadSave::tofromDisplayText(const TBXMLNodePtr& node, std::string& text, const std::string& name,
                                  const std::string& def) const {
  if (State() == rtListUsed) {
    FContext->OnUse(TUID(), text, ltApplicationString, name, FContext);
    return;
  }
  tofromString(node, text, name, def);
}

}  // namespace DudizezAzevoz
