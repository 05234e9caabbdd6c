#pragma once

// Sending HTML mails over SMTP: plain TCP, STARTTLS on port 587, AUTH LOGIN when a password
// is set, at most 15 s per wait.

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

struct TSmtpOptions {
  // Lets AUTH LOGIN go unencrypted to a server that offers STARTTLS. Without it the
  // connection is upgraded first, so that the password never crosses the network in clear.
  bool AllowPlainLogin = false;
};

// Sends the mail; false, with "Error: SendMail: " and the reason logged, on any failure.
// Recipients are separated by commas and/or blanks.
bool SendMail(const std::string& host, const std::string& user, const std::string& password, const std::string& sender,
              const std::string& recipients, const std::string& subject, const std::string& body, int32_t port,
              const TSmtpOptions& options = {});
// As SendMail, but failures are thrown.
void SendMailOrThrow(const std::string& host, const std::string& user, const std::string& password,
                     const std::string& sender, const std::string& recipients, const std::string& subject,
                     const std::string& body, int32_t port, const TSmtpOptions& options = {});
// The SMTP dialogue. Throws "No recipients" for an empty list, and refuses a sender, subject
// or recipient holding a line break, which would smuggle headers or commands.
void SendSmtpMail(const std::string& host, const std::string& user, const std::string& password,
                  const std::string& sender, const std::vector<std::string>& recipients, const std::string& subject,
                  const std::string& body, int32_t port, const TSmtpOptions& options = {});

// The text sent after DATA, without the final ".": headers, an empty line and the body, every
// line feed as CR LF, and every line that begins with "." given one more, so that no line of
// the body can end the data early.
std::string SmtpMessageText(const std::vector<std::string>& recipients, const std::string& sender,
                            const std::string& subject, const std::string& body);

// Sends the mail on a thread of its own after the previous asynchronous mail has gone; the
// result is only logged. Throws when no thread can be started.
void SendMailAsync(const std::string& host, const std::string& user, const std::string& password,
                   const std::string& sender, const std::string& recipients, const std::string& subject,
                   const std::string& body, int32_t port, const TSmtpOptions& options = {});
// Waits until the asynchronous mail in progress, if any, has gone.
void WaitForAsyncMail();

}  // namespace DudizezAzevoz
