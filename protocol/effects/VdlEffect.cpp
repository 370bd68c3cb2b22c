/*
 * Derives an effect's display, file and version texts from its fields, and moves a new record to
 * queued before handing it to the registry's loader.
 */
#include "protocol/effects/VdlEffect.h"

#include "protocol/effects/EffectRegistry.h"

namespace
{
bool isAsciiSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

std::string effectBaseName (const std::string& fileName)
{
    // Only the last dot counts: "a.b.VD2" gives "a.b", and ".VD2" gives an empty name.
    const auto dot = fileName.rfind ('.');
    return dot == std::string::npos ? fileName : fileName.substr (0, dot);
}

std::string makeEffectFileName (const std::string& name)
{
    return effectBaseName (name) + ".VD2";
}

std::string effectListVersionText (const VdlEffect& effect)
{
    return effect.serverVersionText.empty() ? effect.deviceVersionText : effect.serverVersionText;
}

void trimWhitespace (std::string& text)
{
    size_t end = text.size();
    while (end > 0 && isAsciiSpace (text[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && isAsciiSpace (text[start]))
        ++start;
    // For text of white space alone end reaches 0 and start stays 0, which leaves an empty string.
    text = text.substr (start, end - start);
}

std::string VdlEffect::getDisplayName (bool trim) const
{
    auto text = name.empty() ? effectBaseName (fileName) : name;
    if (trim)
        trimWhitespace (text);
    return text;
}

std::string VdlEffect::getFileBaseName (const std::string& otherName) const
{
    return effectBaseName (otherName.empty() ? fileName : otherName);
}

void VdlEffect::startLoading()
{
    int expected = loadNew;
    // The exchange lets one caller through; the others return at once, without waiting for the
    // load.
    if (! loadState.compare_exchange_strong (expected, loadQueued))
        return;

    try
    {
        EffectRegistry::instance().startLoader (*this);
    }
    catch (...)
    {
        // Left at queued, the record would look unfinished to isLoadFinished() although no thread
        // is loading it.
        loadState = loadFailed;
        throw;
    }
}

bool VdlEffect::isLoadFinished() const
{
    const int state = loadState.load();
    return state == loaded || state == loadFailed;
}
