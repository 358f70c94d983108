6
/ Rooftops, the opening: the pigeon keeper in the hut grumbles and the player answers. The camera
/ stays with the player. Any key after the first second skips it.
-1 p_set_dir dir#1#
0 c_set_dir name#pigeon_keeper#dir#0#
0.5 c_speak name#pigeon_keeper#text#$M1_INTRO_KEEPER#time#3#
3.5 p_speak text#$M1_INTRO_PLAYER#time#2.5#
-2 c_set_dir name#pigeon_keeper#dir#1#
