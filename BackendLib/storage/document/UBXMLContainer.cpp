#include "storage/document/UBXMLContainer.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/streams/UEncryptedCompressedStream.h"

#include <atomic>
#include <functional>

namespace DudizezAzevoz {

namespace {

std::atomic<uint64_t>& MaxRatioSetting() {
  static std::atomic<uint64_t> setting{DefaultMaxContainerInflateRatio};
  return setting;
}

const std::string VersionInfoName = "LumoraVersionInfo";
const std::string MajorName = "ProjectVersionMajor";
const std::string MinorName = "ProjectVersionMinor";

}  // namespace

uint64_t MaxContainerInflateRatio() { return MaxRatioSetting().load(); }

void SetMaxContainerInflateRatio(uint64_t ratio) { MaxRatioSetting().store(ratio); }

TLoadSave WriteVersionInfo(const TBXMLDocument& document, TLoadSaveEnum mode) {
  const auto info = document.DocumentElement()->AddChild(VersionInfoName, lutKeyValueList, mtDefault);
  TLoadSave ls(mode, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  if (mode != lseSaveForHash) {
    ls.tofromVersion(info, MajorName, MinorName);
    info->AddChild("LumoraCreator")->SetValue("Unknown");
  }
  return ls;
}

void TLoadSave::FromVersionInfo(const TBXMLDocument& document) {
  *this = TLoadSave(lseLoadXML, TVersionSet(0, {}), TVersionSet(0, {}));
  // The documents read here come from files and clients (an empty application file reads as an empty
  // root), so a missing document element is refused as bad input, not reported as a broken invariant.
  if (document.Root()->FChildNodes.size() != 1) throw lu::exception("No document element");
  if (const auto info = document.DocumentElement()->FindChild(VersionInfoName)) {
    tofromVersion(info, MajorName, MinorName);
  }
}

namespace {

// Writes the tag's four bytes and hands the document's bytes to write, enciphered or plain.
void WriteContainer(TStream& stream, const std::string& tag, const std::string& key,
                    const std::function<void(TStream&)>& write) {
  std::string head = tag.substr(0, 4);
  head.resize(4, '\0');
  stream.WriteBuffer(head.data(), 4);
  if (head == "BXML") {
    TEncryptedCompressedStreamWriter writer(std::make_unique<TStreamPointerStream>(&stream), key);
    write(writer);
    writer.Finish();
  } else if (head == "BPLN") {
    write(stream);
  } else {
    LU_ASSERT_MSG(false, "Invalid type tag");
  }
}

}  // namespace

void WriteBXMLContainer(TBXMLDocument& document, TStream& stream, const std::string& tag, const std::string& key) {
  WriteContainer(stream, tag, key, [&](TStream& out) { document.WriteToStream(out); });
}

void WriteBXMLContainer(const std::vector<uint8_t>& binaryForm, TStream& stream, const std::string& tag,
                        const std::string& key) {
  WriteContainer(stream, tag, key, [&](TStream& out) { out.WriteBuffer(binaryForm.data(), binaryForm.size()); });
}

TBXMLDocumentPtr ReadBXMLContainer(TStream& stream, const std::string& key) {
  std::string tag(4, '\0');
  stream.ReadBuffer(tag.data(), 4);
  auto document = NewBXMLDocument();
  if (tag == "BXML") {
    TEncryptedCompressedStreamReader reader(std::make_unique<TStreamPointerStream>(&stream), key);
    // The budget of inflated bytes alone would let a few kilobytes build a tree of gigabytes.
    reader.LimitRatio(MaxContainerInflateRatio(), ContainerRatioFreeBytes);
    document->ReadFromStream(reader);
    // Reading on to the end checks the compressed stream's trailer, so a cut-off
    // container cannot pass for a whole one.
    char rest[4096];
    while (reader.Read(rest, sizeof rest) > 0) {
    }
  } else if (tag == "BPLN" && key.empty()) {
    document->ReadFromStream(stream);
  } else {
    throw lu::exception("Invalid format tag:" + tag);
  }
  return document;
}

}  // namespace DudizezAzevoz
