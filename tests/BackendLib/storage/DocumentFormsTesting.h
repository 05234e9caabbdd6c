#pragma once

// Saved documents carried through the forms in which they leave the process.

#include "UStreams.h"
#include "storage/document/UBXMLDocument.h"
#include "json/UParseJson.h"

#include <rapidjson/document.h>

namespace lumora_test {

// A new document read back from the saved one's JSON text (its document element becomes "root") or from
// its binary form.
inline DudizezAzevoz::TBXMLDocumentPtr CarriedOver(const DudizezAzevoz::TBXMLDocumentPtr& saved, bool viaJsonText) {
  using namespace DudizezAzevoz;
  auto loaded = NewBXMLDocument();
  if (viaJsonText) {
    TStringStream text;
    WriteBXMLJSON(text, saved->DocumentElement());
    rapidjson::Document json;
    ParseJson(json, text.Data(), 2, true);
    JSONToBXML(json, loaded->DocumentElementByName("root"));
  } else {
    TStringStream bytes;
    saved->WriteToStream(bytes);
    bytes.Seek(0, soBeginning);
    loaded->ReadFromStream(bytes);
  }
  return loaded;
}

}  // namespace lumora_test
