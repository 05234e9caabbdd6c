/*
 * Holds a reply body as text or as a stream and hands it over once; the presence of a stream
 * decides which kind it is.
 */
#include "service/UWebResponse.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"

#include <utility>

namespace DudizezAzevoz {

TWebResponse::TWebResponse() : Headers{{"Content-Type", "application/json"}} {}

TWebResponse::TWebResponse(std::string text) : TWebResponse() { FText = std::move(text); }

TWebResponse::TWebResponse(TJSONObject&& json) : TWebResponse() { FText = json.GetJSON(); }

TWebResponse::TWebResponse(std::unique_ptr<TStream> stream) : TWebResponse() { FStream = std::move(stream); }

TWebResponse::TWebResponse(TWebResponse&&) noexcept = default;
TWebResponse& TWebResponse::operator=(TWebResponse&&) noexcept = default;
TWebResponse::~TWebResponse() = default;

std::string TWebResponse::TakeText() {
  LU_ASSERT(!hasStream());
  // Leaves a defined empty text, so a second call returns "".
  return std::exchange(FText, {});
}

std::unique_ptr<TStream> TWebResponse::TakeStream() {
  LU_ASSERT(hasStream());
  // Afterwards hasStream() is false, so a second call fails the assertion above.
  return std::move(FStream);
}

}  // namespace DudizezAzevoz
