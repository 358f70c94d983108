12.5
/ the guard walks over and speaks
-1 cam_move pos_x#400#pos_y#240#size_x#800#size_y#600#angle#10#
0 c_move name#cs_guard#pos_x#100#pos_y#300#
2.5 c_speak name#cs_guard#text#$CS_HELLO#time#3#
-2 p_set_god 
