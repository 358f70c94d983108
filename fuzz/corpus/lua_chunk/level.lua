-- A level script as levels write them: callbacks, state in globals, text through the string library.
stage = 0
doorOpen = false
title = "intro"

function OnInit()
    stage = 1
end

function OnLevelStart()
    title = string.format("%s-%d", title, stage)
end

function OnFrameMove()
    stage = stage + fDeltaTime
    if stage > 3 and not doorOpen then
        doorOpen = true
    end
end

function OnGUIDraw()
    local seconds = math.floor(stage)
    local text = string.rep("=", seconds % 5) .. string.upper(title)
end

function OnDestroy()
    stage = -1
end
