// Writes the content folder's answers as a static site: each protocol reply as a file at its
// .php path with the published base address filled in, a copy of files/, and beside every
// archive its SHA-256 (NAME.zip.sha256, in sha256sum's form).
#pragma once

#include <filesystem>
#include <string>

#include "ContentFolder.h"

// Returns false with a reason on the first write that fails; reports what it wrote in count.
bool exportSite(const ContentFolder& content, const std::filesystem::path& outDir,
                const std::string& baseUrl, size_t& count, std::string& error);
