/*
 * Answers process, path and file questions through Linux calls and /proc, with Qt supplying path
 * handling and the plug-in search list. The functions share no state of their own. The path and
 * file helpers report failure as an empty string or false, so a caller has to check the result.
 */
#include "osapi/OSApi.h"
#include "osapi/OSApiProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <string>

namespace OSApi {

bool IsDebuggerPresent() {
  // Linux reports the tracer's pid in /proc/self/status; 0 means none.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      // The label is 10 characters long; stol skips the blank space after it, so "TracerPid:"
      // followed by a tab and 1234 gives 1234, hence true.
      return std::stol(line.substr(10)) != 0;
    }
  }
  return false;
}

void KeepStandardInputOpen() {
  if (fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  // The lowest free descriptor is the closed 0.
  const int fd = open("/dev/null", O_RDONLY);
  // A result of 0 stays open on purpose, as it is the new standard input; a higher descriptor did
  // not fill the gap and is released.
  if (fd > STDIN_FILENO) close(fd);
}

void TStandardHandlesProcess::setupChildProcess() {
  // Runs in the child between fork and exec: only async-signal-safe calls.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Fallback when close_range or its flag is refused: marks descriptors one by one up to the soft
  // limit, so a limit of 1024 covers 3 to 1023.
  rlimit limit{};
  const long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? static_cast<long>(limit.rlim_cur)
                        : 65536;
  for (int fd = 3; fd < last; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

void SetUpQtPluginPaths() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&qVersion), &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
    return;
  const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  QCoreApplication::addLibraryPath(folder + "/../plugins");
  QCoreApplication::addLibraryPath(folder + "/QtPlugins");
}

}  // namespace OSApi

namespace DudizezAzevoz {

std::string FinalPathOfHandle(int fd) {
  if (fd < 0) return {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t n = readlink(link.c_str(), target.data(), target.size());
  // readlink truncates silently and adds no terminator, so a completely filled buffer counts as a
  // failure.
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
  target.resize(static_cast<size_t>(n));
  return target;
}

std::string AbsolutePathName(const std::string& path) {
  if (path.empty()) return {};
  const QString absolute =
      QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromUtf8(path.data(), static_cast<int>(path.size()))));
  if (!absolute.startsWith('/')) return {};
  const QStringList parts = absolute.split('/', Qt::SkipEmptyParts);
  QString result;
  // Turns false at the first component without a match, and the rest is then appended as given.
  // With /data/Docs on disk, /DATA/docs/new.txt becomes /data/Docs/new.txt.
  bool exists = true;
  for (const QString& part : parts) {
    QString component = part;
    if (exists) {
      const QDir dir(result.isEmpty() ? QStringLiteral("/") : result);
      if (!QFileInfo::exists(dir.filePath(part))) {
        // Windows names ignore case: take the stored spelling of a unique match.
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QString match;
        int matches = 0;
        for (const QString& entry : entries) {
          if (entry.compare(part, Qt::CaseInsensitive) == 0) {
            match = entry;
            ++matches;
          }
        }
        // Two candidates, such as Docs and DOCS for docs, are ambiguous, so the given spelling
        // stays and the lookup ends.
        if (matches == 1)
          component = match;
        else
          exists = false;
      }
    }
    result += '/';
    result += component;
  }
  // The root folder splits into no parts and would otherwise come out empty, which means failure.
  if (result.isEmpty()) result = QStringLiteral("/");
  return result.toStdString();
}

bool RenameFileNoReplace(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these errors lead to the fallback; others, such as an existing target, are final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // File systems without the no-replace flag: a hard link also refuses an
  // existing target; then the old name goes.
  if (link(source.c_str(), target.c_str()) != 0) return false;
  if (unlink(source.c_str()) != 0) {
    // Takes the new link back, so that a failed rename does not leave the file under both names.
    unlink(target.c_str());
    return false;
  }
  return true;
}

bool FlushFileToDisk(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  // close comes first in the condition, so the descriptor is released even when fsync failed.
  return close(fd) == 0 && ok;
}

}  // namespace DudizezAzevoz
