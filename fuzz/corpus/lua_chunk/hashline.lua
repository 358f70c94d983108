#!/usr/bin/lua
x = 1
function OnInit() y = x * 2.5 end
