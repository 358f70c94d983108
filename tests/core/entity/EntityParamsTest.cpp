/*
 * Checks the parameter text format: DecodeEntityParams parses "##key#value#...##" into an
 * EntityParamMap and reports whether the text was well formed, and EncodeEntityParams writes a map
 * back. Decoding drops the double-underscore engine keys shown, and a hit message carries its
 * record through refs beside an empty text value.
 */
#include "core/entity/EntityParams.h"

#include "characters/combat/HitData.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using TextMap = std::map<std::string, std::string>;

// Views the map as its std::map base, so comparisons cover only the text pairs and ignore refs.
const TextMap& Pairs(const EntityParamMap& params)
{
    return params;
}

TEST(EntityParams, EncodeAndDecode)
{
    struct Case
    {
        std::string text;
        bool ok;
        EntityParamMap map;
        bool encodesBack; // EncodeEntityParams(map) gives text
    };

    // A failed decode keeps the pairs read so far: "##a#1#" leaves a=1. A repeated key keeps its
    // last value. The map is ordered, so "##b#2#a#1##" encodes back with a first.
    const Case cases[] = {
        {"#", false, {}, true},
        {"##a#1#b#2##", true, {{"a", "1"}, {"b", "2"}}, true},
        {"##a#1##", true, {{"a", "1"}}, true},
        {"##a#1#", false, {{"a", "1"}}, false},
        {"##a#", false, {{"a", ""}}, false},
        {"##a###", true, {{"a", ""}}, true},
        {"", false, {}, false},
        {"#a#1##", false, {}, false},
        {"##a#1#a#2##", true, {{"a", "2"}}, false},
        {"##b#2#a#1##", true, {{"a", "1"}, {"b", "2"}}, false},
        {"##k#v#rest", false, {{"k", "v"}, {"rest", ""}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Seeded with a stale pair, so each case also checks that decoding discards earlier
        // contents, even when it fails.
        EntityParamMap decoded{{"stale", "x"}};
        EXPECT_EQ(DecodeEntityParams(c.text, decoded), c.ok);
        EXPECT_EQ(Pairs(decoded), Pairs(c.map));
        if (c.encodesBack)
        {
            EXPECT_EQ(EncodeEntityParams(c.map), c.text);
        }
    }
}

TEST(EntityParams, LongFieldsAreCutAndDecodingEnds)
{
    const std::string longKey(5000, 'k');
    EntityParamMap decoded;
    // The 5000-character key and the 3000-character value are each cut to 1023 characters, and
    // decoding still goes on to read x#y.
    EXPECT_TRUE(DecodeEntityParams("##" + longKey + "#" + std::string(3000, 'v') + "#x#y##", decoded));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded.begin()->first, std::string(1023, 'k'));
    EXPECT_EQ(decoded.begin()->second, std::string(1023, 'v'));
    EXPECT_EQ(decoded["x"], "y");
}

// Text from a map, an editor file or a save can never deliver an engine message, and never an address.
TEST(EntityParams, DecodedTextNeverDeliversEngineKeys)
{
    EntityParamMap decoded;
    EXPECT_TRUE(
        DecodeEntityParams("##__hdata#140737488355328#__block#4096#__light#1#__sfunc#f#name#door#_x#1##", decoded));
    EXPECT_EQ(Pairs(decoded), (TextMap{{"_x", "1"}, {"name", "door"}}));
    EXPECT_EQ(decoded.refs.hitData, nullptr);
    EXPECT_EQ(decoded.refs.block, nullptr);
    EXPECT_EQ(decoded.refs.light, nullptr);
}

TEST(EntityParams, RecordMessagesCarryTheirRecordBesideTheText)
{
    SHitData hit;
    EntityParamMap message = MakeHitMessage(&hit);
    EXPECT_EQ(message.count("__hdata"), 1u);
    EXPECT_EQ(message["__hdata"], "");
    EXPECT_EQ(message.refs.hitData, &hit);
    message.refs.hitData->stop = 1;
    EXPECT_EQ(hit.stop, 1u);

    // Encoding keeps only the text; decoding it back carries neither key nor record.
    EntityParamMap decoded;
    // The empty "__hdata" value is encoded as text, but decoding drops that key.
    DecodeEntityParams(EncodeEntityParams(message), decoded);
    EXPECT_TRUE(decoded.empty());

    StripEngineMessageKeys(message);
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(message.refs.hitData, nullptr);
}
} // namespace
