// "bgrobj": the level's backdrop picture.
#include "level/entities/BackgroundObject.h"

#include "core/app/Log.h"
#include "core/entity/SaveStream.h"
#include "core/render/Renderer.h"
#include "core/render/TextureResource.h"
#include "level/map/GameMap.h"
#include "platform/StringUtil.h"

#include <string>
#include <vector>

// Ties this class to the entity type name "bgrobj".
REGISTER_ENTITY_TYPE(CBackgroundObject, "bgrobj");

CBackgroundObject::CBackgroundObject()
{
    m_drawOrder = -100000;
    // Both entity passes are switched off, so the picture is drawn only when something calls Draw
    // directly.
    m_updateEnabled = false;
    m_drawEnabled = false;
}

CBackgroundObject::~CBackgroundObject()
{
    // When the renderer is already gone at teardown, the held reference is not given back.
    if (texture && g_Renderer)
    {
        g_Renderer->ReleaseResource(texture);
    }
}

void CBackgroundObject::SetTexture(const std::wstring& path)
{
    if (!g_Renderer)
    {
        return;
    }
    // The old picture's reference is given back before the new load, so that at most one reference
    // is held.
    if (texture)
    {
        g_Renderer->ReleaseResource(texture);
    }
    g_Renderer->LoadTexture(path, texture);
    if (texture)
    {
        texture->EnsureLoaded(0);
    }
}

void CBackgroundObject::SetParams(EntityParamMap* params)
{
    if (!params)
    {
        return;
    }
    // A parameter map without "texture" leaves the current picture as it is; the stored narrow
    // text is widened before loading.
    const auto found = params->find("texture");
    if (found != params->end())
    {
        SetTexture(NarrowToWide(found->second));
    }
}

void CBackgroundObject::Draw()
{
    if (!texture || !g_Renderer)
    {
        return;
    }
    const CRect screen(-1.0f, -1.0f, 641.0f, 481.0f);
    g_Renderer->DrawTexturedRect(texture, &screen);
}

void CBackgroundObject::Save(CSaveStream* stream)
{
    std::u16string units;
    // Only a texture resource has a path to save; any other kind, or no picture, saves length 0. A
    // longer path is cut to kMaxContentPath units.
    if (texture && texture->GetKind() == kResourceTexture)
    {
        units = WideToUtf16(static_cast<CTextureResource*>(texture)->GetPath());
        if (units.size() > kMaxContentPath)
        {
            units.resize(kMaxContentPath);
        }
    }
    auto length = static_cast<uint32_t>(units.size());
    TransferU32(stream, length);
    for (char16_t& unit : units)
    {
        auto value = static_cast<uint16_t>(unit);
        TransferU16(stream, value);
    }
}

bool CBackgroundObject::ReadSavedPath(CSaveStream* stream, std::u16string& units)
{
    uint32_t length = 0;
    TransferU32(stream, length);
    // The length is checked before any unit is read, so a damaged length such as 5000 fails the
    // stream without sizing a string from it.
    if (length > kMaxSkippedUnits)
    {
        LogPrintf("BGR: Damaged saved background, path of %u units\n", length);
        stream->Fail();
        return false;
    }
    units.assign(length, u'\0');
    for (char16_t& unit : units)
    {
        uint16_t value = 0;
        TransferU16(stream, value);
        unit = static_cast<char16_t>(value);
    }
    // This also catches a record that is cut short partway through its units, after the length
    // passed.
    return !stream->HasFailed();
}

bool CBackgroundObject::CheckSavedRecord(CSaveStream* stream)
{
    std::u16string units;
    if (!ReadSavedPath(stream, units))
    {
        return false;
    }
    NoteSavedTexture(Utf16ToWide(units), true, {"texture"}); // empty: a backdrop without a picture
    return true;
}

void CBackgroundObject::Load(CSaveStream* stream)
{
    std::u16string units;
    if (!ReadSavedPath(stream, units))
    {
        return;
    }
    const auto length = static_cast<uint32_t>(units.size());
    if (g_Renderer && texture)
    {
        g_Renderer->ReleaseResource(texture);
    }
    // A path that is read in full but is too long is dropped. For example, 300 units is logged and
    // gives no picture, and length 0 silently gives no picture.
    if (length > kMaxPathUnits)
    {
        LogPrintf("BGR: Saved background path too long (%u units), no picture\n", length);
    }
    else if (length > 0)
    {
        SetTexture(Utf16ToWide(units));
    }
    // The object joins the running map even when it has no picture.
    if (CGameMap* map = FindGameMap())
    {
        map->AddEntity(this);
    }
}
