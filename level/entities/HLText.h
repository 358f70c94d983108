#pragma once
// "hltext": a hint label the map places in the level: a dark translucent panel at a world position
// with a text in it whose colour pulses between off-white and green. Drawn with the level.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <string>

class CHLText : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CHLText();

    /// age += step time.
    void Update() override;
    /// The two panels and the expanded text, word-wrapped and centred in the box and clipped to it
    /// (in the level's camera).
    void Draw() override;
    /// "text", "x", "y", "ext_x", "ext_y" (world pixels; the half-extents of the text box).
    void SetParams(EntityParamMap* params) override;
    /// age, x, y, ext_x, ext_y (floats) and the text (32-bit length and bytes).
    void Save(CSaveStream* stream) override;
    /// The same record; then the label joins the running game map's entity list.
    void Load(CSaveStream* stream) override;
    /// Reads a saved record as Load does; false when it is cut short or its text is too long.
    static bool CheckSavedRecord(CSaveStream* stream);

    /// The text colour at an age: off-white at 0, green at pi/2, back every pi seconds.
    static uint32_t PulseColour(float age);

    /// Longest text a saved label may carry (bytes).
    static constexpr uint32_t kMaxSavedText = 4096;

    float age = 0.0f; ///< seconds since creation
    std::string text; ///< may hold "$" text keys
    float x = 0.0f;   ///< centre, world pixels
    float y = 0.0f;
    float extX = 32.0f; ///< half-extents of the text box, world pixels
    float extY = 32.0f;

private:
    /// Save and load alike: the stream's direction decides.
    static void TransferState(CSaveStream* stream, float& savedAge, float& centreX, float& centreY, float& halfX,
                              float& halfY, std::string& savedText);

    std::wstring m_expanded;
};
