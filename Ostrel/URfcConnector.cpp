/*
 * Talks to a gateway over TLS, exchanging one JSON object per line, and converts between the
 * connector's UTF-16 texts and UTF-8. Opening a connection creates the link and logs on; function
 * calls and table reads then send a request over that same link and wait for the replies. Replies
 * are matched to requests by order alone, so one exchange has to be read to its end before the
 * next begins. A table read gets a field list first, then row packages until an end mark.
 * Failures, including error replies from the gateway, surface as ERPException.
 */
#include "URfcConnector.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace Ostrel {

namespace {

// A gateway that stays silent this long is reported rather than waited for.
constexpr int GatewayTimeoutSeconds = 120;

ERPException Error(const std::string& utf8) { return ERPException(FromUtf8(utf8.data(), utf8.size())); }

// Writes one code point as one to four bytes: U+20AC becomes E2 82 AC. It doesn't check for
// surrogates or values past U+10FFFF; ToUtf8 replaces lone surrogates before calling it.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct THostPort {
  std::string Host;
  std::string Port;
};

// "host" or "host:port"; anything else is refused with the text it was given.
THostPort ParseHost(const std::string& text, int32_t systemNumber) {
  const auto refuse = [&]() { return Error("The host '" + text + "' is no host name or host:port."); };
  // Without a colon the port comes from the system number: 5 gives 3305. With one, as in
  // "gw:4430", the port is taken from the text and the system number isn't range-checked. The
  // split is at the first colon, so an IPv6 literal such as "::1" is refused for its empty host.
  const size_t colon = text.find(':');
  THostPort result{text.substr(0, colon), ""};
  if (result.Host.empty()) throw refuse();
  for (const char c : result.Host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@') throw refuse();
  }
  if (colon == std::string::npos) {
    if (systemNumber < 0 || systemNumber > 99) {
      throw Error("The system number " + std::to_string(systemNumber) + " is not between 0 and 99.");
    }
    result.Port = std::to_string(3300 + systemNumber);
    return result;
  }
  result.Port = text.substr(colon + 1);
  // At most five digits keeps std::stoi from overflowing; a value such as 99999 gets through here
  // and fails the range check below.
  if (result.Port.empty() || result.Port.size() > 5) throw refuse();
  for (const char c : result.Port) {
    if (c < '0' || c > '9') throw refuse();
  }
  const int port = std::stoi(result.Port);
  if (port < 1 || port > 65535) throw refuse();
  return result;
}

// Empties OpenSSL's error queue for this thread while joining its entries with "; ". A second call
// right after it returns an empty text.
std::string OpenSslErrors() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof(buffer));
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

using TJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Passes the length explicitly, so a zero character inside the text doesn't cut it short. The
// writer escapes control characters, which keeps raw line breaks out of the request line.
void WriteText(TJsonWriter& writer, const SystemString& text) {
  const std::string utf8 = ToUtf8(text);
  writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void WriteKeyText(TJsonWriter& writer, const char* key, const SystemString& text) {
  writer.Key(key);
  WriteText(writer, text);
}

// Anything but a JSON string, such as a number or null, becomes an empty text.
SystemString TextOf(const rapidjson::Value& value) {
  if (!value.IsString()) return {};
  return FromUtf8(value.GetString(), value.GetStringLength());
}

// The gateway's failure reply, {"error": text}, as the connector's exception.
void ThrowOnError(const rapidjson::Document& reply) {
  if (const auto error = reply.FindMember("error"); error != reply.MemberEnd()) {
    throw ERPException(error->value.IsString() ? TextOf(error->value) : u"The gateway reported an error.");
  }
}

}  // namespace

