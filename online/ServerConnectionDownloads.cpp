#include "online/ServerConnection.h"

#include "online/Cache.h"
#include "online/ZipDirectory.h"

#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"

#include <map>
#include <stdexcept>

namespace
{
std::atomic<int32_t> downloadCounter { 0 };

// What any archive may unpack to whatever its ratio: small files of few distinct bytes pack tight.
constexpr juce::int64 unpackRatioAllowance = juce::int64 (1) << 20;

// The part of an entry name after its last separator; archives made elsewhere use "\".
// Worked out on the bytes: JUCE's character-wise string operations run past the end of a name
// that is not valid UTF-8, and an archive's names come from outside. Such a name gives an
// empty result, and the entry is skipped.
juce::String entryBaseName (const juce::String& name)
{
    const std::string bytes (name.toRawUTF8());
    const auto slash = bytes.find_last_of ("/\\");
    const auto base = slash == std::string::npos ? bytes : bytes.substr (slash + 1);
    if (! juce::CharPointer_UTF8::isValidString (base.c_str(), (int) base.size()))
        return {};
    return juce::String::fromUTF8 (base.c_str(), (int) base.size());
}

// Whether the directory's record of entry i is this entry and stores this checksum. A record
// that the reader cannot pair with the entry fails it: unchecked is not taken as good.
bool matchesDirectory (const std::optional<std::vector<ZipDirectory::Entry>>& directory, int i,
                       const juce::ZipFile::ZipEntry& entry, uint32_t crc)
{
    if (! directory.has_value() || i < 0 || (size_t) i >= directory->size())
        return false;
    const auto& record = (*directory)[(size_t) i];
    // The name decoded as juce::ZipFile decodes it.
    const auto name = juce::String::fromUTF8 (reinterpret_cast<const char*> (record.name.data()), (int) record.name.size());
    return record.uncompressedSize == (uint32_t) entry.uncompressedSize && record.crc == crc && name == entry.filename;
}
} // namespace

void ServerConnection::fail (const std::string& text)
{
    addError (text);
    throw std::runtime_error (text);
}

juce::StringArray ServerConnection::DownloadAndUnzip (std::string address, std::string destination)
{
    return DownloadAndUnpack (std::move (address), std::move (destination), ArchiveFolders::flatten).written;
}

juce::StringArray ServerConnection::UnzipArchive (const juce::File& archive, std::string destination,
                                                  const std::string& address)
{
    return UnpackArchive (archive, std::move (destination), address, ArchiveFolders::flatten).written;
}

ServerConnection::Unpacked ServerConnection::DownloadAndUnpack (std::string address, std::string destination,
                                                                ArchiveFolders folders)
{
    if (getStatus() == ServerStatus::Failed)
        fail ("Unable to download - server is in an error state");

    // In the cache folder, named with this process's id: removed on every way out below, and by
    // the left-over sweep of a later run when this process was killed meanwhile.
    const auto counter = downloadCounter++;
    const auto download = Cache::TemporaryDownloadFile (counter);
    struct Remove
    {
        const juce::File& file;
        ~Remove() { file.deleteFile(); }
    } remove { download };
    {
        // Read on this thread, as the list texts are, so that Stop and the limits can cancel it.
        juce::FileOutputStream out (download);
        if (! out.openedOk())
        {
            debugLog ("Unable to download %s: cannot write %s\n", address.c_str(), download.getFullPathName().toRawUTF8());
            fail ("Unable to download - no connection");
        }
        const auto reply = httpGet (address, downloadLimits(), &out);
        out.flush();
        if (! reply.failure.empty())
            debugLog ("Unable to download %s: %s\n", address.c_str(), reply.failure.c_str());
        if (! reply.connected)
            fail ("Unable to download - no connection");
        // An error page is never taken for the archive.
        if (! reply.succeeded() || ! out.getStatus().wasOk())
            fail ("Unable to download file: " + address);
    }
    return UnpackArchive (download, destination, address, folders);
}

