/*
 * Holds the language choice in one process-wide atomic, so no lock is needed.
 */
#include "protocol/support/LanguageFlag.h"

#include <atomic>

namespace
{
std::atomic<bool> english { true };
}

bool LanguageFlag::isEnglish()
{
    return english.load();
}

void LanguageFlag::setEnglish (bool value)
{
    english = value;
}
