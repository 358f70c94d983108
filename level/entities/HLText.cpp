// "hltext": a pulsing hint label in the level.
#include "level/entities/HLText.h"

#include "core/app/GameApp.h"
#include "core/entity/SaveStream.h"
#include "core/render/Camera.h"
#include "core/render/DrawHelpers.h"
#include "core/render/Font.h"
#include "core/render/Renderer.h"
#include "core/text/Text.h"
#include "geometry/Color.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"

#include <cmath>

REGISTER_ENTITY_TYPE(CHLText, "hltext");

CHLText::CHLText()
{
    m_drawOrder = 1;
}

uint32_t CHLText::PulseColour(float labelAge)
{
    // s = |sin(age)| runs from 0 to 1 and back every pi seconds. At age 0.5 it is about 0.48, so
    // the colour is nearly halfway between the two.
    const float s = std::fabs(std::sin(labelAge));
    const CColorF offWhite(1.0f, 0.92f, 0.89f, 0.88f);
    const CColorF green(1.0f, 0.31f, 0.92f, 0.29f);
    return CColorF::Lerp(s, offWhite, green).ToARGB();
}

void CHLText::Update()
{
    age += g_DeltaTime;
}

void CHLText::Draw()
{
    if (!g_Renderer)
    {
        return;
    }
    const uint32_t colour = PulseColour(age);
    // The outer panel extends 5 pixels past the text box on each side and is drawn first, under
    // the inner one.
    DrawFilledBox(CVec2(x, y), CVec2(extX + 5.0f, extY + 5.0f), 0x33000000u);
    DrawFilledBox(CVec2(x, y), CVec2(extX, extY), 0x55000000u);
    m_expanded = ExpandText(text);

    // The scissor is given in view units from the camera's top-left corner.
    SCamera camera;
    g_Renderer->GetCamera(camera);
    // Example: a camera centred at (400, 300) with a 640 x 480 view has its corner at (80, 60). A
    // label at (200, 100) with half-extents 32 then clips to (88, 8)-(152, 72).
    const float left = camera.centreX - camera.viewWidth * 0.5f;
    const float top = camera.centreY - camera.viewHeight * 0.5f;
    g_Renderer->SetScissorRectVirtual(CRect(x - extX - left, y - extY - top, x + extX - left, y + extY - top));
    g_Renderer->DrawTextFormatted(nullptr, m_expanded, colour, kFontWordWrap | kFontCentreY | kFontCentreX, x - extX,
                                  x + extX, y - extY, y + extY, 1.0f);
    // The scissor is turned off straight after the text so that it clips nothing drawn later.
    g_Renderer->DisableScissor();
}

void CHLText::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    for (const auto& [key, value] : *params)
    {
        if (key == "text")
        {
            text = value;
        }
        else if (key == "x")
        {
            // ParseDouble's result is narrowed to float; keys other than the five are ignored.
            x = static_cast<float>(ParseDouble(value));
        }
        else if (key == "y")
        {
            y = static_cast<float>(ParseDouble(value));
        }
        else if (key == "ext_x")
        {
            extX = static_cast<float>(ParseDouble(value));
        }
        else if (key == "ext_y")
        {
            extY = static_cast<float>(ParseDouble(value));
        }
    }
}

void CHLText::Save(CSaveStream* stream)
{
    TransferState(stream, age, x, y, extX, extY, text);
}

void CHLText::Load(CSaveStream* stream)
{
    TransferState(stream, age, x, y, extX, extY, text);
    // The label joins a map only when one is found; otherwise it is loaded but not listed.
    if (CGameMap* map = FindGameMap())
    {
        map->AddEntity(this);
    }
}

bool CHLText::CheckSavedRecord(CSaveStream* stream)
{
    // The fields are read into throwaway locals, so a check changes no label; only the stream's
    // failure state decides.
    float numbers[5] = {};
    std::string savedText;
    TransferState(stream, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], savedText);
    return !stream->HasFailed();
}

void CHLText::TransferState(CSaveStream* stream, float& savedAge, float& centreX, float& centreY, float& halfX,
                            float& halfY, std::string& savedText)
{
    // Save, Load and CheckSavedRecord share this order, so changing it changes the saved layout
    // for all three.
    TransferFloat(stream, savedAge);
    TransferFloat(stream, centreX);
    TransferFloat(stream, centreY);
    TransferFloat(stream, halfX);
    TransferFloat(stream, halfY);
    TransferString(stream, savedText, kMaxSavedText);
}
