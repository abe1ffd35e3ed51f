// Writers of one level's files: the layout scene file, the sprite-sheet and scatter-position
// property lists, and the level archive.
#pragma once

#include <string>
#include <vector>

#include "ScatterPlanner.h"
#include "SheetPacker.h"

namespace levelbuilder {

struct LayoutPiece {
    std::string slotFrame;
    std::string pieceFrame;
    float x = 0, y = 0;  // design units relative to the picture centre, y up
};

bool writeLayout(const std::string& path, const std::vector<LayoutPiece>& pieces,
                 std::string& error);

bool writeSheetPlist(const std::string& path, const Sheet& sheet, const std::string& textureName,
                     std::string& error);

bool writePositions(const std::string& path, const std::vector<ScatterPosition>& positions,
                    std::string& error);

// Zips the named files of folder at the archive's top level.
bool writeArchive(const std::string& zipPath, const std::string& folder,
                  const std::vector<std::string>& names, std::string& error);

}  // namespace levelbuilder
