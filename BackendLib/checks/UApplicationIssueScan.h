#pragma once

#include "json/UJSONBuilder.h"
#include "lu/enums.h"
#include "model/UApplicationIssue.h"
#include "model/UModelRoles.h"

#include <functional>
#include <optional>
#include <string>

namespace DudizezAzevoz {

class IModelReader;
class TCore;
class THTMLwrite;
class TDashboardItem;
struct TLoadSaveContext;

// The stages of an application scan, cheapest first; a scan runs them in this order whatever order
// it is given.
LU_ENUM(TIssueScanStage, issDataIndependent, issOpportunisticTableItemInitializationErrors, issImmutableDataDependent,
        issAllTableItemInitializationErrors, issMutableDataDependent)
using TIssueScanStages = enums::EnumSet<TIssueScanStageDef, TIssueScanStage::Count>;

// The entry of the staged application scan: every issue the stages find goes to the report callback
// at once; the scan keeps none. The writer may be null. An error that ends the stages becomes an
// issue, and so does every warning or error line logged meanwhile; nothing is thrown.
void RunApplicationIssueScan(TIssueScanStages stages, const TModelRoles& application, TCore* core, THTMLwrite* writer,
                             const TApplicationIssueCallback& report);
// The stage driver behind the entry: throws what ends a stage, after every guarded state is back.
void ScanIssueStages(TIssueScanStages stages, const TModelRoles& application, TCore* core, THTMLwrite* writer,
                     const TApplicationIssueCallback& report);

// The issue a line that the log collected during a scan stands for: "Error: " and "Exception: "
// lines errors, "Warning: " lines warnings, "Info: " and "Log: " lines none, anything else a
// software bug.
std::optional<TApplicationIssue> IssueOfLogLine(const std::string& line);
// "Internal error: ", the text, a blank and the request to report the bug.
std::string SoftwareBugMessage(const std::string& text);

// What runs a scan with the arguments of RunApplicationIssueScan.
using TApplicationIssueScanner =
    std::function<void(TIssueScanStages, const TModelRoles&, TCore*, THTMLwrite*, const TApplicationIssueCallback&)>;

// Where an item that a serialisation pass met sits: a check copies Ref and Path into its issue and
// appends Suffix to its message.
struct IssueLocation {
  std::string Path;
  TJSONObject Ref;
  std::string Suffix;
};

// The location of the member with the XML tag, from the objects the pass is visiting.
IssueLocation BuildIssueLocation(IModelReader& application, const std::string& xmlTag,
                                 const TLoadSaveContext& context);
// A callback that adds "xmltag" to the reference of every issue before passing it on.
TApplicationIssueCallback FixXMLTags(const std::string& xmlTag, TApplicationIssueCallback report);
// {"itemid", "dashboardItemId", "dashboardid"} of a dashboard item.
TJSONObject DashboardItemIssueRef(const TDashboardItem& item);
// The item's name, "/", and its navigation path joined by "/".
std::string DashboardItemIssuePath(const TDashboardItem& item, IModelReader& application);

// A warning when the current audit-log file can be read by every user of the server; nothing
// without an audit log.
void CheckAuditLogNotReadable(const TApplicationIssueCallback& report);

}  // namespace DudizezAzevoz
