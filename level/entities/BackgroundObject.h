#pragma once
// "bgrobj": a level's backdrop, one picture behind the level geometry fixed to the screen rather
// than to the world. Neither entity pass calls it: the game map looks it up by type and draws it
// first, under a camera of its own that shows the middle of the picture.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>

class CResource;

class CBackgroundObject : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    /// Draw order -100000; update and draw disabled.
    CBackgroundObject();
    ~CBackgroundObject() override;

    /// The picture over the virtual screen and one pixel more on every side, (-1, -1)-(641, 481), in
    /// whatever camera is set. Nothing without a picture.
    void Draw() override;
    /// "texture": the picture's path, loaded at once (a previous picture is given back).
    void SetParams(EntityParamMap* params) override;
    /// The picture's path as a 32-bit length and UTF-16 units, high byte first (length 0: none).
    void Save(CSaveStream* stream) override;
    /// The same record: the picture is loaded again; then the object joins the running game map's
    /// entity list.
    void Load(CSaveStream* stream) override;
    /// Reads a saved record as Load does; false when it is cut short or its length is damaged.
    static bool CheckSavedRecord(CSaveStream* stream);

    CResource* texture = nullptr; ///< one reference held; null without a picture

    /// Longest saved path that is loaded (UTF-16 units); a longer one is read and dropped.
    static constexpr uint32_t kMaxPathUnits = 259;
    /// A saved length beyond this is a damaged saved game: the stream fails.
    static constexpr uint32_t kMaxSkippedUnits = 4096;

private:
    void SetTexture(const std::wstring& path);
    /// The record's path units; false (the stream failed) when it cannot be read.
    static bool ReadSavedPath(CSaveStream* stream, std::u16string& units);
};
