/*
 * Turns JSON text into documents, string maps and lists, and writes values back as text. The
 * parsing functions hand a local document to ParseJson with the expected root kind, then convert
 * it to owned strings, so nothing in their results points into the document. JSONValueToString is
 * the common converter beneath the maps and lists, and it uses the JSON writers for nested
 * containers. Merging and key migration instead change a caller's document in place, using the
 * allocator passed in; there, adding a member can move the others, which decides the order of
 * steps.
 */
#include "json/UJSONRoutines.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "json/UParseJson.h"
#include "text/UStringConversion.h"
#include "text/UStringRoutines.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {
namespace {

// The explicit length keeps text after an embedded zero character.
std::string StringOf(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

TStringMap ParseObjectToStringMap(std::string_view json, bool refuseDuplicates) {
  rapidjson::Document doc;
  ParseJson(doc, json, JsonExpectObject, refuseDuplicates);
  return JSONObjectToStringMap(doc, "");
}

}  // namespace

rapidjson::GenericObject<true, rapidjson::Value> JSONObjectMembers(const rapidjson::Value& v) {
  LU_ASSERT_AT(v.IsObject(), 645, "");
  return v.GetObject();
}

rapidjson::GenericArray<true, rapidjson::Value> JsonArrayRange(const rapidjson::Value& v) {
  LU_ASSERT(v.IsArray());
  return v.GetArray();
}

// A value that is not an object counts as having no members. The result points into v and holds
// only while v is unchanged.
const rapidjson::Value* JSONFindMember(const rapidjson::Value& v, const char* name) {
  if (!v.IsObject()) return nullptr;
  const auto it = v.FindMember(name);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

// Writes valid JSON for any kind of value, so a string comes out quoted, unlike in
// JSONValueToString.
std::string JSONToString(const rapidjson::Value& v) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  v.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string PrettyPrintJSON(std::string_view json) {
  rapidjson::Document doc;
  ParseJson(doc, json, JsonExpectObject, false);
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 4);
  doc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A string comes back as its bare text, so the string "null" and a null give the same result.
// Other kinds give their JSON text.
std::string JSONValueToString(const rapidjson::Value& v) {
  switch (v.GetType()) {
    case rapidjson::kStringType:
      return StringOf(v);
    case rapidjson::kNullType:
      return "null";
    case rapidjson::kTrueType:
      return "true";
    case rapidjson::kFalseType:
      return "false";
    case rapidjson::kNumberType:
      if (v.IsInt64()) return IntToStrOptSep(v.GetInt64(), "");
      // Reached only above the signed 64-bit range: 9223372036854775807 is formatted above,
      // 9223372036854775808 throws.
      if (v.IsUint64()) throw JsonError("Unhandled json type");
      return FloatToStrSep(v.GetDouble(), 0, 15, ".", "");
    case rapidjson::kArrayType: {
      TJSONArray array;
      for (const auto& element : v.GetArray()) {
        // Strings must go through Add to be quoted and escaped; the recursive call would return
        // them bare, and AddRaw would write them so.
        if (element.IsString()) {
          array.Add(std::string_view(element.GetString(), element.GetStringLength()));
        } else {
          array.AddRaw(JSONValueToString(element));
        }
      }
      return array.GetJSON();
    }
    case rapidjson::kObjectType: {
      TJSONObject object;
      for (const auto& member : v.GetObject()) {
        const std::string key = JSONValueToString(member.name);
        if (member.value.IsString()) {
          object.Add(key, std::string_view(member.value.GetString(), member.value.GetStringLength()));
        } else {
          object.AddRaw(key, JSONValueToString(member.value));
        }
      }
      return object.GetJSON();
    }
  }
  throw JsonError("Unhandled json type");
}

// With a memberName the map is made from that member instead of value itself. A value that is not
// an object, or a missing member, gives an empty map rather than an error.
TStringMap JSONObjectToStringMap(const rapidjson::Value& value, std::string_view memberName) {
  TStringMap map;
  if (!value.IsObject()) return map;
  if (!memberName.empty()) {
    const auto it = value.FindMember(rapidjson::Value(rapidjson::StringRef(memberName.data(), memberName.size())));
    if (it == value.MemberEnd()) return map;
    return JSONObjectToStringMap(it->value, "");
  }
  // Assignment lets the last of several equal names win. Nested objects and arrays are stored as
  // JSON text.
  for (const auto& member : value.GetObject()) map[JSONValueToString(member.name)] = JSONValueToString(member.value);
  return map;
}

TStringMap ParseJSONToStringMap(std::string_view json) { return ParseObjectToStringMap(json, false); }

// Joins the names of nested objects with dots: {"a":{"b":1},"c":[2]} gives a.b = 1 and c = [2].
// Arrays stay whole as text, and an empty nested object leaves no entry.
TStringMap JSONObjectToFlatStringMap(const rapidjson::Value& value) {
  LU_ASSERT_AT(value.IsObject(), 373, "");
  TStringMap map;
  for (const auto& member : value.GetObject()) {
    const std::string name = JSONValueToString(member.name);
    if (member.value.IsObject()) {
      for (auto& [k, v] : JSONObjectToFlatStringMap(member.value)) map[name + "." + k] = std::move(v);
    } else {
      map[name] = JSONValueToString(member.value);
    }
  }
  return map;
}

TStringMap ParseJSONToFlatStringMap(std::string_view json) {
  rapidjson::Document doc;
  ParseJson(doc, json, JsonExpectObject, false);
  return JSONObjectToFlatStringMap(doc);
}

// Elements need not be strings: 5 becomes the text 5 and null the text null.
std::vector<std::string> ParseJSONStringArray(std::string_view json) {
  rapidjson::Document doc;
  ParseJson(doc, json, JsonExpectArray, false);
  std::vector<std::string> result;
  result.reserve(doc.Size());
  for (const auto& element : doc.GetArray()) result.push_back(JSONValueToString(element));
  return result;
}

std::vector<TStringMap> ParseJSONArrayOfStringMaps(std::string_view json) {
  rapidjson::Document doc;
  ParseJson(doc, json, JsonExpectArray, false);
  std::vector<TStringMap> result;
  result.reserve(doc.Size());
  // An element that is not an object still adds an empty map, so result positions match the array.
  for (const auto& element : doc.GetArray()) result.push_back(JSONObjectToStringMap(element, ""));
  return result;
}

// Merges extra into target, and extra wins: {"a":1,"b":{"x":1}} with {"a":3,"b":{"y":2}} gives
// {"a":3,"b":{"x":1,"y":2}}. Only two objects are merged member by member; arrays are replaced
// whole, and a null in extra overwrites. The values taken over are set to null in extraValue, so
// the caller must not need them afterwards.
rapidjson::Value& MergeJSONObjects(rapidjson::Value& target, rapidjson::Value& extraValue, TJSONAllocator& allocator) {
  rapidjson::Value* val = &target;
  rapidjson::Value* extra = &extraValue;
  LU_ASSERT_AT(val->IsObject() && extra->IsObject(), 407, "");
  for (auto& member : extra->GetObject()) {
    const auto it = val->FindMember(member.name);
    if (it == val->MemberEnd()) {
      // Name and value are copied with the target's allocator, because extra may belong to another
      // document with a shorter life.
      rapidjson::Value name(member.name, allocator);
      rapidjson::Value value(member.value, allocator);
      val->AddMember(name, value, allocator);
      member.value.SetNull();
    } else if (it->value.IsObject() && member.value.IsObject()) {
      MergeJSONObjects(it->value, member.value, allocator);
    } else {
      it->value.CopyFrom(member.value, allocator);
      member.value.SetNull();
    }
  }
  return target;
}

std::string StringMapToJSON(const TStringMap& map) {
  std::string json = "{ ";
  for (const auto& [key, value] : map) {
    json += JSONQuote(key);
    json += ':';
    json += JSONQuote(value);
    json += ',';
  }
  // Removes the last comma or, for an empty map, the space after the opening brace, which gives
  // {}. That space must therefore stay.
  json.pop_back();
  json += '}';
  return json;
}

// Drops only lines whose first characters after blanks are //. A // later in a line stays, so an
// address inside a string is not cut. Line breaks are kept even for dropped lines, so line numbers
// still match the input.
std::string StripJsonComments(std::string_view json) {
  std::string result;
  result.reserve(json.size());
  size_t start = 0;
  // start may equal the size when the text ends in a line break; that last pass sees an empty line
  // and stops.
  while (start <= json.size()) {
    const size_t lineEnd = std::min(json.find_first_of("\r\n", start), json.size());
    const std::string_view line = json.substr(start, lineEnd - start);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line.substr(first, 2) != "//") result += line;
    if (lineEnd == json.size()) break;
    result += json[lineEnd];
    start = lineEnd + 1;
  }
  return result;
}

// Accepts a JSON object or the key=value&key=value form, and refuses duplicates in both.
TStringMap ParseQueryParameters(std::string_view query) {
  if (!query.empty() && query.front() == '{') return ParseObjectToStringMap(query, true);
  TStringMap params;
  for (const std::string& piece : SplitString(query, "&")) {
    const auto eq = piece.find('=');
    if (eq == std::string::npos) continue;
    // Decoding follows the splitting, so an encoded & or = stays part of its value. Only the first
    // = separates: a=b=c gives key a and value b=c. Duplicates are compared decoded, so a=1&%61=2
    // throws.
    std::string key = URLDecode(std::string_view(piece).substr(0, eq));
    std::string value = URLDecode(std::string_view(piece).substr(eq + 1));
    if (params.contains(key)) throw lu::exception("Duplicate parameter: " + key);
    params.emplace(std::move(key), std::move(value));
  }
  return params;
}

void MigrateJSONKey(rapidjson::Value& object, TJSONAllocator& allocator, const std::string& oldKey,
                    const rapidjson::Value& oldValue, const std::string& newKey, const rapidjson::Value* /*newValue*/,
                    const TJSONKeyMigration& entry) {
  // A value already stored under the new name is kept, and an empty newKey adds nothing.
  if (!newKey.empty() && !object.HasMember(rapidjson::StringRef(newKey.data(), newKey.size()))) {
    // Copy first: appending may move the members, and oldValue with them.
    rapidjson::Value copy(oldValue, allocator);
    rapidjson::Value name(newKey.data(), static_cast<rapidjson::SizeType>(newKey.size()), allocator);
    object.AddMember(name, copy, allocator);
  }
  if ((entry.Flags & 2) == 0) {
    // Searched afresh, since AddMember may have moved the members. RemoveMember fills the gap with
    // the last member: moving a to c in {"a":1,"b":2} ends as {"c":1,"b":2}. The flag bit 2 keeps
    // the old key.
    const auto it = object.FindMember(rapidjson::StringRef(oldKey.data(), oldKey.size()));
    if (it != object.MemberEnd()) object.RemoveMember(it);
  }
}

void ApplyJSONKeyMigrations(rapidjson::Value& object, TJSONAllocator& allocator, const TJSONKeyMigrations& table,
                            const TJSONKeyMigrationHandler& handler) {
  // Each entry searches the object as earlier handlers left it, so a renamed key can be migrated
  // again by a later entry.
  for (const auto& [oldKey, entry] : table) {
    const auto oldIt = object.FindMember(rapidjson::StringRef(oldKey.data(), oldKey.size()));
    if (oldIt == object.MemberEnd()) continue;
    const std::string newKey = entry.NewName.value_or("");
    const auto newIt = object.FindMember(rapidjson::StringRef(newKey.data(), newKey.size()));
    const rapidjson::Value* newValue = newIt == object.MemberEnd() ? nullptr : &newIt->value;
    // oldIt->value and newValue point into the object, so a handler may use them only until it
    // adds or removes members.
    handler(object, allocator, oldKey, oldIt->value, newKey, newValue, entry);
  }
}

std::vector<TUID> ParseUIDList(std::string_view json) {
  std::vector<TUID> result;
  // An empty text stands for an empty list and does not reach the parser.
  if (json.empty()) return result;
  for (const std::string& text : ParseJSONStringArray(json)) result.push_back(TUID::FromString(text));
  return result;
}

}  // namespace DudizezAzevoz
