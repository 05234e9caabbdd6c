#pragma once

// Parsed JSON documents turned into the flat shapes the system passes around (one value as text, objects as
// ordered maps of texts, arrays as vectors), request query texts as parameter maps, and the migration of
// settings keys that moved to new names.

#include "uid/UUID.h"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rapidjson {
template <bool, typename>
class GenericObject;
template <bool, typename>
class GenericArray;
}

namespace DudizezAzevoz {

using TJSONAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;
using TStringMap = std::map<std::string, std::string>;

// The members of an object value; another value is a broken invariant.
rapidjson::GenericObject<true, rapidjson::Value> JSONObjectMembers(const rapidjson::Value& v);
// The elements of an array value; another value (an absent member's null among them) is a broken invariant.
rapidjson::GenericArray<true, rapidjson::Value> JsonArrayRange(const rapidjson::Value& v);
// The value of the named member, or none (also when v is not an object).
const rapidjson::Value* JSONFindMember(const rapidjson::Value& v, const char* name);
// Compact JSON text.
std::string JSONToString(const rapidjson::Value& v);
// The text (a JSON object) again with line breaks and four blanks of indentation per level.
std::string PrettyPrintJSON(std::string_view json);

// A top-level string as its bare content; null, true, false; integers in decimal; doubles with at most
// 15 decimals; arrays and objects as compact JSON in which strings keep quotes and escapes. An unsigned
// integer above the signed 64-bit range is the runtime error "Unhandled json type".
std::string JSONValueToString(const rapidjson::Value& v);
// Member name to JSONValueToString of its value; with a member name, the members of that member instead.
// Not an object (or no such member) gives an empty map; of a name given twice the later value stays.
TStringMap JSONObjectToStringMap(const rapidjson::Value& value, std::string_view memberName);
TStringMap ParseJSONToStringMap(std::string_view json);
// Nested objects flattened into dotted keys ("a.b.c"); arrays stay values.
TStringMap JSONObjectToFlatStringMap(const rapidjson::Value& value);
TStringMap ParseJSONToFlatStringMap(std::string_view json);
std::vector<std::string> ParseJSONStringArray(std::string_view json);
// A JSON array of UID texts; the empty text gives no UID. A text that is no UID is "Invalid UID.".
std::vector<TUID> ParseUIDList(std::string_view json);
std::vector<TStringMap> ParseJSONArrayOfStringMaps(std::string_view json);

// Merges extra into target: new members are appended, objects on both sides merged recursively, anything
// else replaced. What is taken from extra is copied into the allocator (so extra may belong to another
// document); its values are left as null there. Both must be objects (assertion).
rapidjson::Value& MergeJSONObjects(rapidjson::Value& target, rapidjson::Value& extra, TJSONAllocator& allocator);

// Settings files may carry comment lines: a line whose first characters after blanks and tabs are "//"
// loses everything up to the next CR or LF, which stays. A line starts at the text's start or after any
// CR or LF, so CRLF files lose their comments too; "//" after other text on its line (a URL) stays.
std::string StripJsonComments(std::string_view json);

// "{ " then "key":"value" pairs separated by ",", then "}"; an empty map gives "{}".
std::string StringMapToJSON(const TStringMap& map);

// "a=1&b=2" (URL-encoded keys and values, pieces without "=" ignored) or a JSON object. A parameter given
// twice is refused in both forms: "Duplicate parameter: <key>" for the query text, the duplicate-key error
// of the JSON parser for JSON, so that no request carries two values of one parameter of which different
// readers might take different ones. Malformed percent escapes are refused.
TStringMap ParseQueryParameters(std::string_view query);

// One entry of a key migration table: the Flags bit of value 2 keeps the old member beside the new one.
struct TJSONKeyMigration {
  int32_t Flags = 0;
  std::optional<std::string> NewName;
  // Read only by handlers other than MigrateJSONKey.
  std::optional<std::string> Message;
};
// Old key to its migration, applied in key order.
using TJSONKeyMigrations = std::map<std::string, TJSONKeyMigration>;
using TJSONKeyMigrationHandler = std::function<void(
    rapidjson::Value& object, TJSONAllocator& allocator, const std::string& oldKey, const rapidjson::Value& oldValue,
    const std::string& newKey, const rapidjson::Value* newValue, const TJSONKeyMigration& entry)>;

// The default handler: copies the old value under the new key unless that key is present, then removes
// the old member (the last member takes its place) unless the Flags bit of value 2 asks to keep it.
void MigrateJSONKey(rapidjson::Value& object, TJSONAllocator& allocator, const std::string& oldKey,
                    const rapidjson::Value& oldValue, const std::string& newKey, const rapidjson::Value* newValue,
                    const TJSONKeyMigration& entry);
// Calls the handler for each entry whose old key is a member of the object.
void ApplyJSONKeyMigrations(rapidjson::Value& object, TJSONAllocator& allocator, const TJSONKeyMigrations& table,
                            const TJSONKeyMigrationHandler& handler = MigrateJSONKey);

// The settings files' deprecated keys are this migration under their own names: NewName is the key that
// replaces the old one, Message the settings check's own message, Flags bit 0 hides the key from the check.
using TDeprecationActions = TJSONKeyMigration;
using TDeprecationTable = TJSONKeyMigrations;
inline void RenameDeprecatedKey(rapidjson::Value& object, TJSONAllocator& allocator, const std::string& oldKey,
                                const rapidjson::Value& oldValue, const std::string& newKey,
                                const rapidjson::Value* newValue, const TDeprecationActions& entry) {
  MigrateJSONKey(object, allocator, oldKey, oldValue, newKey, newValue, entry);
}
inline void ApplyDeprecations(rapidjson::Value& object, TJSONAllocator& allocator, const TDeprecationTable& table,
                              const TJSONKeyMigrationHandler& handler = RenameDeprecatedKey) {
  ApplyJSONKeyMigrations(object, allocator, table, handler);
}

}  // namespace DudizezAzevoz
