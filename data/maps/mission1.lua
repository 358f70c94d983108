-- Rooftops: cross the roofs to the railing at the far end of the lower roof. The game is saved at
-- the start and again at the drop to the lower roof, so a failed attempt goes back there.
--
-- Callbacks: OnInit, OnLevelStart, OnFrameMove, OnGUIDraw; trigger and breakable functions:
-- OnRoofWatch, OnRailing, OnExit.

bCheckpoint = false
bRailingBroken = false
fGoalTime = 6.0

function Hint(text, seconds)
    if hint_add then
        hint_add(text, seconds)
    end
end

function OnInit()
    music_set(0, "music/level_sneak.ogg")
    music_set(1, "music/level_combat.ogg")
end

function OnLevelStart()
    if cutscene_start then
        cutscene_start("intro")
    end
    Hint("$M1_GOAL", 6)
    game_save()
end

function OnFrameMove()
    if fGoalTime > 0 then
        fGoalTime = fGoalTime - fDeltaTime
    end
end

function OnGUIDraw()
    if fGoalTime > 0 then
        draw_text("$M1_GOAL", 200, 440, color_rgb(230, 230, 200), 1.5)
    end
end

-- The drop to the lower roof: a checkpoint, once.
function OnRoofWatch()
    if not bCheckpoint then
        bCheckpoint = true
        Hint("$M1_ROOF", 5)
        game_save()
    end
end

function OnRailing()
    bRailingBroken = true
    Hint("$M1_RAILING", 4)
end

function OnExit()
    mission_complete()
end
