#include "json/UParseJson.h"

#include "StringConvert.h"
#include "log/ULogging.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <set>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Passes the parser's events on to the target (a document, or a handler that only checks) and stops
// at the nesting limit.
template <typename TTarget>
class TDepthLimitedHandler {
 public:
  explicit TDepthLimitedHandler(TTarget& target) : FTarget(target) {}

  bool Null() { return FTarget.Null(); }
  bool Bool(bool b) { return FTarget.Bool(b); }
  bool Int(int i) { return FTarget.Int(i); }
  bool Uint(unsigned u) { return FTarget.Uint(u); }
  bool Int64(int64_t i) { return FTarget.Int64(i); }
  bool Uint64(uint64_t u) { return FTarget.Uint64(u); }
  bool Double(double d) { return FTarget.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) { return FTarget.RawNumber(s, length, copy); }
  bool String(const char* s, rapidjson::SizeType length, bool copy) { return FTarget.String(s, length, copy); }
  bool Key(const char* s, rapidjson::SizeType length, bool copy) { return FTarget.Key(s, length, copy); }
  bool StartObject() { return Enter() && FTarget.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --FDepth;
    return FTarget.EndObject(members);
  }
  bool StartArray() { return Enter() && FTarget.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --FDepth;
    return FTarget.EndArray(elements);
  }

  bool TooDeep() const { return FTooDeep; }

 private:
  bool Enter() {
    if (++FDepth > MaxJsonNestingDepth) FTooDeep = true;
    return !FTooDeep;
  }

  TTarget& FTarget;
  int32_t FDepth = 0;
  bool FTooDeep = false;
};

// Walks the whole value depth-first in document order with an explicit stack, so that deep
// documents cannot exhaust the call stack. A repeated name's value is not walked again: the
// value of its first member was.
void CheckDuplicateKeys(const rapidjson::Value& top, bool refuseDuplicates) {
  struct TFrame {
    const rapidjson::Value* Value;
    rapidjson::SizeType Next = 0;
    std::set<std::string_view> Seen;
  };
  std::vector<TFrame> stack;
  const auto visit = [&stack](const rapidjson::Value& v) {
    if (v.IsObject() || v.IsArray()) stack.push_back(TFrame{&v, 0, {}});
  };
  visit(top);
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    const rapidjson::Value& v = *frame.Value;
    if (v.IsArray()) {
      if (frame.Next == v.Size()) {
        stack.pop_back();
        continue;
      }
      visit(v[frame.Next++]);
      continue;
    }
    if (frame.Next == v.MemberCount()) {
      stack.pop_back();
      continue;
    }
    const auto member = v.MemberBegin() + frame.Next++;
    const std::string_view name(member->name.GetString(), member->name.GetStringLength());
    if (frame.Seen.insert(name).second) {
      visit(member->value);
      continue;
    }
    const std::string message = "Error: JSON parsing failed, cannot have duplicate keys: " + std::string(name);
    if (refuseDuplicates) throw lu::exception(message);
    Log(message + ".");
  }
}

}  // namespace

rapidjson::Document& ParseJson(rapidjson::Document& document, std::string_view text, int32_t expectedKind,
                               bool refuseDuplicates) {
  document.SetNull();

  rapidjson::MemoryStream stream(text.data(), text.size());
  for (const char mark : {'\xEF', '\xBB', '\xBF'})
    if (stream.Peek() == mark) stream.Take();

  TDepthLimitedHandler<rapidjson::Document> handler(document);
  rapidjson::Reader reader;
  rapidjson::ParseResult result;
  auto generator = [&](rapidjson::Document&) {
    result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    return !result.IsError();
  };
  // A zero byte ends the input as the end of the text does: what follows it is not read.
  document.Populate(generator);
  if (result.IsError()) {
    document.SetNull();
    rapidjson::ParseErrorCode code = result.Code();
    // The iterative parser calls a root that begins with "]", "}", "," or ":" empty; the
    // standard parser, whose messages callers see, calls it an invalid value.
    if (code == rapidjson::kParseErrorDocumentEmpty && result.Offset() < text.size() && text[result.Offset()] != '\0')
      code = rapidjson::kParseErrorValueInvalid;
    const std::string position = "JSON parsing failed at position " + UIntToStr(result.Offset()) + ": ";
    if (handler.TooDeep())
      throw JsonNestingError(position + "Values are nested deeper than " + IntToStr(MaxJsonNestingDepth) + " levels.");
    throw JsonError(position + rapidjson::GetParseError_En(code));
  }
  if (expectedKind == JsonExpectArray && !document.IsArray()) throw JsonError("Expected JSON array.");
  if (expectedKind == JsonExpectObject && !document.IsObject()) throw JsonError("Expected JSON object.");
  CheckDuplicateKeys(document, refuseDuplicates);
  return document;
}

bool IsValidJsonText(std::string_view text) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::BaseReaderHandler<> ignore;
  TDepthLimitedHandler<rapidjson::BaseReaderHandler<>> handler(ignore);
  rapidjson::Reader reader;
  // A zero byte ends the parse as the end of the text would: the text must end there too.
  return !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError() && stream.Tell() == text.size();
}

}  // namespace DudizezAzevoz
