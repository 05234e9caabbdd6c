#pragma once

#include "UStreams.h"
#include "lu/exception.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TBufferedReader;

// Reads a multipart upload part by part from the request reader, which it does not own. One
// upload is one or more bodies, each ended by its closing delimiter and a line "more" (another
// boundary line and body follow) or "last". Broken input throws "Invalid multipart request.".
class TMultiPartParser {
 public:
  // delimiter: CR LF and the body's boundary line; complete when that line ends with "--".
  TMultiPartParser(TBufferedReader* reader, std::string delimiter, bool complete);

  // Skips what is left of the current part and reads the next part's header lines; does nothing
  // once the upload is complete.
  void NextPart();
  // The rest of the current part's content.
  std::string ReadAll();
  // Up to count bytes of the current part; 0 at its end and when no part is open.
  int64_t Read(void* buffer, uint64_t count);

  bool PartOpen() const { return FPartOpen; }
  bool Complete() const { return FComplete; }
  const std::string& Name() const { return FName; }
  const std::string& Filename() const { return FFilename; }

 private:
  void SetDelimiter(std::string delimiter);
  void ParseHeaderLine(std::string_view line);
  void EndPart();

  TBufferedReader* FReader;
  std::string FDelimiter;
  bool FPartOpen = false;
  bool FComplete;
  std::string FName;
  std::string FFilename;
};

// The content of the upload's open file part, read as it arrives; the parser stays its owner's.
class TUploadedFileStream : public TStream {
 public:
  explicit TUploadedFileStream(TMultiPartParser& upload) : FUpload(&upload) {}
  int64_t Read(void* buffer, uint64_t count) override { return FUpload->Read(buffer, count); }
  int64_t Write(const void*, uint64_t) override { throw lu::exception("An uploaded file cannot be written."); }

 private:
  TMultiPartParser* FUpload;
};

}  // namespace DudizezAzevoz
