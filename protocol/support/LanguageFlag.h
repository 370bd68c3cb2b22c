#pragma once

// Which language the device texts are read and written in: English ("TXE1") or Japanese
// ("TXJ1"). The server connection sets it whenever it learns the user's choice; patch parsing
// reads it, so parsing on the MIDI thread never waits on another object's lock. English until set.
class LanguageFlag
{
public:
    static bool isEnglish();
    static void setEnglish (bool english);
};
