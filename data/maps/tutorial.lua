-- The tutorial: hints as the player goes along, a terminal that switches the start room's lamp,
-- a skylight to shoot, and the end of the gallery, which finishes the tutorial.
--
-- Callbacks: OnInit, OnLevelStart, OnFrameMove, OnGUIDraw; trigger and usable functions: OnTerminal,
-- OnSkylight, OnExit. Functions of other parts of the game are used only where the game has them.

bTerminalUsed = false
bSkylightBroken = false
fGoalTime = 6.0

-- A hint in the info box, when the game has one.
function Hint(text, seconds)
    if hint_add then
        hint_add(text, seconds)
    end
end

function OnInit()
    music_set(0, "music/level_sneak.ogg")
end

function OnLevelStart()
    Hint("$TUT_MOVE", 6)
end

function OnFrameMove()
    if fGoalTime > 0 then
        fGoalTime = fGoalTime - fDeltaTime
    end
end

function OnGUIDraw()
    if fGoalTime > 0 then
        draw_text("$TUT_GOAL", 200, 440, color_rgb(230, 230, 200), 1.5)
    end
end

function OnTerminal()
    if not bTerminalUsed then
        bTerminalUsed = true
        if light_switch then
            light_switch("lamp_start")
        end
        Hint("$TUT_TERMINAL_DONE", 5)
    end
end

function OnSkylight()
    bSkylightBroken = true
    Hint("$TUT_SKYLIGHT", 4)
end

function OnExit()
    mission_complete()
end