std::string ToUtf8(const SystemString& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600. A surrogate without its partner becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

SystemString FromUtf8(const char* data, size_t size) {
  SystemString out;
  out.reserve(size);
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t c = 0;
    // The smallest code point that needs this sequence length; a smaller result means an overlong
    // form, as with E0 80 80, which decodes to 0.
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, c = b & 0x07, least = 0x10000;
    }
    size_t taken = 1;
    if (length != 0) {
      // Stops at the first byte that isn't a continuation byte and leaves it unread. In E2 82 41
      // the first two bytes become one U+FFFD and the 41 is then decoded as "A".
      while (taken < length && i + taken < size && (s[i + taken] & 0xC0) == 0x80) {
        c = (c << 6) | (s[i + taken] & 0x3F);
        ++taken;
      }
    }
    if (length == 0 || taken < length || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // One replacement character for the maximal invalid part, as decoders commonly do.
      out += u'\uFFFD';
      i += taken;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

// One TLS connection to the gateway, the certificate and host name checked against the system's
// CA store, closed when the object goes.
class GatewayLink {
 public:
  GatewayLink(const std::string& hostText, int32_t systemNumber) {
    const THostPort target = ParseHost(hostText, systemNumber);
    const std::string where = target.Host + ":" + target.Port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(target.Host.c_str(), target.Port.c_str(), &hints, &found) != 0 || !found) {
      throw Error("The gateway host '" + target.Host + "' is not known.");
    }
    // Tries the resolved addresses in order and keeps the first that accepts a connection.
    for (addrinfo* a = found; a && FSocket < 0; a = a->ai_next) {
      const int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s < 0) continue;
      // Set before connect, because on Linux the send timeout also limits how long connect waits.
      timeval timeout{GatewayTimeoutSeconds, 0};
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
      setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
      if (connect(s, a->ai_addr, a->ai_addrlen) == 0) {
        FSocket = s;
      } else {
        close(s);
      }
    }
    freeaddrinfo(found);
    if (FSocket < 0) throw Error("The gateway at " + where + " does not answer.");
    // A destructor doesn't run for an object whose constructor throws, so the socket and any TLS
    // objects have to be released here.
    try {
      StartTls(target.Host, where);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~GatewayLink() { Close(); }
  GatewayLink(const GatewayLink&) = delete;
  GatewayLink& operator=(const GatewayLink&) = delete;

  void Send(const std::string& line) {
    // The line break marks the end of the request, so the line itself must not contain one.
    std::string data = line + "\n";
    size_t sent = 0;
    while (sent < data.size()) {
      const int n = SSL_write(FSsl, data.data() + sent, static_cast<int>(data.size() - sent));
      if (n <= 0) throw Error("The connection to the gateway was lost.");
      sent += static_cast<size_t>(n);
    }
  }

  // The next reply, parsed; a reply {"error": ...} is thrown as ERPException.
  void Receive(rapidjson::Document& reply) {
    // One read may bring part of a reply or several replies. Complete lines are served from the
    // buffer first, and the socket is read only when no line break is left in it.
    for (;;) {
      const size_t end = FBuffer.find('\n', FScanned);
      if (end != std::string::npos) {
        reply.Parse(FBuffer.data() + FStart, end - FStart);
        // Both offsets move past the line before the reply is judged, so an error reply that
        // throws is still consumed and the next call starts at the following line.
        FStart = end + 1;
        FScanned = FStart;
        if (reply.HasParseError() || !reply.IsObject()) throw Error("The gateway sent a reply that is no JSON object.");
        ThrowOnError(reply);
        return;
      }
      // Drops the lines already served, so the buffer holds just the unfinished reply. With 8
      // bytes served and 4 left over, those 4 move to the front and the next search starts at
      // offset 4.
      if (FStart > 0) {
        FBuffer.erase(0, FStart);
        FStart = 0;
      }
      FScanned = FBuffer.size();
      char chunk[65536];
      const int n = SSL_read(FSsl, chunk, sizeof(chunk));
      if (n <= 0) throw Error("The connection to the gateway was lost.");
      FBuffer.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  void StartTls(const std::string& host, const std::string& where) {
    FContext = SSL_CTX_new(TLS_client_method());
    if (!FContext) throw Error("TLS is not available: " + OpenSslErrors());
    SSL_CTX_set_min_proto_version(FContext, TLS1_2_VERSION);
    // Set on the context before SSL_new, since the new SSL object copies these settings from it.
    SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
    // The system's CA store, or the file and folder that SSL_CERT_FILE and SSL_CERT_DIR name.
    SSL_CTX_set_default_verify_paths(FContext);
    FSsl = SSL_new(FContext);
    if (!FSsl) throw Error("TLS is not available: " + OpenSslErrors());
    X509_VERIFY_PARAM* param = SSL_get0_param(FSsl);
    in6_addr address{};
    const bool isAddress =
        inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
    // An address is compared with the certificate's IP entries and a name with its host names. The
    // server name extension is sent for names only, as it doesn't allow literal addresses.
    if (isAddress) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
      SSL_set_tlsext_host_name(FSsl, host.c_str());
    }
    SSL_set_fd(FSsl, FSocket);
    if (SSL_connect(FSsl) != 1) {
      // A rejected certificate also makes SSL_connect fail; the verify result then gives a clearer
      // reason than the error queue, which is used for other failures.
      const long verify = SSL_get_verify_result(FSsl);
      const std::string reason = verify != X509_V_OK ? X509_verify_cert_error_string(verify) : OpenSslErrors();
      throw Error("The TLS connection to the gateway at " + where + " failed: " +
                  (reason.empty() ? std::string("no handshake") : reason) + ".");
    }
  }

  // Can be called on a half-built link and more than once, as each handle is tested and then
  // reset. SSL_free doesn't close a descriptor given through SSL_set_fd, so the socket is closed
  // separately. Clearing the error queue keeps leftovers of this link out of later messages.
  void Close() {
    if (FSsl) {
      SSL_shutdown(FSsl);
      SSL_free(FSsl);
      FSsl = nullptr;
    }
    if (FContext) {
      SSL_CTX_free(FContext);
      FContext = nullptr;
    }
    if (FSocket >= 0) {
      close(FSocket);
      FSocket = -1;
    }
    ERR_clear_error();
  }

  int FSocket = -1;
  SSL_CTX* FContext = nullptr;
  SSL* FSsl = nullptr;
  std::string FBuffer;
  // Offset of the first byte in FBuffer not yet served as a reply.
  size_t FStart = 0;
  // Offset where the search for a line break resumes, never below FStart; it saves searching a
  // long reply again after each read.
  size_t FScanned = 0;
};

R3Connection::R3Connection(SystemString host, int32_t systemNumber, SystemString userName, SystemString password,
                           SystemString language, SystemString client)
    : FHost(std::move(host)),
      FSystemNumber(systemNumber),
      FUserName(std::move(userName)),
      FPassword(std::move(password)),
      FLanguage(std::move(language)),
      FClient(std::move(client)) {}

R3Connection::~R3Connection() = default;

void R3Connection::Open() {
  if (Protocol != ClientProtocol::LineProtocol) throw Error("Only the line protocol (2) is supported.");
  // The old link goes first, and the new one is stored only after the logon reply arrives without
  // error. If anything fails in between, the connection stays closed and Link throws.
  FLink.reset();
  auto link = std::make_unique<GatewayLink>(ToUtf8(FHost), FSystemNumber);
  rapidjson::StringBuffer buffer;
  TJsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("op");
  writer.String("logon");
  writer.Key("protocol");
  writer.Int(static_cast<int32_t>(Protocol));
  writer.Key("systemnumber");
  writer.Int(FSystemNumber);
  WriteKeyText(writer, "user", FUserName);
  WriteKeyText(writer, "password", FPassword);
  WriteKeyText(writer, "language", FLanguage);
  WriteKeyText(writer, "client", FClient);
  writer.EndObject();
  link->Send(buffer.GetString());
  rapidjson::Document reply;
  link->Receive(reply);
  FLink = std::move(link);
}

std::unique_ptr<RFCFunction> R3Connection::CreateFunction(const SystemString& name) {
  return std::make_unique<RFCFunction>(*this, name);
}

GatewayLink& R3Connection::Link() {
  if (!FLink) throw Error("The connection is not open.");
  return *FLink;
}

// Looking up an absent name adds it with an empty value, and it is then sent with the call. Names
// are matched exactly and stay unique.
RFCParameter& RFCParameterCollection::operator[](const SystemString& name) {
  for (RFCParameter& p : FItems) {
    if (p.Name == name) return p;
  }
  FItems.push_back(RFCParameter{name, {}});
  return FItems.back();
}

void RFCFunction::Execute() {
  GatewayLink& link = FConnection.Link();
  rapidjson::StringBuffer buffer;
  TJsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("op");
  writer.String("call");
  WriteKeyText(writer, "function", FName);
  writer.Key("exports");
  writer.StartObject();
  for (const RFCParameter& p : Exports.Items()) {
    const std::string name = ToUtf8(p.Name);
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    WriteText(writer, p.ParamValue);
  }
  writer.EndObject();
  writer.EndObject();
  link.Send(buffer.GetString());
  rapidjson::Document reply;
  // Waits for the reply so that the link is ready for the next request. Its content is dropped:
  // any object without "error" counts as success.
  link.Receive(reply);
}

void ReadTable::Run() {
  GatewayLink& link = FConnection.Link();
  rapidjson::StringBuffer buffer;
  TJsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("op");
  writer.String("read");
  WriteKeyText(writer, "function", FFunctionName);
  WriteKeyText(writer, "table", TableName);
  writer.Key("fields");
  writer.StartArray();
  for (const SystemString& f : FRequested) WriteText(writer, f);
  writer.EndArray();
  WriteKeyText(writer, "where", WhereClause);
  writer.Key("rowcount");
  writer.Int(RowCount);
  writer.Key("packagesize");
  writer.Int(PackageSize);
  writer.EndObject();
  link.Send(buffer.GetString());

  // Each run gets its own table, so a pointer to an earlier Result keeps the earlier data.
  auto result = std::make_shared<DataTable>();
  Result = result;
  rapidjson::Document reply;
  link.Receive(reply);
  const auto fields = reply.FindMember("fields");
  if (fields == reply.MemberEnd() || !fields->value.IsArray()) throw Error("The gateway sent no field list.");
  Fields.clear();
  for (const rapidjson::Value& f : fields->value.GetArray()) {
    ReadTableField field;
    // A malformed entry still takes up a column, because the row values are matched to columns by
    // position.
    if (f.IsObject()) {
      if (const auto name = f.FindMember("name"); name != f.MemberEnd()) field.FieldName = TextOf(name->value);
      if (const auto length = f.FindMember("length"); length != f.MemberEnd() && length->value.IsInt()) {
        field.Length = length->value.GetInt();
      }
    }
    // The name is copied into the column before the field is moved away on the next line.
    result->Columns.push_back(DataColumn{field.FieldName});
    Fields.push_back(std::move(field));
  }
  // The next Receive overwrites the reply that the field iterator points into; all that is needed
  // from it has been copied by now.
  const size_t columns = result->Columns.size();
  for (;;) {
    link.Receive(reply);
    if (reply.HasMember("end")) return;
    const auto rows = reply.FindMember("rows");
    if (rows == reply.MemberEnd() || !rows->value.IsArray()) throw Error("The gateway sent an unknown reply.");
    DataTable package;
    // With the event on, rows go into a package that lasts for this pass of the loop, and Result
    // keeps just its columns; otherwise all packages pile up in Result.
    DataTable& target = RaiseIncomingPackageEvent ? package : *result;
    if (RaiseIncomingPackageEvent) package.Columns = result->Columns;
    target.Rows.reserve(target.Rows.size() + rows->value.Size());
    for (const rapidjson::Value& r : rows->value.GetArray()) {
      DataRow row;
      row.ItemArray.reserve(columns);
      // A row that is no array ends up with empty texts only. With three columns, ["a"] becomes
      // "a", "", "", and a fourth value would be cut off.
      if (r.IsArray()) {
        for (const rapidjson::Value& v : r.GetArray()) row.ItemArray.push_back(TextOf(v));
      }
      // Every row has a value per column.
      row.ItemArray.resize(columns);
      target.Rows.push_back(std::move(row));
    }
    if (RaiseIncomingPackageEvent) {
      // Handlers run on this thread, in the order they were added, and the next package isn't read
      // until they return. A handler has to copy whatever it wants to keep.
      for (const OnIncomingPackage& handler : IncomingPackage) handler(*this, package);
    }
  }
}

}  // namespace Ostrel
