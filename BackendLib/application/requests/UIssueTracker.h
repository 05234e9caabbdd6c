#pragma once

// The issue tracker's client for bug reports: creates the issue, attaches the bug information and
// the screenshot, and adds the reporter as a watcher; every call with a fixed retry policy.

#include "json/UJSONRoutines.h"
#include "service/UHttpQuery.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

inline constexpr const char* IssueTrackerCredentialsFile = "CorvellJiraApiKey.txt";
inline constexpr const char* FormDataBoundary = "---------------------lumoramultipartboundary";

struct TFormDataPart {
  std::string ContentType;
  // "form-data; " and the part's parameters.
  std::string Disposition;
  std::string Body;
};

struct TMultipartForm {
  std::string Boundary = FormDataBoundary;
  std::vector<TFormDataPart> Parts;
};

// disposition gets "form-data; " in front.
TFormDataPart MakeFormDataPart(const std::string& contentType, const std::string& disposition, std::string body);
// The form the attachment call sends: the bug information, then the screenshot when there is one.
TMultipartForm BugAttachmentForm(const std::string& bugInfo, const std::string& screenshot);
// The form as it goes over the wire.
std::string MultipartFormBytes(const TMultipartForm& form);
// The issue's creation body, members in the tracker's field order.
std::string BugTicketBody(const TStringMap& params);
// The requester as a JSON string, escaped, so that a quote in it cannot break the body.
std::string WatcherBody(const std::string& requester);

// Three attempts of 5,000 ms, one second after every failure; the failure message when all fail.
std::string PostWithRetries(const std::string& url, const std::string& body, const THttpHeaders& headers,
                            const std::string& failureMessage, bool warnOnFailure);
// The same for a multipart form with 20,000 ms per attempt.
std::string PostMultipartWithRetries(const std::string& url, const TMultipartForm& form, const THttpHeaders& headers,
                                     const std::string& failureMessage);

// Creates the issue at issueUrl (the collection, ending in "/"), credentials from the report folder's
// credentials file; returns the creation reply's body.
std::string CreateBugTicket(const TStringMap& params, const std::string& reportFolder, const std::string& bugInfo,
                            const std::string& screenshot, const std::string& issueUrl);

}  // namespace DudizezAzevoz
