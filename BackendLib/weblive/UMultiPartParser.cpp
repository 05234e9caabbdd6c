/*
 * Splits an upload into parts while it is being read, keeping no content of its own. NextPart
 * reads the header lines and opens a part, Read hands out bytes up to the delimiter, and EndPart
 * decides from the text behind the delimiter whether a part, another body or the end follows.
 * Outside an open part Read returns 0, so NextPart has to come first.
 */
#include "weblive/UMultiPartParser.h"

#include "lu/exception.h"
#include "weblive/UBufferedReader.h"

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {
namespace {

[[noreturn]] void ThrowInvalid() { throw lu::exception("Invalid multipart request."); }

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

TMultiPartParser::TMultiPartParser(TBufferedReader* reader, std::string delimiter, bool complete)
    : FReader(reader), FComplete(complete) {
  SetDelimiter(std::move(delimiter));
}

void TMultiPartParser::SetDelimiter(std::string delimiter) {
  // The reader looks for the delimiter inside its buffer; no sane boundary comes near its size.
  if (static_cast<int64_t>(delimiter.size()) > TBufferedReader::BufferSize) ThrowInvalid();
  FDelimiter = std::move(delimiter);
}

void TMultiPartParser::NextPart() {
  if (FComplete) return;
  if (FPartOpen) {
    char skipped[4096];
    while (Read(skipped, sizeof skipped) > 0) {
    }
    // Skipping may have reached the end of the upload, where no headers follow. The names of the
    // last part then stay, so Complete is what tells the end.
    if (FComplete) return;
  }
  FName.clear();
  FFilename.clear();
  for (std::string line = FReader->ReadLine(); !line.empty(); line = FReader->ReadLine()) ParseHeaderLine(line);
  FPartOpen = true;
}

void TMultiPartParser::ParseHeaderLine(std::string_view line) {
  constexpr std::string_view prefix = "Content-Disposition: form-data; ";
  // Other header lines are skipped, so a part without this one keeps the empty names set by
  // NextPart.
  if (line.substr(0, prefix.size()) != prefix) return;
  const size_t n = line.size();
  size_t pos = prefix.size();
  while (pos < n) {
    while (pos < n && IsBlankOrControl(line[pos])) ++pos;
    const size_t nameStart = pos;
    while (pos < n && line[pos] != '=' && line[pos] != ';') ++pos;
    size_t nameEnd = pos;
    while (nameEnd > nameStart && IsBlankOrControl(line[nameEnd - 1])) --nameEnd;
    const std::string_view attribute = line.substr(nameStart, nameEnd - nameStart);
    std::string_view value;
    if (pos < n && line[pos] == '=') {
      ++pos;
      while (pos < n && IsBlankOrControl(line[pos])) ++pos;
      if (pos < n && line[pos] == '"') {
        // A quoted value may contain ";": name="a;b" gives a;b. Without a closing quote the value
        // runs to the end of the line.
        const size_t close = std::min(line.find('"', pos + 1), n);
        value = line.substr(pos + 1, close - pos - 1);
        pos = close;
        while (pos < n && line[pos] != ';') ++pos;
      } else {
        const size_t end = std::min(line.find(';', pos), n);
        value = line.substr(pos, end - pos);
        pos = end;
      }
    }
    if (pos < n) ++pos;  // the ";"
    if (attribute == "name")
      FName = value;
    else if (attribute == "filename")
      FFilename = value;
  }
}

std::string TMultiPartParser::ReadAll() {
  std::string content;
  char block[8192];
  for (int64_t n = Read(block, sizeof block); n > 0; n = Read(block, sizeof block))
    content.append(block, static_cast<size_t>(n));
  return content;
}

int64_t TMultiPartParser::Read(void* buffer, uint64_t count) {
  // A zero count has to stop here, since ReadUntil could answer it with 0 and no flag, which below
  // means that the data ended inside a part.
  if (!FPartOpen || count == 0) return 0;
  bool atDelimiter = false;
  const int64_t n = FReader->ReadUntil(buffer, count, FDelimiter, atDelimiter);
  if (n > 0) return n;
  if (!atDelimiter) ThrowInvalid();
  EndPart();
  return 0;
}

void TMultiPartParser::EndPart() {
  FPartOpen = false;
  const std::string rest = FReader->ReadLine();
  if (rest.empty()) return;  // the next part's headers follow
  if (rest != "--") ThrowInvalid();
  for (;;) {
    const std::string next = FReader->ReadLine();
    if (next == "last") {
      FComplete = true;
      return;
    }
    if (next != "more") ThrowInvalid();
    std::string boundary = FReader->ReadLine();
    // Tested before the boundary is moved from. A boundary line such as "--X--" opens a body
    // without parts, so the loop goes straight on to its "more" or "last".
    const bool empty = boundary.ends_with("--");
    SetDelimiter("\r\n" + std::move(boundary));
    if (!empty) return;
  }
}

}  // namespace DudizezAzevoz
