-- The tutorial: hints as the player goes along the ground floor (move, jump, crouch, the dark
-- corridor, the terminal, the ladder), then along the upper gallery (the pistol, the window to
-- shoot) to its far end, which finishes the tutorial.
--
-- Callbacks: OnInit, OnLevelStart, OnFrameMove, OnGUIDraw; trigger, usable and breakable functions:
-- OnHidden, OnTerminal, OnWindowBroken, OnExit.

bSensorArmed = false
bHiddenShown = false
bTerminalUsed = false
bWindowBroken = false
fGoalTime = 0
sGoal = ""

-- A hint in the info box, when the game has one.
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
end

function OnLevelStart()
    -- The gallery's lamp waits dark until the sensor at the top of the ladder switches it on, and the
    -- lamp by the ladder until the terminal does.
    if not bSensorArmed then
        bSensorArmed = true
        if light_switch then
            light_switch("lamp_sensor", false)
            light_switch("lamp_hall", false)
        end
    end
    ShowGoal("$TUT_GOAL")
    Hint("$TUT_MOVE", 6)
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

-- The dark corridor: called while the player stands in it; the hint shows once.
function OnHidden()
    if not bHiddenShown then
        bHiddenShown = true
        Hint("$TUT_HIDDEN", 5)
    end
end

function OnTerminal()
    if not bTerminalUsed then
        bTerminalUsed = true
        if light_switch then
            light_switch("lamp_hall", true)
        end
        Hint("$TUT_TERMINAL_DONE", 5)
    end
end

function OnWindowBroken()
    bWindowBroken = true
    Hint("$TUT_WINDOW", 4)
end

function OnExit()
    mission_complete()
end
