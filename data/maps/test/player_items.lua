-- The items test level: the usable switch sets a global that the tests read.

bSwitchUsed = false

function OnSwitch()
    bSwitchUsed = true
end
