-- The cutscene test level: the cutscene starts at the level's first update; its "scr_call" command
-- calls OnCutsceneShot, which counts the calls in a global the tests read.

iCutsceneShots = 0

function OnLevelStart()
    if cutscene_start then
        cutscene_start("cs_test")
    end
end

function OnCutsceneShot()
    iCutsceneShots = iCutsceneShots + 1
end
