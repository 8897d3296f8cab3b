/*
 * Checks the JSON form in which a key combination is stored, both the exact text written and what
 * is accepted when reading.
 */
#include "kit/Combo.h"

#include "kit/StoredRecordError.h"

#include <gtest/gtest.h>

namespace {

TEST(Combo, EncodesAsKeyCodeAndBareModsAndReadsBack)
{
    const Combo combo {15, Mods::control | Mods::command};
    // The whole string is compared, so field order and spacing count here; 9 is control and
    // command together. Reading is looser: order is free and extra fields are ignored.
    EXPECT_EQ(combo.encode(), R"({"keyCode":15,"mods":9})");
    EXPECT_EQ(Combo::decode(combo.encode()), combo);
    EXPECT_EQ(Combo::decode(R"({"mods":2,"keyCode":111,"extra":true})"), (Combo {111, Mods::option}));
}

TEST(Combo, DecodeFailsOnAnythingButBothWholeNumbers)
{
    // Unparsable text must surface as StoredRecordError too, since EXPECT_THROW fails on an
    // exception of an unrelated type.
    const char* bad[] = {
        R"({"keyCode":15})",
        R"({"mods":9})",
        R"({"keyCode":null,"mods":9})",
        R"({"keyCode":"15","mods":9})",
        R"({"keyCode":15,"mods":9.5})",
        R"({"keyCode":15,"mods":true})",
        R"([15,9])",
        "",
        "{",
    };
    for (const char* text : bad)
        EXPECT_THROW(Combo::decode(text), StoredRecordError) << text;
}

} // namespace
