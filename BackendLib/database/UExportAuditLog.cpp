#include "database/UExportAuditLog.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "USslCrypto.h"
#include "UTextHelpers.h"
#include "json/UJSONRoutines.h"
#include "storage/streams/UBufferedStream.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The audit files of a folder in name order, then those of its subfolders: the writer keeps
// one date folder per day below "auditlogs".
void CollectAuditLogFiles(const QString& folder, std::vector<std::string>& files) {
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QStringList{"auditlog_*.txt"}, QDir::Files | QDir::Hidden, QDir::Name)) {
    files.push_back((folder + "/" + name).toStdString());
  }
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    CollectAuditLogFiles(folder + "/" + name, files);
  }
}

std::unique_ptr<TLineStreamReader> OpenLines(const std::string& path) {
  return std::make_unique<TLineStreamReader>(std::make_unique<TFileStream>(path, fmOpenRead));
}

// A field that a spreadsheet would compute (a user name "=HYPERLINK(...)") gets an apostrophe inside
// its quotes: the log holds what users typed, and opening the export must not run it.
void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  if (StartsLikeFormula(text)) out += '\'';
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
}

}  // namespace

void ExportAuditLogs(const std::string& outputPath) {
  const std::string folder = IncludeTrailingPathDelimiter(GetInstallLayout().FInstallDir) + "auditlogs";
  std::vector<std::string> files;
  if (DirectoryExists(folder)) CollectAuditLogFiles(QString::fromStdString(folder), files);

  // First pass: the key set, and how many complete lines each file holds now. The writer may
  // be appending to the newest file; what it adds later is left for the next export.
  std::set<std::string> keys;
  std::vector<std::pair<std::string, int64_t>> counted;
  for (const std::string& file : files) {
    const std::unique_ptr<TLineStreamReader> reader = OpenLines(file);
    int64_t count = 0;
    for (std::string line = reader->ReadLine(); !line.empty() && line.back() == '\n'; line = reader->ReadLine()) {
      line.pop_back();
      for (const auto& member : ParseJSONToFlatStringMap(line)) keys.insert(member.first);
      ++count;
    }
    if (count != 0) counted.emplace_back(file, count);
  }

  TBufferedStreamWriter out(std::make_unique<TFileStream>(outputPath, fmCreate));
  std::string text;
  for (const std::string& key : keys) {
    AppendQuoted(text, key);
    text += ',';
  }
  text += "\"logfilename\"\r\n";
  out.WriteString(text);

  for (const auto& [file, count] : counted) {
    std::string quotedName;
    AppendQuoted(quotedName, ExtractFileName(file));
    const std::unique_ptr<TLineStreamReader> reader = OpenLines(file);
    for (int64_t i = 0; i < count; ++i) {
      std::string line = reader->ReadLine();
      // The first pass counted only complete lines, and files only grow.
      if (line.empty() || line.back() != '\n')
        lu::ReportAssertionFailure("line.back() == '\\n'", __FILE__, __LINE__, {});
      line.pop_back();
      const TStringMap record = ParseJSONToFlatStringMap(line);
      text.clear();
      for (const std::string& key : keys) {
        const auto it = record.find(key);
        if (it != record.end()) {
          AppendQuoted(text, it->second);
        } else {
          text += "\"\"";
        }
        text += ',';
      }
      text += quotedName;
      text += "\r\n";
      out.WriteString(text);
    }
  }
  out.Flush();
}

int32_t RandomBelow(int32_t n) {
  LU_ASSERT_MSG(n > 0, "RandomBelow needs a positive bound");
  const auto bound = static_cast<uint32_t>(n);
  // Draws from the largest multiple of the bound are uniform modulo the bound.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    const std::vector<uint8_t> bytes = SslRandomBytes(4);
    const uint32_t draw = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    if (draw < limit) return static_cast<int32_t>(draw % bound);
  }
}

}  // namespace DudizezAzevoz
