/*
 * Carries out file, directory and path operations through Qt, converting between UTF-8 std::string
 * and QString at each call. The functions that take a path apart or normalize it first turn "\"
 * into "/"; the plain existence, copy and delete calls pass the path on as it is.
 */
#include "SysUtils.h"
#include "UExceptions.h"
#include "osapi/OSApi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include <chrono>
#include <thread>

namespace DudizezAzevoz {

namespace {

QString Q(const std::string& path) { return QString::fromUtf8(path.data(), static_cast<int>(path.size())); }

std::string U(const QString& path) { return path.toStdString(); }

// Windows paths arrive with "\\" as well; Qt on Linux takes only "/".
QString QWithSlashes(const std::string& path) { return Q(path).replace('\\', '/'); }

}  // namespace

bool FileExists(const std::string& path) {
  const QFileInfo info(Q(path));
  // A directory also exists for Qt, so it is excluded explicitly.
  return info.exists() && !info.isDir();
}

bool DirectoryExists(const std::string& path) { return QFileInfo(Q(path)).isDir(); }

int64_t FileSize(const std::string& path) {
  const QFileInfo info(Q(path));
  return info.exists() ? info.size() : 0;
}

bool DeleteFile(const std::string& path) { return QFile::remove(Q(path)); }

bool CopyFile(const std::string& source, const std::string& target) { return QFile::copy(Q(source), Q(target)); }

bool RenameFile(const std::string& source, const std::string& target) {
  return RenameFileNoReplace(NormalizePath(source), NormalizePath(target));
}

bool RenameFileWithRetries(const std::string& source, const std::string& target) {
  // The thread sleeps after each failure, the last one included, so a rename that cannot succeed
  // blocks the caller for about 2 seconds.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (QDir().rename(Q(source), Q(target))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

bool CreateDir(const std::string& path) { return QDir().mkdir(Q(path)); }

bool ForceDirectories(const std::string& path) { return QDir().mkpath(Q(path)); }

bool RemoveDir(const std::string& path) { return QDir().rmdir(Q(path)); }

bool RemoveDirRecursive(const std::string& path) { return QDir(Q(NormalizePath(path))).removeRecursively(); }

bool CopyDirRecursive(const std::string& source, const std::string& target) {
  // Only one level is created, so the parent of target must exist; in the recursion it does, as a
  // directory is made before its contents.
  if (!DirectoryExists(target)) CreateDir(target);
  const std::string from = IncludeTrailingPathDelimiter(source);
  const std::string to = IncludeTrailingPathDelimiter(target);
  // The iterator lists a single level and the function itself descends. Without NoDotAndDotDot it
  // would enter "." again and again.
  QDirIterator it(Q(source), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    const std::string name = U(it.fileName());
    const bool ok =
        it.fileInfo().isDir() ? CopyDirRecursive(from + name, to + name) : QFile::copy(Q(from + name), Q(to + name));
    if (!ok) return false;
  }
  return true;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  // An empty path stays empty, since adding "/" would turn it into the root.
  if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
  return path + "/";
}

std::string NormalizePath(const std::string& path) {
  const QString slashed = QWithSlashes(path);
  // A leading "//" starts a UNC or long-path name, which cleaning must keep.
  std::string result =
      slashed.startsWith("//") ? "/" + U(QDir::cleanPath(slashed.mid(1))) : U(QDir::cleanPath(slashed));
  // The prefix goes only when a drive follows: "\\?\c:\data\" is "//?/c:/data" here and ends as
  // "C:/data", while "//?/UNC/..." keeps it. This must precede the drive letter step, which looks
  // at the first character.
  if (result.size() >= 6 && result[5] == ':' && result.compare(0, 4, "//?/") == 0) result.erase(0, 4);
  if (result.size() >= 2 && result[1] == ':' && result[0] >= 'a' && result[0] <= 'z')
    result[0] = static_cast<char>(result[0] - 'a' + 'A');
  return result;
}

std::string ExtractFilePath(const std::string& path) {
  return IncludeTrailingPathDelimiter(U(QFileInfo(QWithSlashes(path)).dir().path()));
}

std::string ExtractFileName(const std::string& path) { return U(QFileInfo(QWithSlashes(path)).fileName()); }

std::string ExtractFileBaseName(const std::string& path) { return U(QFileInfo(QWithSlashes(path)).completeBaseName()); }

// Only the last suffix counts: "a.tar.gz" gives ".gz" here and "a.tar" from ExtractFileBaseName.
std::string ExtractFileExt(const std::string& path) { return "." + U(QFileInfo(QWithSlashes(path)).suffix()); }

std::string CreateUniqueFile(const std::string& fileTemplate) {
  QTemporaryFile file(Q(fileTemplate));
  if (!file.open()) throw FileError("CreateUniqueFile failed for " + U(file.fileName()));
  // Otherwise the file would be deleted when the local object is destroyed on return.
  file.setAutoRemove(false);
  std::string result = U(file.fileName());
  // Without its "//?/" a network path would read as relative, so it is put back if the template
  // was absolute.
  if (!IsRelativePath(fileTemplate) && result.compare(0, 4, "UNC/") == 0) result = "//?/" + result;
  return result;
}

bool IsRelativePath(std::string_view path) {
  // Anything with ":" in second place counts as having a drive, "C:name" included.
  if (path.size() >= 2 && path[1] == ':') return false;
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return false;
  return path.substr(0, 9) != "lu-git://";
}

}  // namespace DudizezAzevoz
