-- Rooftops: from the upper roof past the hut, down to the lower roof, through the skylight into the
-- stairwell and out by its door. The switch in the hut puts out the floodlight over the skylight;
-- the sentry walks the lower roof between its vents. The game is saved at the start and again at the
-- drop to the lower roof.
--
-- Callbacks: OnInit, OnLevelStart, OnFrameMove, OnGUIDraw; OnIntroEnd, called by the intro's last
-- command; trigger, usable and breakable functions: OnFloodSwitch, OnClouds, OnSkylight, OnExit.

bFloodOn = true
bCheckpoint = false
bSkylightBroken = false
fGoalTime = 0
sGoal = ""

function Hint(text, seconds)
    if hint_add then
        hint_add(text, seconds)
    end
end

-- The goal, for its first seconds of play, in one or two text keys: in the hint box as one paragraph
-- (which the box wraps), and at the bottom of the screen, clear of the HUD, one key to a line
-- ("$KEY \n$NEXT": the space ends the key) so that each line fits. In the paragraph two spaces
-- part the keys: the first ends the key and is not shown, the second stands between the texts.
-- The line stands below the in-game menu's buttons and warning: the level waits under the menu with
-- the goal's time, so the goal stays on the screen while the menu is open.
function ShowGoal(first, second)
    local paragraph = first
    sGoal = first
    if second then
        paragraph = first .. "  " .. second
        sGoal = first .. " \n" .. second
    end
    fGoalTime = 8.0
    Hint(paragraph, 8)
end

function DrawGoal()
    draw_text(sGoal, 40, 436, color_rgb(230, 230, 200), 1.5)
end

function OnInit()
    music_set(0, "music/level_sneak.ogg")
    music_set(1, "music/level_combat.ogg")
end

function OnLevelStart()
    -- The goal shows once the intro has ended (its last command calls OnIntroEnd), not under it.
    if cutscene_start then
        cutscene_start("intro")
    else
        ShowGoal("$M1_GOAL_1", "$M1_GOAL_2")
    end
    game_save()
end

function OnIntroEnd()
    ShowGoal("$M1_GOAL_1", "$M1_GOAL_2")
end

function OnFrameMove()
    if fGoalTime > 0 then
        fGoalTime = fGoalTime - fDeltaTime
    end
end

function OnGUIDraw()
    if fGoalTime > 0 then
        DrawGoal()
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
