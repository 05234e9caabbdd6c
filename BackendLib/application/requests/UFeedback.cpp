// The facts of a feedback message and the mail that carries the user's feedback.

#include "application/requests/UFeedback.h"

#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "service/UMail.h"
#include "tables/UMultiDataSet.h"
#include "tableitems/UTableItem.h"
#include "text/UStringRoutines.h"
#include "views/UView.h"

#include <optional>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

using TFacts = std::vector<std::pair<std::string, std::string>>;

// The facts in their order; the extra information only when its attribute resolves.
TFacts FeedbackFacts(TApplication& application, const std::string& userAgent, const std::string& executableVersion,
                     bool alwaysExtraInfo) {
  TCore& core = *application.Core();
  const TUserSession& session = core.UserSession;
  TFacts facts{{"User", session.UserName},
               {"Organization", session.OrganizationName},
               {"Application Code", application.ApplicationCode},
               {"Application Name", application.Name()},
               {"Application Version", application.Settings.Version}};
  const std::optional<std::string> extra = ApplicationExtraInfo(application);
  // GetFeedbackInfo passes true, so its reply always has this label, with an empty text if nothing
  // resolves. ReportFeedback passes false and the mail then leaves the row out.
  if (extra || alwaysExtraInfo) facts.emplace_back("ApplicationExtraInfo", extra.value_or(""));
  facts.emplace_back("Display Path", FeedbackDisplayPath(application));
  facts.emplace_back("Git Version", core.DescribeApplicationVersion());
  facts.emplace_back("User Agent", userAgent);
  facts.emplace_back("Executable Version", executableVersion);
  return facts;
}

// XML-escaped, so that a user's text cannot add markup to the mail; each line feed a "<br>".
std::string HtmlText(const std::string& text) {
  // Escaping has to come first: a "<br>" put in before it would be escaped as well and show up as
  // text in the mail.
  std::string html;
  for (const char c : XMLEscape(text, esMarkupOnly)) html += c == '\n' ? std::string("<br>") : std::string(1, c);
  return html;
}

}  // namespace

// Three things end in no value: no UID in the settings, a UID without an attribute, and an
// attribute that does not resolve. An empty text is different, as it is a value that was found.
std::optional<std::string> ApplicationExtraInfo(TApplication& application) {
  const TUID& uid = application.Settings.ExtraInfoAttr.UID;
  if (uid.empty()) return std::nullopt;
  TTableItem* attribute = application.MultiDataSet().GetAttributeByUID(uid);
  if (attribute != nullptr) attribute = attribute->ResolvedItem();
  if (attribute == nullptr) return std::nullopt;
  // The attribute must be initialized before its value is read. Record 0 is the first one.
  attribute->EnsureInitialized();
  return attribute->ValueStringOfRecord(0);
}

std::string FeedbackDisplayPath(TApplication& application) {
  const TView* view = application.NavInfo().GetActiveView();
  return view == nullptr ? std::string("N/A") : view->GetPathText("/");
}

std::string FeedbackTableRow(const std::string& label, const std::string& value) {
  return "<tr><td valign =\"top\">" + label + ":</td><td>" + value + "</td></tr>";
}

// The feedback row comes first, then the facts in the order given. The two breaks are added after
// escaping, so they stay markup and set the feedback apart from the facts. Labels are not escaped
// here, so callers must pass plain text for them.
std::string FeedbackMailBody(const std::string& feedback, const TFacts& facts) {
  std::string body = "<div><table border=\"0\">";
  body += FeedbackTableRow("Feedback", HtmlText(feedback) + "<br><br>");
  for (const auto& [label, value] : facts) body += FeedbackTableRow(label, HtmlText(value));
  return body + "</table></div>";
}

// Both this reply and the mail take their facts from FeedbackFacts, so a fact added there appears
// in both.
std::string GetFeedbackInfo(TApplication& application, const std::string& userAgent,
                            const std::string& executableVersion) {
  TJSONObject info;
  for (const auto& [label, value] : FeedbackFacts(application, userAgent, executableVersion, true))
    info.Add(label, value);
  TJSONObject reply;
  reply.Add("sendto", application.Core()->Texts["feedbackMail"]).AddObject("info", info);
  return reply.GetJSON();
}

std::string ReportFeedback(TApplication& application, const std::string& feedback, const std::string& userAgent,
                           const std::string& executableVersion) {
  TCore& core = *application.Core();
  const std::string address = core.Texts["feedbackMail"];
  TJSONObject reply;
  // Without a receiver there is nothing to send, so the reply reports the failure before any mail
  // settings are read.
  if (address.empty()) {
    reply.Add("success", false).Add("message", "__!!NO_FEEDBACK_MAIL_SET__").Add("title", "Error");
    return reply.GetJSON();
  }
  const std::string subject = "[Feedback] " + application.Name() + " " + application.Settings.Version;
  const TStringMap mail = core.ServerSettings.GetMailSettings(core.CredentialStore());
  // A key missing from the settings reads as an empty text, and looking it up does not add it to
  // the map.
  const auto setting = [&](const std::string& key) {
    const auto found = mail.find(key);
    return found == mail.end() ? std::string() : found->second;
  };
  // The user's own address is the sender, so that an answer reaches the user; without one the
  // server's no-reply address stands in.
  const std::string sender = core.UserSession.Email.empty() ? core.ServerSettings.NoReplyMailSender : core.UserSession.Email;
  const std::string body = FeedbackMailBody(feedback, FeedbackFacts(application, userAgent, executableVersion, false));
  // A port that is missing or not a number falls back to 25, the standard SMTP port. The result of
  // the call decides which reply the user gets.
  const bool sent = SendMail(setting("SMTP"), setting("username"), setting("password"), sender, address, subject, body,
                             StrToIntDef(setting("port"), 25));
  if (sent) {
    reply.Add("success", true).Add("message", "__!!FEEDBACK_SENT__");
  } else {
    reply.Add("success", false).Add("message", "__!!NO_FEEDBACK_SENT__").Add("title", "Error");
  }
  return reply.GetJSON();
}

}  // namespace DudizezAzevoz
