#include "application/requests/UCopyBuffer.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

std::string BuildCopyBuffer(const std::vector<TUID>& uids, TApplication& application) {
  TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  // A save of its own: nothing of an earlier pass is attached.
  const TLoadSave ToFrom = WriteVersionInfo(*document, lseSaveXML);
  const TBXMLNodePtr copied = root->AddChild("XMLTagCopiedIDs", lutKeyValueList);
  for (const TUID& uid : uids) copied->AddChild("PasteItem", lutString)->SetValue(uid.ToString());
  application.tofromXML(ToFrom, root);
  TStringStream stream;
  WriteBXMLContainer(*document, stream, "BXML", "");
  return stream.TakeData();
}

}  // namespace DudizezAzevoz
