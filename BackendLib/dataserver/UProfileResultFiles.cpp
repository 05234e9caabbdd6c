/*
 * Formats the rows of a profile run and holds the four files they go to. Rows are built as one
 * string in WriteRow and written in one call; the attribute rows come from a free function that
 * takes the stream from AttributeFile. The files stay open from construction on and reach their
 * final names through Commit, so a run that throws before it leaves earlier results alone.
 */
#include "dataserver/UProfileResultFiles.h"

#include "DateUtils.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "storage/streams/UHashStream.h"
#include "text/UStringRoutines.h"

namespace DudizezAzevoz {
namespace {

// The sample's length in characters, not bytes, so that a cut never splits a character.
std::string FirstCharacters(const std::string& text, size_t count) {
  // Each round takes one lead byte and then its UTF-8 continuation bytes, which have the top bits
  // 10. For "aéb" and a count of 2 the position goes from 0 to 1 and then to 3, so the result is
  // the three bytes of "aé". A shorter text is returned whole.
  size_t at = 0;
  for (size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// Without endsRow the last field also gets ";", so that a later call can continue the same line:
// fields a and b give "a;b;" when the row stays open and "a;b\n" when it ends. An empty field list
// writes no line feed even with endsRow.
void WriteRow(TStream& stream, const std::vector<TProfileField>& fields, bool endsRow) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    row += fields[i].Quoted ? QuotedStr(fields[i].Text) : fields[i].Text;
    row += endsRow && i + 1 == fields.size() ? "\n" : ";";
  }
  stream.WriteString(row);
}

}  // namespace

std::string ProfileTimeStamp(TDateTime localNow) { return FormatDateTime(localNow, "YYYYMMDD HHMMSS", "nl_nl"); }

void WriteProfileItemRow(TStream& stream, const std::string& runId, const std::string& kind,
                         const std::string& typeName, const std::string& name, const std::string& uid,
                         const THash128& outputHash, const THash128& inputHash, int64_t size, bool flag,
                         int64_t count, const std::string& sample) {
  // The column order is the file format. The sixth field is the constant "0", and the output hash
  // stands before the input hash.
  WriteRow(stream,
           {{runId, true},
            {kind, true},
            {typeName, true},
            {name, true},
            {uid, true},
            {"0", true},
            {std::to_string(size), true},
            {outputHash.ToHex(), true},
            {inputHash.ToHex(), true},
            {flag ? "True" : "False", true},
            {std::to_string(count), true},
            {FirstCharacters(sample, 100), true}},
           true);
}

TProfileResultFiles::TProfileResultFiles(const std::string& folder, const std::string& timeStamp)
    : FMain(std::make_unique<TSaveFileStream>(folder + "V1_TestsMain" + timeStamp + ".txt")),
      FAttribute(std::make_unique<TSaveFileStream>(folder + "V1_TestsAttribute" + timeStamp + ".txt")),
      FView(std::make_unique<TSaveFileStream>(folder + "V1_TestsView" + timeStamp + ".txt")),
      FTimings(std::make_unique<TSaveFileStream>(folder + "V1_Timings" + timeStamp + ".txt")) {}

// Defined here because the header only declares TSaveFileStream, and unique_ptr needs the complete
// type to delete it.
TProfileResultFiles::~TProfileResultFiles() = default;

void TProfileResultFiles::WriteSummaryFields(const std::vector<TProfileField>& fields, bool endsRow) {
  WriteRow(*FMain, fields, endsRow);
}

void TProfileResultFiles::WriteViewRow(const std::string& runId, int64_t milliseconds,
                                       const std::string& dashboardPath, const std::string& itemUid,
                                       const std::string& name, bool quoteName, const std::string& sha1,
                                       const std::string& dashboardUid) {
  WriteRow(*FView,
           {{runId, false},
            {std::to_string(milliseconds), false},
            {dashboardPath, false},
            {itemUid, false},
            {name, quoteName},
            {sha1, false},
            {dashboardUid, false}},
           true);
}

void TProfileResultFiles::WriteTimingLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  FTimings->WriteString(text);
}

TStream& TProfileResultFiles::AttributeFile() { return *FAttribute; }

// The summary is completed last, so if an earlier Commit throws, no new summary appears for an
// incomplete set of files.
void TProfileResultFiles::Commit() {
  FTimings->Commit();
  FView->Commit();
  FAttribute->Commit();
  FMain->Commit();
}

}  // namespace DudizezAzevoz
