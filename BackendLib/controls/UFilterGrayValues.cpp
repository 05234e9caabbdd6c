#include "controls/UFilterGrayValues.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

void TFilterGrayValues::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableItemControl::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, FUnavailableHidden, "UnavailableHidden",
                    TUnavailableHidden(static_cast<TUnavailableHiddenDef>(3)));
}

}  // namespace DudizezAzevoz
