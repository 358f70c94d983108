// Generates "maps/test/all_opcodes.csc", the test cutscene script: a short scene between the player,
// the civilian "cs_civ" and the guard "cs_guard" that uses every opcode of the script format, the
// start and end times -1 and -2, a camera path with view size and angle, movement paths for all three
// and speech. The scene stands on the floor of the test map (y 300; a character standing on it is at y 269).
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
constexpr const char* kScript[] = {
    "12",
    "/ The player meets a civilian; a guard draws, is shot by the level script and falls.",
    "/ Times are seconds; -1 runs at the start and -2 at the end; positions are world pixels.",
    "-1 time_set_speedup time#1#",
    "-1 p_wp_hol",
    "-1 e_wp_hol name#cs_guard#",
    "-1 cam_move pos_x#320#pos_y#200#size_x#640#size_y#480#",
    "-1 p_move pos_x#100#pos_y#269#",
    "0 p_set_god",
    "0 c_set_god name#cs_civ#",
    "0 p_set_dir dir#1#",
    "0 c_set_dir name#cs_civ#dir#0#",
    "0 c_move name#cs_civ#pos_x#400#pos_y#269#",
    "0 c_move name#cs_guard#pos_x#700#pos_y#269#",
    "1 p_set_anim anim_name#slow_walk#forced#1#",
    "2 c_set_anim name#cs_civ#anim_name#slow_walk#",
    "2 c_move name#cs_civ#pos_x#400#pos_y#269#",
    "3 c_move name#cs_civ#pos_x#340#pos_y#269#",
    "2 cam_move pos_x#340#pos_y#210#size_x#480#size_y#360#angle#4#",
    "3 p_move pos_x#280#pos_y#269#",
    "3 p_set_anim anim_name#stand#",
    "3 c_set_anim name#cs_civ#anim_name#stand#",
    "3.5 p_speak text#Who are you?#time#2#",
    "3.5 p_set_fex fex#1#",
    "5.5 c_speak name#cs_civ#text#Just passing through.#",
    "5.5 c_set_fex name#cs_civ#fex#1#",
    "6 p_set_wt x#420#y#240#",
    "6 c_speak name#cs_guard#text#Hold it!#time#1.5#",
    "6.5 e_wp_unhol name#cs_guard#",
    "6.5 c_move name#cs_guard#pos_x#700#pos_y#269#",
    "7.5 c_move name#cs_guard#pos_x#600#pos_y#269#",
    "7.5 scr_call name#OnCutsceneShot#",
    "7.5 c_set_health name#cs_guard#health#50#",
    "7.5 c_push_limb name#cs_guard#limb#0#vel_x#2#vel_y#-3#",
    "8 c_set_ff name#cs_guard#ff#1#",
    "8 c_kill name#cs_guard#",
    "8 p_push_limb limb#1#vel_x#0.5#vel_y#0#",
    "8.5 p_set_health health#80#",
    "9 p_set_ff ff#1#",
    "10 p_set_ff ff#0#",
    "10 c_set_ff name#cs_civ#ff#0#",
    "10.5 time_set_speedup time#0.5#",
    "11 p_wp_unhol",
    "-2 cam_move pos_x#320#pos_y#200#size_x#640#size_y#480#angle#0#",
    "-2 p_move pos_x#280#pos_y#269#",
    "-2 p_set_fex fex#0#",
    "-2 c_set_fex name#cs_civ#fex#0#",
    "-2 time_set_speedup time#1#",
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path path = std::filesystem::path(argv[1]) / "maps/test/all_opcodes.csc";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const char* line : kScript)
    {
        out << line << '\n';
    }
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
