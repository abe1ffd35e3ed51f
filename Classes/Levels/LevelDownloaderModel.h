// One catalogue record: where a level's (or world's) archive and button image live per
// resolution class, its order, version and where its content is kept.
#pragma once

#include <string>

class LevelDownloaderModel {
  public:
    virtual ~LevelDownloaderModel() = default;

    std::string hdr_zip;
    std::string hd_zip;
    std::string sd_zip;
    std::string hdr_btn;
    std::string hd_btn;
    std::string sd_btn;
    int orderno = 0;
    int version = 0;
    int l_num = 0;
    // 1: hosted on the content server and downloaded under the writable path; 0: packaged.
    int status = 0;
    int categorynum = 0;
};
