#include "protocol/support/SettingsFile.h"

#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/CheckedFileWriter.h"
#include "protocol/support/DebugLog.h"
#include "protocol/support/Utf8Check.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
} // namespace

namespace
{
// JUCE's single-line writer dereferences a null line end for an element that follows text in
// its parent; the program never writes mixed content, so such a value is damage.
bool hasMixedContent (const juce::XmlElement& element)
{
    bool afterText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || hasMixedContent (*child))
            return true;
    }
    return false;
}
} // namespace

bool SettingsFile::parse (const void* data, size_t size, juce::StringPairArray& values)
{
    if (data == nullptr || size == 0 || size > sizeLimit)
        return false;
    // Only UTF-8 text is a settings file (JUCE's string code must never see other bytes).
    const auto* bytes = static_cast<const char*> (data);
    if (std::memchr (bytes, 0, size) != nullptr || ! Utf8Check::isWellFormed (bytes, size))
        return false;
    // JUCE's reader can loop for ever on a processing instruction inside the document; the
    // settings file holds none but its leading declaration, so a text with more is damaged.
    const std::string_view text (bytes, size);
    const auto declaration = text.find ("<?");
    if (declaration != std::string_view::npos
        && (text.find_first_not_of (" \t\r\n\xEF\xBB\xBF") != declaration || text.find ("<?", declaration + 2) != std::string_view::npos))
        return false;
    juce::XmlDocument document (juce::String::fromUTF8 (bytes, (int) size));
    const auto root = document.getDocumentElementIfTagMatches (fileTag);
    if (root == nullptr)
        return false;
    for (auto* value : root->getChildWithTagNameIterator (valueTag))
    {
        const auto name = value->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        if (hasMixedContent (*value))
            return false;
        values.set (name, value->getFirstChildElement() != nullptr
                              ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute (valueAttribute));
    }
    return true;
}

juce::String SettingsFile::toXml (const juce::StringPairArray& values)
{
    juce::XmlElement document (fileTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, values.getAllKeys()[i]);
        // A value that reads as XML is stored as XML, as JUCE's own writer does.
        if (auto element = juce::parseXML (values.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute (valueAttribute, values.getAllValues()[i]);
    }
    return document.toString();
}

bool SettingsFile::setAsideIfDamaged (const juce::File& file, juce::File& keptAs)
{
    keptAs = file;
    if (! file.exists() && ! file.isSymbolicLink())
        return false;
    juce::MemoryBlock bytes;
    const auto read = BoundedFileReader::read (file, sizeLimit, bytes);
    juce::StringPairArray values;
    if (read.wasOk() && parse (bytes.getData(), bytes.getSize(), values))
        return false;

    debugLog ("Settings: %s does not read (%s)\n", file.getFullPathName().toRawUTF8(),
              read.failed() ? read.getErrorMessage().toRawUTF8() : "not a settings file");
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged-" + stamp
                                                + (attempt > 0 ? "-" + juce::String (attempt) : juce::String()));
        if (aside.exists() || aside.isSymbolicLink())
            continue;
        // rename(2) moves a link or a FIFO as it is, without opening it.
        if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
        {
            keptAs = aside;
            debugLog ("Settings: the damaged file was kept as %s\n", aside.getFullPathName().toRawUTF8());
        }
        break;
    }
    return true;
}

juce::Result SettingsFile::save (juce::PropertiesFile& properties)
{
    juce::String text;
    {
        const juce::ScopedLock lock (properties.getLock());
        text = toXml (properties.getAllProperties());
        properties.setNeedsToBeSaved (false);
    }
    const auto written = CheckedFileWriter::writeText (properties.getFile(), text);
    if (written.failed())
    {
        // Saved again at the next change or at the end.
        properties.setNeedsToBeSaved (true);
        debugLog ("Settings: %s\n", written.getErrorMessage().toRawUTF8());
    }
    return written;
}
