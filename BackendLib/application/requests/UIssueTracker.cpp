// The issue tracker's client for bug reports.

#include "application/requests/UIssueTracker.h"

#include "UBase64.h"
#include "UEnumerations.h"
#include "application/requests/UBugReport.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "service/URequestUpdate.h"
#include "storage/streams/UFileToString.h"

#include <QByteArray>
#include <QHttpMultiPart>
#include <QHttpPart>

#include <chrono>
#include <memory>
#include <thread>

namespace DudizezAzevoz {

namespace {

// Builds the JSON and multipart bodies of a bug report and posts them to the tracker.
// CreateBugTicket runs the sequence: it creates the issue, takes the key from the reply, and
// builds the attachment and watcher addresses from that key, so creation must come first. One
// header map serves the three posts and is changed between them. Both post functions run through
// WithRetries, which turns a thrown std::exception into another attempt and ends in lu::exception
// once the attempts are spent.
constexpr int Attempts = 3;
// The limits apply to each attempt, and the calling thread waits throughout: three timed-out JSON
// posts take about 3 * 5 + 3 * 1 = 18 seconds, three multipart posts about 63.
constexpr int64_t PostTimeoutMs = 5000;
constexpr int64_t MultipartTimeoutMs = 20000;

// Runs post until it succeeds or the attempts are spent; logs every failure and waits a second after it.
template <typename TPost>
std::string WithRetries(TPost post, const std::string& logText, const std::string& failureMessage) {
  // The loop has no step of its own; only a failure lowers left.
  for (int left = Attempts; left > 0;) {
    try {
      // Success means only that post did not throw; the content of the reply is not examined here.
      return post();
    } catch (const std::exception& failure) {
      // Lowered before logging, so three failures report 2, 1 and 0 tries left.
      --left;
      Log(logText + std::to_string(left) + " reason: " + failure.what());
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  // The caller gets only the fixed message; the reasons of the single failures are in the log.
  throw lu::exception(failureMessage);
}

std::unique_ptr<QHttpMultiPart> ToQt(const TMultipartForm& form) {
  auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  // QHttpMultiPart otherwise generates a boundary of its own, which would not match the one
  // CreateBugTicket names in the Content-Type header.
  multiPart->setBoundary(QByteArray::fromStdString(form.Boundary));
  for (const TFormDataPart& part : form.Parts) {
    QHttpPart qtPart;
    qtPart.setRawHeader("Content-Type", QByteArray::fromStdString(part.ContentType));
    qtPart.setRawHeader("Content-Disposition", QByteArray::fromStdString(part.Disposition));
    // fromStdString keeps the full length, so zero bytes in a PNG survive.
    qtPart.setBody(QByteArray::fromStdString(part.Body));
    multiPart->append(qtPart);
  }
  return multiPart;
}

}  // namespace

TFormDataPart MakeFormDataPart(const std::string& contentType, const std::string& disposition, std::string body) {
  return {contentType, "form-data; " + disposition, std::move(body)};
}

TMultipartForm BugAttachmentForm(const std::string& bugInfo, const std::string& screenshot) {
  TMultipartForm form;
  form.Parts.push_back(MakeFormDataPart("text/plain", R"(filename="buginfo.txt"; name="file")", bugInfo));
  // An empty screenshot leaves a form with one part. Both parts carry the field name "file" and
  // differ by filename.
  if (!screenshot.empty())
    form.Parts.push_back(MakeFormDataPart("image/png", R"(filename="screenshot.png"; name="file")", screenshot));
  return form;
}

// ToQt sets the same two part headers for the form that is posted, so a change to them belongs in
// both places. A form without parts yields just the closing delimiter.
std::string MultipartFormBytes(const TMultipartForm& form) {
  std::string bytes;
  for (const TFormDataPart& part : form.Parts) {
    bytes += "--" + form.Boundary + "\r\nContent-Type: " + part.ContentType + "\r\nContent-Disposition: " +
             part.Disposition + "\r\n\r\n" + part.Body + "\r\n";
  }
  return bytes + "--" + form.Boundary + "--\r\n";
}

std::string BugTicketBody(const TStringMap& params) {
  TJSONObject fields;
  fields.AddObject("project", TJSONObject().Add("key", "PM"));
  fields.Add("description", RequestParameter(params, "description"));
  fields.Add("summary", RequestParameter(params, "subject"));
  fields.AddObject("priority", TJSONObject().Add("name", RequestParameter(params, "priority")));
  fields.AddObject("reporter", TJSONObject().Add("id", RequestParameter(params, "requester")));
  fields.AddObject("issuetype", TJSONObject().Add("id", 10476));
  fields.AddObject("customfield_12241",
                   TJSONObject().Add("value", DataSensitivityText(RequestParameter(params, "dataSensitivity"))));
  // Only the exact text "true" gives 1; "True" gives 0.
  fields.Add("customfield_12247", RequestParameter(params, "requestPatch") == "true" ? 1 : 0);
  return TJSONObject().AddObject("fields", fields).GetJSON();
}

std::string WatcherBody(const std::string& requester) {
  std::string text;
  // For the requester abc the text is now "abc" in quotes plus one separator character, which must
  // go for the body to be a single JSON value.
  JSONAppendString(text, requester);
  text.pop_back();  // the writer's separator
  return text;
}

std::string PostWithRetries(const std::string& url, const std::string& body, const THttpHeaders& headers,
                            const std::string& failureMessage, bool warnOnFailure) {
  // warnOnFailure changes just the log prefix; the exception after the last failure is the same.
  return WithRetries(
      [&] {
        return HttpQuery(url, THttpQueryOptions(), PostTimeoutMs, body, headers, hqmPost, nullptr,
                         THttpNoAuthentication())
            .Body;
      },
      std::string(warnOnFailure ? "Warning: " : "Log: ") + "download for url failed, tries left: ", failureMessage);
}

std::string PostMultipartWithRetries(const std::string& url, const TMultipartForm& form, const THttpHeaders& headers,
                                     const std::string& failureMessage) {
  return WithRetries(
      [&] {
        // A form is read once: every attempt sends a fresh one.
        const std::unique_ptr<QHttpMultiPart> multiPart = ToQt(form);
        // The form is the content, so the text body stays empty. multiPart outlives the query and
        // is freed when the attempt ends, also by an exception.
        return HttpQuery(url, THttpQueryOptions(), MultipartTimeoutMs, "", headers, hqmPost, multiPart.get(),
                         THttpNoAuthentication())
            .Body;
      },
      "Log: download multipart failed, tries left:  ", failureMessage);
}

std::string CreateBugTicket(const TStringMap& params, const std::string& reportFolder, const std::string& bugInfo,
                            const std::string& screenshot, const std::string& issueUrl) {
  // The folder and file name are joined without a separator, so reportFolder must end in one.
  THttpHeaders headers{{"Authorization", "Basic " + Base64Encode(FileToBytes(reportFolder + IssueTrackerCredentialsFile), 0)},
                       {"Content-Type", "application/json"}};
  const std::string reply =
      PostWithRetries(issueUrl, BugTicketBody(params), headers,
                      "Creating issue failed: either the jira API is down, or your username is invalid.", true);
  const TStringMap created = ParseJSONToStringMap(reply);
  const auto key = created.find("key");
  // Without a key there is no issue to attach to: the tracker's reply goes back as it is and the
  // other two posts are skipped.
  if (key == created.end() || key->second.empty()) return reply;

  const TMultipartForm form = BugAttachmentForm(bugInfo, screenshot);
  headers["Content-Type"] = "multipart/form-data; boundary=" + form.Boundary;
  // Jira refuses attachment posts that lack this header, as part of its cross-site request check.
  headers["X-Atlassian-Token"] = "no-check";
  // A failure here throws although the issue exists: no watcher is added and the caller does not
  // get the creation reply.
  PostMultipartWithRetries(issueUrl + key->second + "/attachments", form, headers,
                           "Your issue was created, but adding bug data as attachment to the jira issue failed.");
  // The watcher body is JSON again, so the headers of the attachment post are undone first.
  headers["Content-Type"] = "application/json";
  headers.erase("X-Atlassian-Token");
  PostWithRetries(issueUrl + key->second + "/watchers", WatcherBody(RequestParameter(params, "requester")), headers,
                  "Your issue was created, but adding you as a watcher on jira failed.", false);
  return reply;
}

}  // namespace DudizezAzevoz
