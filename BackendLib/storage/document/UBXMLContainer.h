#pragma once

#include "UStreams.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <string>

namespace DudizezAzevoz {

// Adds the version header "LumoraVersionInfo" under the document element and
// returns the save context for the rest of the document (numbers are left out
// in the hash mode).
TLoadSave WriteVersionInfo(const TBXMLDocument& document, TLoadSaveEnum mode);

// A container: the tag "BPLN" and the document's binary form, or "BXML" and the
// same bytes compressed and enciphered under the key (empty: the default pass
// phrase). Any other tag is an assertion, after its four bytes went out.
void WriteBXMLContainer(TBXMLDocument& document, TStream& stream, const std::string& tag, const std::string& key);
// Refuses other tags, and a plain container read with a key, with "Invalid format tag:" and the tag.
TBXMLDocumentPtr ReadBXMLContainer(TStream& stream, const std::string& key);

}  // namespace DudizezAzevoz
