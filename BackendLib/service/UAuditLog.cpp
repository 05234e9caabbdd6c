/*
 * Turns an audit record into one line of JSON text: the session values become a nested object,
 * which goes beside the caller's entry, the version, the time and the pid. The record's Line
 * override only forwards to AuditLogLine, so both ways give the same text.
 */
#include "service/UAuditLog.h"

#include "DateUtils.h"

#include <algorithm>

namespace DudizezAzevoz {

std::string AuditLogLine(const TAuditLogRecord& record, TDateTime timestamp, int64_t pid) {
  TJSONObject version;
  version.Add("major", 9).Add("minor", 4);
  TJSONObject session;
  session.Add("clientIp", record.clientIp)
      .Add("isSuperAdmin", record.isSuperAdmin)
      .Add("isDataServer", record.isDataServer)
      .Add("endUserId", record.endUserId)
      .Add("endUserOrganizationId", record.endUserOrganizationId)
      .Add("superAdminUserId", record.superAdminUserId)
      .Add("superAdminUserName", record.superAdminUserName)
      .Add("superAdminDisplayName", record.superAdminDisplayName)
      .Add("endUserName", record.endUserName);
  TJSONObject line;
  line.AddObject("version", version)
      .Add("timestamp", FormatDateTime(timestamp, "yyyy-mm-dd hh:nn:ss.zzz", "en"))
      .Add("pid", pid)
      .AddObject("session", session)
      .AddObject("entry", record.entry);
  // Stripping the finished text covers all members at once: an entry laid out over several lines
  // is joined, so "{\n1\n}" ends as "{1}".
  std::string text = line.GetJSON();
  // A record is exactly one line, whatever the caller put into raw members.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

std::string TAuditLogRecord::Line(TDateTime timestamp, int64_t pid) const {
  return AuditLogLine(*this, timestamp, pid);
}

}  // namespace DudizezAzevoz
