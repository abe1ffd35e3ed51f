#include "CommonModule/MoreApps/MoreAppParser.h"

#include "Common/HttpDownloader.h"
#include "Common/LevelProgressManager.h"
#include "Common/Utility.h"
#include "engine/storage/FileUtils.h"

std::shared_ptr<MoreAppParser> MoreAppParser::create(const std::string& url,
                                                     const std::string& archivePath,
                                                     const std::string& destination, int index,
                                                     const std::string& doneKey) {
    std::shared_ptr<MoreAppParser> parser(new MoreAppParser());
    parser->_url = url;
    parser->_archivePath = archivePath;
    parser->_destination = destination;
    parser->_index = index;
    parser->_doneKey = doneKey;
    parser->init();
    return parser;
}

bool MoreAppParser::init() {
    _downloader = std::make_shared<HttpDownloader>(_url, _archivePath, _destination);
    _progress = std::make_shared<LevelProgressManager>();
    // A half-unpacked folder from an earlier try is replaced as a whole.
    auto* files = engine::FileUtils::getInstance();
    if (HttpDownloader::isDirectory(_destination) && files->isDirectoryExist(_destination))
        files->removeDirectory(_destination);
    // The downloader keeps itself (and so this completion) alive while it runs; the completion
    // holds only what it needs, not the parser.
    const std::string doneKey = _doneKey;
    _downloader->getzipdata(
        _url, _archivePath, _destination,
        [doneKey](int, bool) { Utility::setboolDefaults(doneKey.c_str(), true); }, _progress);
    return true;
}

void MoreAppParser::onZipdownloadCompleted() {
    Utility::setboolDefaults(_doneKey.c_str(), true);
}
