#include "storage/streams/UFileToString.h"

#include "SysUtils.h"
#include "UFileStreams.h"

#include <QFile>
#include <QString>

namespace DudizezAzevoz {

std::string FileToString(const std::string& path) {
  if (!FileExists(path)) return {};
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::string content;
  char buffer[65536];
  for (;;) {
    const qint64 n = file.read(buffer, sizeof buffer);
    if (n < 0) return {};
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  // Text mode: only complete pairs become line feeds; a lone carriage return stays.
  std::string text;
  text.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    text += content[i];
  }
  return text;
}

std::string FileToBytes(const std::string& path) {
  TFileStream stream(path, fmOpenRead);
  return StreamToString(stream);
}

}  // namespace DudizezAzevoz
