#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Strict reading and writing of the fields of records kept as JSON. Every failure is a
// StoredRecordError naming the key.
namespace JsonFields {

// The text as a JSON object; anything else fails.
nlohmann::json parseObject(std::string_view text);

// The value under `key`, or nullptr when the key is missing or null.
const nlohmann::json* present(const nlohmann::json& object, const char* key);
// The value under `key`; a missing or null key fails.
const nlohmann::json& required(const nlohmann::json& object, const char* key);

// Reads `key` into `field` when it is present; `read` converts the value or fails.
template <typename Field, typename Read>
void readField(const nlohmann::json& object, const char* key, Field& field, Read read)
{
    if (const nlohmann::json* value = present(object, key))
        field = read(*value, key);
}

// A JSON integer, or a number with no fraction, within the int64 range.
std::int64_t int64Value(const nlohmann::json& value, std::string_view key);
double numberValue(const nlohmann::json& value, std::string_view key);
bool boolValue(const nlohmann::json& value, std::string_view key);
std::string stringValue(const nlohmann::json& value, std::string_view key);

// JSON has no NaN or infinity: writing one fails rather than turning it into null.
double finite(double value, std::string_view key);
// Compact text; invalid UTF-8 in a string fails.
std::string compactText(const nlohmann::ordered_json& object);

[[noreturn]] void fail(std::string_view key, std::string_view problem);

} // namespace JsonFields
