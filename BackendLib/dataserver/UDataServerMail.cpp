/*
 * Sends one mail from the command line, with the server's mail settings and an optional file
 * appended to the body. A file that cannot be read does not stop the mail, whereas a wrong number
 * of arguments or a failed sending throws.
 */
#include "dataserver/UDataServerFunctions.h"

#include "StringConvert.h"
#include "core/UCore.h"
#include "lu/exception.h"
#include "service/UMail.h"
#include "storage/streams/UFileToString.h"

#include <exception>
#include <limits>

namespace DudizezAzevoz {
namespace {

// The sender of mails when the mail texts name none.
constexpr const char* NoReplySender = "noreply@lumora.invalid";

}  // namespace

void TDataServer::SendMailCommand(const lu::CommandLineParams& arguments) {
  // The order is recipient, subject, body and, as an optional fourth, the path of the file to
  // append.
  if (arguments.size() != 3 && arguments.size() != 4) throw lu::exception("Expected 3 parameters for sending mail.");
  std::string body = arguments[2];
  if (arguments.size() == 4) {
    body += "<br/><br/><pre>";
    try {
      // Inserted as it is: the file is the sender's own report text.
      body += FileToBytes(arguments[3]);
    } catch (const std::exception& e) {
      // The reason takes the place of the file's content, so the recipient still learns that a
      // report was meant to be here.
      body += std::string("File append failed: ") + e.what();
    }
    body += "</pre>";
  }
  TStringMap settings = Core.ServerSettings.GetMailSettings(Core.CredentialStore());
  int64_t port = 25;
  // A port that is unreadable or does not fit into 32 bits, such as 3000000000, becomes 25, so the
  // cast below cannot change the number.
  if (!TryStrToInt64(settings["port"], port) || port < std::numeric_limits<int32_t>::min() ||
      port > std::numeric_limits<int32_t>::max())
    port = 25;
  const std::string& from = Core.MailTexts["from"];
  const std::string sender = from.empty() ? std::string(NoReplySender) : from;
  if (!SendMail(settings["SMTP"], settings["username"], settings["password"], sender, arguments[0], arguments[1], body,
                static_cast<int32_t>(port)))
    throw lu::exception("Sending mail failed.");
}

void DataServerSendMail(TDataServerCall& call) { call.Server.SendMailCommand(call.Arguments); }

}  // namespace DudizezAzevoz
