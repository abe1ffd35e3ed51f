// LevelContent: where a level's files are taken from, and whether they follow the level rules
// (slots "k_0" and pieces "k_1" for k = 1 … N, N scatter positions with "x" and "y"), so that
// a broken level is shown as not playable instead of breaking the puzzle.
#pragma once

#include <string>

class LevelContent {
  public:
    // The file "Level" + suffix of a level of the current world at the place its record's
    // status names, when it exists there; otherwise the packaged copy, unchecked.
    static std::string levelFilePath(int status, int level, const std::string& suffix);

    // Empty when the layout and the scatter positions make a playable puzzle; otherwise one
    // line naming the level and the file at fault. `level` only names the level.
    static std::string findProblem(int level, const std::string& layoutPath,
                                   const std::string& positionsPath);
    // The same for the files levelFilePath() picks.
    static std::string findProblem(int status, int level);
};
