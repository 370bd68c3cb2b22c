#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The one writer of files that hold the user's data or the program's state. A write goes to a
// temporary sibling (".<name>.writing-<pid>-<counter>"), checks every write's result and the final
// size, flushes and fsyncs, then rename(2)s over the target, so the target is never missing: a
// failure at any step removes the temporary, leaves the old target as it was and is returned with
// a message naming the file and the cause. Missing parent folders are made.
class CheckedFileWriter
{
public:
    // Writes the file's bytes; returns false when one of its writes failed. What it throws goes
    // on to the caller, the temporary removed.
    using Body = std::function<bool (juce::OutputStream&)>;
    // Run on the synced temporary just before the rename; a failed check fails the write.
    using Check = std::function<juce::Result (const juce::File& temporary)>;

    static juce::Result write (const juce::File& target, const Body& body);
    static juce::Result write (const juce::File& target, const Body& body, const Check& check);
    static juce::Result writeData (const juce::File& target, const void* data, size_t size);
    // The text's UTF-8 bytes, as they are.
    static juce::Result writeText (const juce::File& target, const juce::String& text);
    // Streams source into the temporary and compares it with the source (size and bytes) before
    // the rename. A source that is not a regular file is refused.
    static juce::Result copyFile (const juce::File& source, const juce::File& target);

    // The temporary file that a body's stream writes (after the rename, the target is that same
    // file system object); an empty file for any other stream.
    static juce::File temporaryFileOf (const juce::OutputStream& stream);

    // True for this writer's own temporary files.
    static bool isTemporaryName (const juce::String& fileName);
    // Removes the temporaries in folder (not its sub-folders) whose writing process is gone;
    // returns how many.
    static int removeLeftovers (const juce::File& folder);

    // Test seam: the hook is asked before each step (and once more just before the rename);
    // returning false makes that step fail as if its system call had failed. Empty by default.
    enum class Step
    {
        open,
        write,
        flush,
        sync,
        rename
    };
    static void setFaultHook (std::function<bool (Step)> hook);
};
