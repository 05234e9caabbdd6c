/*
 * Creates dated scratch folders that vanish with their object unless released, and writes files
 * that are restricted to their owner before any content arrives. Both report failure by throwing,
 * so a caller that gets past them has a usable folder or a completely written file.
 */
#include "database/UDatabaseTempDir.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "UInstallLayout.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace DudizezAzevoz {

TDatabaseTempDir::TDatabaseTempDir(const std::string& prefix) {
  const std::string base = GetInstallLayout().FInstallDir + "datax/_temp/";
  // QTemporaryDir creates just the last folder, so its parents must exist first.
  ForceDirectories(base);
  const QString date = QDate::currentDate().toString("-yyyy-MM-dd-");
  FDir = std::make_unique<QTemporaryDir>(QString::fromStdString(base + "delme") + date +
                                         QString::fromStdString(prefix) + ".XXXXXX");
  if (!FDir->isValid()) throw lu::exception("Failed to create tempdir (" + prefix + ")");
  // Automatic removal is still on: a failure here takes the new folder with it.
  if (!CreateDir(CreatePath())) throw lu::exception("Failed to create tempsubdir (" + prefix + ")");
}

// Defined here, where QTemporaryDir is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TDatabaseTempDir::~TDatabaseTempDir() = default;

std::string TDatabaseTempDir::Path() const {
  LU_ASSERT(FDir);
  return IncludeTrailingPathDelimiter(FDir->path().toStdString());
}

std::string TDatabaseTempDir::CreatePath() const { return Path() + "create/"; }

// Only switches off the removal; Path and CreatePath keep working afterwards.
void TDatabaseTempDir::Release() {
  LU_ASSERT(FDir);
  FDir->setAutoRemove(false);
}

void WriteOwnerOnlyFile(const std::string& path, const std::string& bytes) {
  QFile file(QString::fromStdString(path));
  // Restricted before the first byte arrives, so the content is never readable by others.
  const bool written =
      file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) && file.flush();
  // Closing can fail too, so the error is read after it, while written keeps the outcome of the
  // earlier steps.
  file.close();
  if (!written || file.error() != QFileDevice::NoError) throw FileError("Failed to write file: " + path);
}

}  // namespace DudizezAzevoz
