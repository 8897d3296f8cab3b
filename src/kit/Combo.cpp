/*
 * Stores a shortcut as JSON and reads it back; the raw modifier value is written, so bits without
 * a name survive the round trip.
 */
#include "kit/Combo.h"

#include "kit/JsonFields.h"

std::string Combo::encode() const
{
    nlohmann::ordered_json object;
    object["keyCode"] = keyCode;
    object["mods"] = mods.rawValue();
    return JsonFields::compactText(object);
}

Combo Combo::decode(std::string_view json)
{
    const nlohmann::json object = JsonFields::parseObject(json);
    return {JsonFields::int64Value(JsonFields::required(object, "keyCode"), "keyCode"),
        Mods(JsonFields::int64Value(JsonFields::required(object, "mods"), "mods"))};
}
