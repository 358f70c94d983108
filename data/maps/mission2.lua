-- The Warehouse: through the yard and the storage hall to the office at the far end. The office
-- lamp has a switch; the exit is behind the office.
--
-- Callbacks: OnInit, OnLevelStart, OnFrameMove, OnGUIDraw; usable and trigger functions:
-- OnOfficeSwitch, OnExit.

bOfficeLamp = true
bOfficeReached = false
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
    Hint("$M2_GOAL", 6)
    game_save()
end

function OnFrameMove()
    if fGoalTime > 0 then
        fGoalTime = fGoalTime - fDeltaTime
    end
end

function OnGUIDraw()
    if fGoalTime > 0 then
        draw_text("$M2_GOAL", 200, 440, color_rgb(230, 230, 200), 1.5)
    end
end

function OnOfficeSwitch()
    bOfficeLamp = not bOfficeLamp
    if light_switch then
        light_switch("office_lamp", bOfficeLamp)
    end
    if not bOfficeReached then
        bOfficeReached = true
        Hint("$M2_OFFICE", 5)
        game_save()
    end
end

function OnExit()
    mission_complete()
end
