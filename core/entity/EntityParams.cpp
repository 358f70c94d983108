// Parameter maps: the one-string encoding and the messages that carry engine records.
#include "core/entity/EntityParams.h"

namespace
{
// Longer fields are cut; the rest up to the next '#' is skipped.
constexpr size_t kMaxFieldLength = 1023;

EntityParamMap MakeRefMessage(const char* key)
{
    // The key with an empty value; the pointer itself rides in refs.
    EntityParamMap message;
    message[key] = std::string();
    return message;
}

// Reads up to the next '#' (consumed, not kept) or the end of the text; keeps at most
// kMaxFieldLength characters of the field.
std::string ReadField(const std::string& text, size_t& pos)
{
    const size_t end = text.find('#', pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    // At the end of the text stop equals pos, so the field is empty.
    std::string field = text.substr(pos, std::min(stop - pos, kMaxFieldLength));
    pos = end == std::string::npos ? text.size() : end + 1;
    return field;
}
} // namespace

EntityParamMap MakeBlockMessage(SGameMapBlockInfo* block)
{
    EntityParamMap message = MakeRefMessage(kMsgKeyBlock);
    message.refs.block = block;
    return message;
}

EntityParamMap MakeLightMessage(SLightHandle* light)
{
    EntityParamMap message = MakeRefMessage(kMsgKeyLight);
    message.refs.light = light;
    return message;
}

EntityParamMap MakeHitMessage(SHitData* hitData)
{
    EntityParamMap message = MakeRefMessage(kMsgKeyHitData);
    message.refs.hitData = hitData;
    return message;
}

bool IsEngineMessageKey(const std::string& key)
{
    // Any key starting with two underscores.
    return key.size() >= 2 && key[0] == '_' && key[1] == '_';
}

void StripEngineMessageKeys(EntityParamMap& params)
{
    std::erase_if(params, [](const auto& pair) { return IsEngineMessageKey(pair.first); });
    // Refs are cleared too, as only engine keys carry them.
    params.refs = SEntityMessageRefs();
}

// {"a":"1"} gives "##a#1##"; an empty map gives "#".
std::string EncodeEntityParams(const EntityParamMap& params)
{
    std::string text;
    if (!params.empty())
    {
        text += "##";
    }
    for (const auto& [key, value] : params)
    {
        text += key;
        text += '#';
        text += value;
        text += '#';
    }
    text += '#';
    return text;
}

// "##a#1##": key "a", value "1", pos 6 holds '#', so true; text ending without the closing '#'
// returns false.
bool DecodeEntityParams(const std::string& text, EntityParamMap& params)
{
    params.clear();
    params.refs = SEntityMessageRefs();
    if (text.size() < 2 || text[0] != '#' || text[1] != '#')
    {
        return false;
    }
    size_t pos = 2;
    for (;;)
    {
        std::string key = ReadField(text, pos);
        std::string value = ReadField(text, pos);
        // Engine keys are dropped, so decoded text never brings in refs.
        if (!IsEngineMessageKey(key))
        {
            params[std::move(key)] = std::move(value);
        }
        if (pos < text.size() && text[pos] == '#')
        {
            return true;
        }
        if (pos >= text.size())
        {
            return false;
        }
    }
}

// The same walk as decoding, testing only keys.
bool EncodedParamsHaveEngineKey(const std::string& text)
{
    if (text.size() < 2 || text[0] != '#' || text[1] != '#')
    {
        return false;
    }
    size_t pos = 2;
    while (pos < text.size())
    {
        if (IsEngineMessageKey(ReadField(text, pos)))
        {
            return true;
        }
        ReadField(text, pos);
        if (pos < text.size() && text[pos] == '#')
        {
            return false;
        }
    }
    return false;
}
