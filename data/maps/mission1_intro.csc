9
/ Rooftops, the start: the pigeon keeper on the upper roof points the way across the roofs.
/ Times are seconds; -1 runs at the start and -2 at the end; positions are world pixels.
/ The camera holds on the keeper while he speaks, then pans to the sentry's roof and back.
-1 p_wp_hol
-1 cam_move pos_x#240#pos_y#480#size_x#640#size_y#480#
0 p_set_dir dir#1#
0 c_set_dir name#keeper#dir#0#
0.5 c_speak name#keeper#text#The sentry down there watches the skylight.#time#2.5#
3 cam_move pos_x#240#pos_y#480#size_x#640#size_y#480#
5 cam_move pos_x#1900#pos_y#560#size_x#800#size_y#600#
6.5 cam_move pos_x#240#pos_y#480#size_x#640#size_y#480#
6.5 p_speak text#Then his floodlight goes out first.#time#2#
-2 p_wp_unhol
-2 scr_call name#OnIntroEnd#
