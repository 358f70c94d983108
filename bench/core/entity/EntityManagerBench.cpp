// The entity manager's per-frame cost: update, draw and overlay passes over many entities, and the
// cost of entities coming and going.
#include "core/entity/Entity.h"
#include "core/entity/EntityManager.h"
#include "core/entity/EntityType.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
int64_t g_work = 0;

class CBenchEntity : public CEntity
{
public:
    DECLARE_ENTITY_TYPE();

    void Update() override { ++g_work; }

    void Draw() override { ++g_work; }

    void DrawOverlay() override { ++g_work; }

    void SetParams(EntityParamMap* params) override
    {
        if (auto it = params->find("order"); it != params->end())
        {
            m_updateOrder = std::stoi(it->second);
            m_drawOrder = -m_updateOrder;
        }
    }
};

REGISTER_ENTITY_TYPE(CBenchEntity, "bench_entity")

void Populate(CEntityManager& manager, int count)
{
    for (int i = 0; i < count; ++i)
    {
        EntityParamMap params{{"order", std::to_string(i % 16)}};
        manager.Create("bench_entity", &params);
    }
}

void BM_UpdatePass(benchmark::State& state)
{
    CEntityManager manager;
    Populate(manager, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        manager.Update();
    }
    benchmark::DoNotOptimize(g_work);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_UpdatePass)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DrawAndOverlayPasses(benchmark::State& state)
{
    CEntityManager manager;
    Populate(manager, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        manager.Draw();
        manager.DrawOverlay();
    }
    benchmark::DoNotOptimize(g_work);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_DrawAndOverlayPasses)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One frame of a busy scene: the update pass, then draw and overlay.
void BM_FrameOf10000(benchmark::State& state)
{
    CEntityManager manager;
    Populate(manager, 10000);
    for (auto _ : state)
    {
        manager.Update();
        manager.Draw();
        manager.DrawOverlay();
    }
    benchmark::DoNotOptimize(g_work);
}

BENCHMARK(BM_FrameOf10000)->Unit(benchmark::kMicrosecond);

// Short-lived entities (bullets' effects, noise events) among a standing population: each iteration
// creates 100 entities and lets them remove themselves through the update pass's sweep.
void BM_CreateDeleteChurn(benchmark::State& state)
{
    CEntityManager manager;
    Populate(manager, static_cast<int>(state.range(0)));
    std::vector<CEntity*> created;
    for (auto _ : state)
    {
        created.clear();
        for (int i = 0; i < 100; ++i)
        {
            EntityParamMap params{{"order", std::to_string(i % 16)}};
            created.push_back(manager.Create("bench_entity", &params));
        }
        for (CEntity* entity : created)
        {
            entity->m_removePending = true;
        }
        manager.Update();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

BENCHMARK(BM_CreateDeleteChurn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Direct deletes of random members of the population, refilled by creates.
void BM_CreateThenDelete(benchmark::State& state)
{
    CEntityManager manager;
    Populate(manager, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        EntityParamMap params{{"order", "7"}};
        CEntity* entity = manager.Create("bench_entity", &params);
        manager.Delete(entity);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CreateThenDelete)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace
