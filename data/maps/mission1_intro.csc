8
/ Rooftops, the opening: the view sweeps from the player over the roofs to the water tank and back,
/ while the pigeon keeper in the hut grumbles. Any key after the first second skips it.
-1 cam_move pos_x#300#pos_y#380#size_x#640#size_y#480#
-1 p_set_dir dir#1#
0 c_set_dir name#pigeon_keeper#dir#0#
1 c_speak name#pigeon_keeper#text#$M1_INTRO_KEEPER#time#3#
3 cam_move pos_x#1200#pos_y#420#size_x#800#size_y#600#
4.5 cam_move pos_x#1200#pos_y#420#size_x#800#size_y#600#
6 p_speak text#$M1_INTRO_PLAYER#time#2#
6.5 cam_move pos_x#300#pos_y#380#size_x#640#size_y#480#
-2 c_set_dir name#pigeon_keeper#dir#1#
