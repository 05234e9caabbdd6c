#pragma once

// The end user's feedback form: the facts a feedback message carries, and the feedback mail.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TApplication;

// The first value of the attribute the settings name for extra information; none when the settings
// name none or it does not resolve.
std::optional<std::string> ApplicationExtraInfo(TApplication& application);

// Where the active view lies: the translated navigation names down to its dashboard, then the item's
// name when the dashboard holds other items and the last name is another; "N/A" without an active view.
std::string FeedbackDisplayPath(TApplication& application);
// {"sendto": the "feedbackMail" address, "info": {the facts by label}}.
std::string GetFeedbackInfo(TApplication& application, const std::string& userAgent,
                            const std::string& executableVersion);
// Sends the feedback with the facts as an HTML mail; the result reply's JSON text.
std::string ReportFeedback(TApplication& application, const std::string& feedback, const std::string& userAgent,
                           const std::string& executableVersion);
// One row of the mail's table; label and value are put in as given.
std::string FeedbackTableRow(const std::string& label, const std::string& value);
// The mail's HTML body: every text XML-escaped before its line feeds become "<br>".
std::string FeedbackMailBody(const std::string& feedback, const std::vector<std::pair<std::string, std::string>>& facts);

}  // namespace DudizezAzevoz
