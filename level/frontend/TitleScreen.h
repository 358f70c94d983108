#pragma once
// The splash screen shown once at start-up: each splash image fades in over one second, stays, and
// fades out over one second (five seconds in all); any key starts the fade-out at once. After the
// last image it creates "main_menu" and removes itself.

#include "core/entity/Entity.h"
#include "core/entity/EntityType.h"

#include <cstdint>

class CResource;

/// Paths of the splash images, shown in order.
extern const wchar_t* const g_SplashImages[];

class CTitleScreen : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    CTitleScreen();
    ~CTitleScreen() override;

    void Update() override;
    void Draw() override;

    /// Gives the held image back and loads the image of the current index at once.
    void LoadImage();

    /// Opacity at a timer value: rising over the first second, full, then falling over the last.
    static float OpacityAt(float timer);

    int32_t m_imageIndex = 0;
    int32_t m_imageCount = 1;
    CResource* m_imageTexture = nullptr;
    float m_timer = 5.0f; ///< seconds left for the current image
};
