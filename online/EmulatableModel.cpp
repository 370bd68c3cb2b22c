/*
 * Derives a cache file name from an archive address; only the last extension is replaced, so
 * "a.b.zip" gives "a.b.bin".
 */
#include "online/EmulatableModel.h"

#include "protocol/support/AppUtils.h"

std::string EmulatableModel::binFileFor (const std::string& allPatchAddress)
{
    const auto name = fileNameFromPath (allPatchAddress);
    const auto dot = name.find_last_of ('.');
    return (dot == std::string::npos ? name : name.substr (0, dot)) + ".bin";
}
