function OnInit()
    local s = "Hello, world 42"
    a, b = string.find(s, "(%a+), (%a+)")
    n = tonumber and 0 or #s
    g = string.gsub(s, "%d+", function(d) return d * 2 end)
    f = string.format("%5.2f|%q|%x", math.pi, "a\0b", 255)
    for word in string.gmatch(s, "%a+") do last = word end
    m = math.max(1, 2, 3) + math.sin(0) + math.fmod(7, 3)
end
