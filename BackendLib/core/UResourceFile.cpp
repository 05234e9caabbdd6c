#include "core/UResourceFile.h"

#include "SysUtils.h"
#include "lu/exception.h"
#include "storage/streams/UFileToString.h"

#include <QFile>
#include <QString>

#include <cstddef>

namespace DudizezAzevoz {

namespace {

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

// The path without its "./" components; lu::exception "Invalid path." for one that could leave the
// folder or that the file system reads otherwise than it is written.
std::string NormalizedRelativePath(const std::string& path) {
  if (path.find_first_of(std::string_view(":*|<>?\r\n\0", 10)) != std::string::npos)
    throw lu::exception("Invalid path.");
  std::string result;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", start);
    const std::string_view component =
        std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (component == "..") throw lu::exception("Invalid path.");
    if (component != ".") {
      result.append(component);
      if (end != std::string::npos) result += path[end];
    }
    if (end == std::string::npos) return result;
    start = end + 1;
  }
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string ReadBuiltInResource(const std::string& path) {
  QFile file(QString::fromStdString(":/www-lucustom/" + path));
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

}  // namespace

std::string StripJsonLineComments(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    const bool hasBreak = lineEnd != std::string_view::npos;
    if (!hasBreak) lineEnd = text.size();
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    // A string never spans lines in JSON, so an unclosed quote cannot swallow the rest of the file.
    bool inString = false;
    size_t cut = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
      if (inString) {
        if (line[i] == '\\') {
          ++i;
        } else if (line[i] == '"') {
          inString = false;
        }
      } else if (line[i] == '"') {
        inString = true;
      } else if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
        cut = i;
        break;
      }
    }
    const std::string_view kept = line.substr(0, cut);
    if (cut == line.size() || !IsBlank(kept)) {
      result.append(kept);
      if (hasBreak) result += '\n';
    }
    lineStart = lineEnd + 1;
  }
  return result;
}

std::string ReadResourceFile(const std::string& folder, const std::string& relativePath) {
  const std::string path = NormalizedRelativePath(relativePath);
  std::string text;
  const std::string file = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder) + path;
  if (!file.empty() && FileExists(file)) {
    text = FileToString(file);
  } else {
    text = ReadBuiltInResource(path);
  }
  return EndsWith(path, ".json") ? StripJsonLineComments(text) : text;
}

}  // namespace DudizezAzevoz
