/*
 * Writes to a dot-prefixed sibling in the target's folder and moves it onto the target only when
 * the writer, the stream status and the file size all agree.
 */
#include "library/store/FileReplacer.h"

bool replaceFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer,
                            int bufferSize)
{
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".writing-"
                                                  + juce::String (juce::Time::currentTimeMillis()));
    bool written = false;
    juce::int64 length = 0;
    {
        // The inner scope closes the stream, so the size check and the move below see the finished
        // file.
        juce::FileOutputStream out (temporary, (size_t) bufferSize);
        if (out.openedOk())
        {
            written = writer (out);
            out.flush();
            written = written && out.getStatus().wasOk();
            length = out.getPosition();
        }
    }
    // The stream does not report a short write (a full disk): the size tells.
    written = written && temporary.getSize() == length;
    if (written && temporary.moveFileTo (target))
        return true;
    temporary.deleteFile();
    return false;
}
