#pragma once

// The one entry for JSON text from outside: rapidjson with the system's rules.

#include "lu/exception.h"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// A JSON text that does not parse, or whose top-level value is not of the demanded kind.
class JsonError : public lu::exception {
 public:
  explicit JsonError(const std::string& message) : lu::exception(message) {}
};

// A JSON text nested deeper than MaxJsonNestingDepth: callers that word syntax errors their own way
// still report this one as the parse error it is.
class JsonNestingError : public JsonError {
 public:
  explicit JsonNestingError(const std::string& message) : JsonError(message) {}
};

// The top-level kinds that ParseJson can demand.
constexpr int32_t JsonExpectAny = 0;
constexpr int32_t JsonExpectArray = 1;
constexpr int32_t JsonExpectObject = 2;

// Fills document from text, skipping a leading UTF-8 byte-order mark. Syntax errors throw
// JsonError "JSON parsing failed at position <offset>: <rapidjson's message>"; a top value of
// the wrong kind "Expected JSON array." or "Expected JSON object.". A repeated member name
// throws lu::exception (not JsonError) when refuseDuplicates is set, else it is logged as an error.
// Values nested deeper than MaxJsonNestingDepth are refused with JsonNestingError, so that no
// reader of the document can run out of stack.
rapidjson::Document& ParseJson(rapidjson::Document& document, std::string_view text, int32_t expectedKind,
                               bool refuseDuplicates);

constexpr int32_t MaxJsonNestingDepth = 1000;

// Whether the text is one JSON value and nothing after it (not even a zero byte), nested at most
// MaxJsonNestingDepth levels; checked without building the value and without recursion.
bool IsValidJsonText(std::string_view text);

}  // namespace DudizezAzevoz