ServerConnection::Unpacked ServerConnection::UnpackArchive (const juce::File& archive, std::string destination,
                                                            const std::string& address, ArchiveFolders folders)
{
    juce::ZipFile zip (archive);
    const int count = zip.getNumEntries();
    if (count == 0)
        fail ("Unknown format of " + address + " - 0 zip file entries: " + std::to_string (count));
    // The stored checksums, which juce::ZipFile keeps to itself.
    const auto directory = ZipDirectory::read (archive);

    // An existing folder takes every entry under its base name, a single one too.
    const juce::File destinationFile (juce::String::fromUTF8 (destination.c_str()));
    const bool intoFolder = destinationFile.isDirectory();
    if ((count > 1 || folders == ArchiveFolders::keepApart) && ! intoFolder)
        fail ("Multiple (" + std::to_string (count) + ") entries in " + address + ". But input path (" + destination
              + ") isn't a directory!");
    if (intoFolder && ! destination.empty() && destination.back() != '/' && destination.back() != '\\')
        destination += "/";

    // What the archive says its entries unpack to, bounded before anything is written; the
    // unpacking itself never takes more than an entry says (a bomb that lies stops there).
    const auto archiveSize = std::max<juce::int64> (archive.getSize(), 1);
    const auto ratioAllowance = (juce::int64) unpackRatioAllowance
                                + (juce::int64) (options.maxUnpackRatio * (double) archiveSize);
    juce::int64 statedTotal = 0;
    for (int i = 0; i < count; ++i)
        statedTotal += std::max<juce::int64> (zip.getEntry (i)->uncompressedSize, 0);
    if (statedTotal > options.maxUnpackedBytes)
        fail ("Unable to uncompress " + address + ": it unpacks to more than "
              + std::to_string (options.maxUnpackedBytes >> 20) + " MiB");
    if (statedTotal > ratioAllowance)
        fail ("Unable to uncompress " + address + ": it unpacks to more than "
              + juce::String (options.maxUnpackRatio).toStdString() + " times its size");

    Unpacked unpacked;
    auto& written = unpacked.written;
    // keepApart: the sub-folder of each folder the archive names, by that folder's name in it.
    std::map<std::string, juce::File> subFolders;
    const auto folderFor = [&] (const juce::String& entryName) {
        if (folders == ArchiveFolders::flatten)
            return destinationFile;
        const std::string bytes (entryName.toRawUTF8());
        const auto slash = bytes.find_last_of ("/\\");
        const auto key = slash == std::string::npos ? std::string() : bytes.substr (0, slash);
        auto found = subFolders.find (key);
        if (found == subFolders.end())
            found = subFolders.emplace (key, destinationFile.getChildFile (juce::String ((int) subFolders.size() + 1))).first;
        return found->second;
    };
    const auto skip = [&] (const juce::String& entryName, const char* why) {
        debugLog ("Skipped %s of %s: %s\n", entryName.toRawUTF8(), address.c_str(), why);
        unpacked.skipped.add (entryName);
    };

    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto folder = intoFolder ? folderFor (entry->filename) : destinationFile;
        const auto target = intoFolder ? juce::File (folder.getFullPathName() + "/" + entryBaseName (entry->filename))
                                       : destinationFile;
        // A folder's own record holds nothing to write.
        if (entry->filename.endsWithChar ('/') && entry->uncompressedSize == 0)
            continue;
        // An entry lands directly in its folder or not at all: a name that is empty or white
        // space alone (a damaged directory record) would stand for the folder itself, and the
        // folder would be replaced by a file.
        const auto name = target.getFileName();
        if (intoFolder && (target.getParentDirectory() != folder || name.isEmpty()))
        {
            skip (entry->filename, "no usable file name");
            continue;
        }
        if (name.startsWithChar ('.'))
            continue; // hidden files of the archiver's
        if (entry->uncompressedSize == 0)
        {
            skip (entry->filename, "it is empty");
            continue;
        }
        // Flattening can give two entries one base name: the first one written stays.
        if (written.contains (target.getFullPathName()))
        {
            skip (entry->filename, "a file of that name was already written");
            continue;
        }
        if (folder != destinationFile && ! folder.isDirectory() && ! folder.createDirectory())
            fail ("Unable to save uncompressed data to file: " + target.getFullPathName().toStdString());

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr)
            fail ("Unable to uncompress " + address);

        // Unpacked beside the target and put in its place only when whole: a damaged entry, a
        // full disk or a kill leaves the file that was there.
        int64_t copied = 0;
        uint32_t crc = 0;
        bool damaged = false;
        const auto result = CheckedFileWriter::write (
            target,
            [&] (juce::OutputStream& out) {
                std::vector<char> buffer (32768);
                // One byte beyond the stated size is enough to see that the entry lies.
                while (copied <= entry->uncompressedSize)
                {
                    const auto wanted = (int) std::min<int64_t> ((int64_t) buffer.size(), entry->uncompressedSize + 1 - copied);
                    const int got = in->read (buffer.data(), wanted);
                    if (got <= 0)
                        break;
                    crc = ZipDirectory::updateCrc (crc, buffer.data(), (size_t) got);
                    copied += got;
                    if (! out.write (buffer.data(), (size_t) got))
                        return false;
                }
                return true;
            },
            [&] (const juce::File&) {
                // A damaged entry inflates to fewer (or more) bytes than the archive says, or to
                // other bytes than it stored the checksum of.
                damaged = copied != entry->uncompressedSize || ! matchesDirectory (directory, i, *entry, crc);
                return damaged ? juce::Result::fail ("the entry is damaged") : juce::Result::ok();
            });
        if (damaged)
            fail ("Unable to uncompress " + address);
        if (result.failed())
        {
            debugLog ("%s\n", result.getErrorMessage().toRawUTF8());
            fail ("Unable to save uncompressed data to file: " + target.getFullPathName().toStdString());
        }

        written.add (target.getFullPathName());
        debugLog ("Wrote local file: %s\n", target.getFullPathName().toRawUTF8());
    }
    return unpacked;
}
