-- Rooftops: from the upper roof past the hut, down to the lower roof, through the skylight into the
-- stairwell and out by its door. The switch in the hut puts out the floodlight over the skylight;
-- the sentry walks the lower roof between its vents. The game is saved at the start and again at the
-- drop to the lower roof.
--
-- Callbacks: OnInit, OnLevelStart, OnFrameMove, OnGUIDraw; trigger, usable and breakable functions:
-- OnFloodSwitch, OnClouds, OnSkylight, OnExit.

bFloodOn = true
bCheckpoint = false
bSkylightBroken = false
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
    if fGoalTime > 0 and draw_text then
        draw_text("$M1_GOAL", 200, 440, color_rgb(230, 230, 200), 1.5)
    end
end

function OnFloodSwitch()
    bFloodOn = not bFloodOn
    if light_switch then
        light_switch("flood", bFloodOn)
    end
    if bFloodOn then
        Hint("$M1_FLOOD_ON", 3)
    else
        Hint("$M1_FLOOD_OFF", 3)
    end
end

-- The drop to the lower roof: a checkpoint, once.
function OnClouds()
    if not bCheckpoint then
        bCheckpoint = true
        Hint("$M1_CLOUDS", 5)
        game_save()
    end
end

function OnSkylight()
    bSkylightBroken = true
    Hint("$M1_SKYLIGHT", 4)
end

function OnExit()
    mission_complete()
end
