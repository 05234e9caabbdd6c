#pragma once

#include "UStreams.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// How many times its compressed size an enciphered container may inflate to, once it inflated to more
// than ContainerRatioFreeBytes. Deflate cannot pass about 1030 times and this system's writer stays
// near 230 times, so only a crafted input comes close to the default, while small documents load at any
// ratio. A setting of the system; each read takes the value in force when it starts, 0 turns it off.
inline constexpr uint64_t DefaultMaxContainerInflateRatio = 1000;
inline constexpr uint64_t ContainerRatioFreeBytes = uint64_t{1} << 20;
uint64_t MaxContainerInflateRatio();
void SetMaxContainerInflateRatio(uint64_t ratio);

// Adds the version header "LumoraVersionInfo" under the document element and
// returns the save context for the rest of the document (numbers are left out
// in the hash mode).
TLoadSave WriteVersionInfo(const TBXMLDocument& document, TLoadSaveEnum mode);

// A container: the tag "BPLN" and the document's binary form, or "BXML" and the
// same bytes compressed and enciphered under the key (empty: the default pass
// phrase). Any other tag is an assertion, after its four bytes went out.
void WriteBXMLContainer(TBXMLDocument& document, TStream& stream, const std::string& tag, const std::string& key);
// The same container from the document's binary form as TBXMLDocument::WriteToStream wrote it.
void WriteBXMLContainer(const std::vector<uint8_t>& binaryForm, TStream& stream, const std::string& tag,
                        const std::string& key);
// Refuses other tags, and a plain container read with a key, with "Invalid format tag:" and the tag.
// An enciphered container that inflates beyond MaxContainerInflateRatio throws InflateLimitError; a tree
// of more than MaxBXMLNodes nodes is refused as the document reader refuses it.
TBXMLDocumentPtr ReadBXMLContainer(TStream& stream, const std::string& key);

}  // namespace DudizezAzevoz
