/*
 * Reads and writes stored JSON records with strict types. Text passes through parseObject(),
 * present() or required() picks a value, and a typed reader converts it. On the way out, finite()
 * checks numbers and compactText() makes the text. Library exceptions are rethrown as
 * StoredRecordError, so callers have one type to catch.
 */
#include "kit/JsonFields.h"

#include "kit/Numeric.h"
#include "kit/StoredRecordError.h"

#include <cmath>

namespace JsonFields {

// `problem` continues a sentence that starts with the key, so it is a phrase such as "is missing".
void fail(std::string_view key, std::string_view problem)
{
    throw StoredRecordError("The stored value “" + std::string(key) + "” " + std::string(problem) + ".");
}

nlohmann::json parseObject(std::string_view text)
{
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw StoredRecordError(std::string("The stored record is not valid JSON: ") + error.what());
    }
    if (!object.is_object())
        throw StoredRecordError("The stored record is not a JSON object.");
    return object;
}

const nlohmann::json* present(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    // An explicit null counts as a missing key, so readField() leaves the field's existing value
    // alone for both.
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

const nlohmann::json& required(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = present(object, key);
    if (!value)
        fail(key, "is missing");
    return *value;
}

std::int64_t int64Value(const nlohmann::json& value, std::string_view key)
{
    // Tested first because is_number_integer() is also true for unsigned values, and reading one
    // above INT64_MAX as signed would wrap.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX))
            fail(key, "is too large");
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // 3.0 is accepted as 3, while 1.5 fails. An integer too large even for uint64 is parsed as a
    // floating-point number and fails here too.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!Numeric::isWholeInt64(number))
            fail(key, "is not a whole number within range");
        return Numeric::truncated(number);
    }
    fail(key, "is not a number");
}

double numberValue(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_number())
        fail(key, "is not a number");
    return value.get<double>();
}

bool boolValue(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_boolean())
        fail(key, "is not true or false");
    return value.get<bool>();
}

std::string stringValue(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_string())
        fail(key, "is not a text");
    return value.get<std::string>();
}

double finite(double value, std::string_view key)
{
    // The library would write such a value as null, which present() would later read as missing.
    if (!std::isfinite(value))
        fail(key, "is not a finite number");
    return value;
}

std::string compactText(const nlohmann::ordered_json& object)
{
    try {
        return object.dump();
    } catch (const nlohmann::json::exception& error) {
        throw StoredRecordError(std::string("The record can’t be written as JSON: ") + error.what());
    }
}

} // namespace JsonFields
