#pragma once

#include "UStreams.h"

#include <map>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TJSONObject;

// The reply to one request: headers and either a text body or a stream that the pipe server
// sends in chunks. Every constructor sets "Content-Type" to "application/json"; a handler that
// answers something else replaces it.
class TWebResponse {
 public:
  TWebResponse();
  explicit TWebResponse(std::string text);
  explicit TWebResponse(TJSONObject&& json);
  explicit TWebResponse(std::unique_ptr<TStream> stream);
  TWebResponse(TWebResponse&&) noexcept;
  TWebResponse& operator=(TWebResponse&&) noexcept;
  ~TWebResponse();

  bool hasStream() const { return FStream != nullptr; }
  const std::string& Text() const { return FText; }
  // Asking for the wrong kind of body is a broken invariant.
  std::string TakeText();
  std::unique_ptr<TStream> TakeStream();

  std::map<std::string, std::string> Headers;  // ascending byte order of the names

 private:
  std::unique_ptr<TStream> FStream;
  std::string FText;
};

}  // namespace DudizezAzevoz
