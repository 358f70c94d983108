-- The Warehouse: across the yard, up the ladder to the catwalk over the storage hall and its guard,
-- into the office, down through the gap in its floor to the cold store and out of its far door. The
-- switch in the office puts out the cold store's lamp. The game is saved at the start and in the
-- office.
--
-- Callbacks: OnInit, OnLevelStart, OnFrameMove, OnGUIDraw; usable and trigger functions:
-- OnColdSwitch, OnOffice, OnExit.

bColdLamp = true
bOfficeReached = false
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
    KeepPost("hall_guard")
    KeepPost("cold_guard")
    ShowGoal("$M2_GOAL_1", "$M2_GOAL_2")
    game_save()
end

-- The guards keep their posts: a calm guard stands where the level placed him, and one that has
-- calmed down after a scare stands where he is. (A guard far from the player falls back to
-- patrolling every step, so this runs every step.)
function KeepPost(name)
    if en_get_alert(name) == 0 and en_get_state(name) == "patrol" then
        en_set_state(name, "patrolstand")
    end
end

function OnFrameMove()
    if fGoalTime > 0 then
        fGoalTime = fGoalTime - fDeltaTime
    end
    KeepPost("hall_guard")
    KeepPost("cold_guard")
end

function OnGUIDraw()
    if fGoalTime > 0 then
        DrawGoal()
    end
end

function OnColdSwitch()
    bColdLamp = not bColdLamp
    if light_switch then
        light_switch("cold_lamp", bColdLamp)
    end
    if bColdLamp then
        Hint("$M2_COLD_ON", 3)
    else
        Hint("$M2_COLD_OFF", 3)
    end
end

-- The office: a checkpoint. The trigger in the office door re-arms it, so it saves again after the
-- player has left and come back.
function OnOffice()
    if not bOfficeReached then
        bOfficeReached = true
        Hint("$M2_OFFICE", 5)
    end
    game_save()
end

function OnExit()
    mission_complete()
end
