#pragma once
// Parameter maps: how an entity receives its creation parameters and every later message, and the
// one-string form ("##key#value#...##") in which map and editor files store them.

#include <map>
#include <string>

struct SGameMapBlockInfo;
struct SLightHandle;
struct SHitData;

/// Engine records that a message hands over by address. They travel beside the text pairs and are
/// filled only by engine code, never from text, so no file, save or script can name an address.
/// A record is valid only during the SetParams call that delivers it; receivers keep no pointer.
struct SEntityMessageRefs
{
    SGameMapBlockInfo* block = nullptr; ///< with "__block": a map block the entity owns
    SLightHandle* light = nullptr;      ///< with "__light": a map light
    SHitData* hitData = nullptr;        ///< with "__hdata": one bullet hit; the receiver may write it
};

/// Map from parameter name to value (8-bit strings, ordered byte-wise by name). A message is a map
/// holding one key that starts with "__"; the receiver reads the keys it knows and ignores the rest.
class EntityParamMap : public std::map<std::string, std::string>
{
public:
    using std::map<std::string, std::string>::map;

    SEntityMessageRefs refs;
};

// The engine's message keys.
inline constexpr const char* kMsgKeyTrigger = "__trigger";  ///< a trigger fired; the value is not read
inline constexpr const char* kMsgKeyScriptFunc = "__sfunc"; ///< name of a level-script function to call
inline constexpr const char* kMsgKeyBlock = "__block";      ///< refs.block holds the record
inline constexpr const char* kMsgKeyEnum = "__enum";        ///< the entity's index in the map, decimal
inline constexpr const char* kMsgKeyLight = "__light";      ///< refs.light holds the record
inline constexpr const char* kMsgKeyHitData = "__hdata";    ///< refs.hitData holds the record
inline constexpr const char* kMsgKeyMessage = "__message";  ///< text the main menu tells the player (UTF-8)

/// Messages that carry an engine record, built by the engine code that owns the record.
EntityParamMap MakeBlockMessage(SGameMapBlockInfo* block);
EntityParamMap MakeLightMessage(SLightHandle* light);
EntityParamMap MakeHitMessage(SHitData* hitData);

/// True for a key reserved to engine messages (it starts with "__").
bool IsEngineMessageKey(const std::string& key);

/// Removes every engine message key and clears the record slots: for any map built from outside
/// input (files, scripts) before it reaches an entity.
void StripEngineMessageKeys(EntityParamMap& params);

/// "##" + "key#value#" per pair in key order + "#"; an empty map gives "#". Keys and values must not
/// contain '#'.
std::string EncodeEntityParams(const EntityParamMap& params);

/// Parses the encoded form into params (emptied first). Answers true when the text ends with the
/// closing "#"; the pairs read before a false answer stay in the map. A later equal key replaces the
/// value. Keys and values longer than 1023 characters are cut to 1023 (the rest is skipped). Engine
/// message keys ("__...") are dropped: text never delivers a message that carries a record.
bool DecodeEntityParams(const std::string& text, EntityParamMap& params);

/// True when the encoded form holds a key reserved to engine messages (read as DecodeEntityParams
/// reads the keys); files are checked with it before their parameter strings are used.
bool EncodedParamsHaveEngineKey(const std::string& text);
