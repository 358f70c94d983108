// A saved game of a running level: the backdrop, the labels and the service entities come back as
// their records say, with one post-processing pair and an empty hint queue.
#include "core/entity/EntityManager.h"
#include "core/render/TextureResource.h"
#include "level/entities/BackgroundObject.h"
#include "level/entities/HLText.h"
#include "level/entities/InfoBox.h"
#include "level/entities/PostFx.h"
#include "level/map/GameMap.h"
#include "characters/actors/Player.h"
#include "tests/level/entities/HudTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>

namespace
{
int CountOf(const char* type)
{
    int count = 0;
    for (CEntity* entity : g_EntityManager->GetEntities())
    {
        count += std::string(entity->m_type->m_name) == type ? 1 : 0;
    }
    return count;
}
} // namespace

TEST(LevelEntities, ASavedGameRestoresBackdropLabelsAndOnePostProcessingPair)
{
    hud_test::CHudApp app;
    map_test::CTestMap level(4, 4, 0xFFFFFFFFu);
    level.AddEntity("bgrobj", {{"texture", "textures/bg/mission1.png"}});
    level.AddEntity("hltext", {{"text", "$TUT_MOVE"}, {"x", "50"}, {"y", "60"}, {"ext_x", "70"}});
    level.AddEntity("player", {});
    level.Write("maps/saved.gcm");
    ASSERT_TRUE(app.StartMap(L"maps/saved.gcm")->IsLoaded()) << map_test::CMapApp::Log();
    auto* postFx = static_cast<CPostFx*>(g_EntityManager->FindByType("_pfx"));
    auto* player = static_cast<CHPlayer*>(g_EntityManager->FindByType("player"));
    player->m_updateEnabled = false; // the health the test sets stays
    player->health = 40.0f;
    EntityParamMap hint{{"text", "Saved"}, {"time", "10"}};
    g_EntityManager->FindByType("_ibox")->SetParams(&hint);
    app.Step(9);
    ASSERT_GT(postFx->hurt, 0.5f);

    ASSERT_TRUE(g_EntityManager->SaveState(L"profile/level.sav")) << map_test::CMapApp::Log();
    ASSERT_TRUE(g_EntityManager->LoadState(L"profile/level.sav")) << map_test::CMapApp::Log();

    EXPECT_EQ(CountOf("_pfx"), 1);
    EXPECT_EQ(CountOf("_pfxb"), 1);
    EXPECT_EQ(CountOf("_ibox"), 1);
    EXPECT_EQ(CountOf("bgrobj"), 1);
    // The post-processing values start again from those of a new one; the hints are gone.
    postFx = static_cast<CPostFx*>(g_EntityManager->FindByType("_pfx"));
    EXPECT_FLOAT_EQ(postFx->hurt, 1.0f);
    EXPECT_FLOAT_EQ(postFx->timer, 0.0f);
    EXPECT_TRUE(static_cast<CInfoBox*>(g_EntityManager->FindByType("_ibox"))->GetQueue().empty());

    auto* backdrop = static_cast<CBackgroundObject*>(g_EntityManager->FindByType("bgrobj"));
    ASSERT_NE(backdrop->texture, nullptr);
    EXPECT_EQ(static_cast<CTextureResource*>(backdrop->texture)->GetPath(), L"textures/bg/mission1.png");
    auto* label = static_cast<CHLText*>(g_EntityManager->FindByType("hltext"));
    EXPECT_EQ(label->text, "$TUT_MOVE");
    EXPECT_FLOAT_EQ(label->x, 50.0f);
    EXPECT_FLOAT_EQ(label->extX, 70.0f);
    EXPECT_NEAR(label->age, 0.3f, 1e-4f);
    // Both joined the restored map's list, so they go with the level.
    CGameMap* map = FindGameMap();
    ASSERT_NE(map, nullptr);
    for (CEntity* entity : {static_cast<CEntity*>(backdrop), static_cast<CEntity*>(label)})
    {
        EXPECT_NE(std::find(map->GetEntities().begin(), map->GetEntities().end(), entity), map->GetEntities().end());
    }
}
