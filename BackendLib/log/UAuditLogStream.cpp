/*
 * Write opens the stream on demand, and two flags outlive that stream: one picks truncating or
 * appending, the other ends writing for good. Nothing here locks, so callers must serialize calls.
 */
#include "log/UAuditLogStream.h"

#include "SysUtils.h"
#include "log/ULogging.h"

#include <fstream>
#include <utility>

namespace DudizezAzevoz {

TAuditLogStream::TAuditLogStream(std::string auditLogFolder, std::string path, int64_t pid)
    : FFolder(std::move(auditLogFolder)), FPath(std::move(path)), FPid(pid) {}

// Defined here because the header only forward-declares std::ofstream, which unique_ptr needs
// complete to delete.
TAuditLogStream::~TAuditLogStream() = default;

bool TAuditLogStream::Open() {
  if (FFailed || !DirectoryExists(FFolder)) return false;
  if (FStream) return true;
  FStream =
      std::make_unique<std::ofstream>(FPath, std::ios::binary | (FOpenedBefore ? std::ios::app : std::ios::trunc));
  if (!*FStream) {
    FFailed = true;
    FStream.reset();
    Log("Error: Failed to open the Audit Log. Please check the permissions on the Audit Log directory.");
    return false;
  }
  FOpenedBefore = true;
  return true;
}

// If Line throws, nothing has been written and FFailed stays false, so later entries still go out.
bool TAuditLogStream::Write(const IAuditLogEntry& entry, TDateTime timestamp) {
  if (!Open()) return false;
  *FStream << entry.Line(timestamp, FPid) << '\n';
  FStream->flush();
  if (!*FStream) FFailed = true;
  return !FFailed;
}

void TAuditLogStream::Close() { FStream.reset(); }

}  // namespace DudizezAzevoz
