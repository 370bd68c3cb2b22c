/*
 * Keeps a short queue, in send order, of the selections the editor sent, so that a selection
 * reported by the device can be matched to one of them. An entry is open from its send until its
 * run ends, then lives on for a time window, and goes when its echo is taken, its window passes or
 * a selection on the device clears it. One mutex guards the queue in every public method.
 */
#include "controller/patches/EditorSelections.h"

#include <algorithm>

void EditorSelections::sent (int number, bool afterImport)
{
    std::lock_guard<std::mutex> guard (lock);
    // Expired entries go first, so a live one is pushed out only when 8 are still expected.
    dropExpired (Clock::now());
    if (selections.size() >= kept)
        selections.pop_front();
    selections.push_back ({ number, afterImport, true, {} });
}

void EditorSelections::ended (int number, int windowMs)
{
    std::lock_guard<std::mutex> guard (lock);
    // A negative window counts as 0, and the entry then expires at once.
    const auto until = Clock::now() + std::chrono::milliseconds (std::max (0, windowMs));
    for (auto& s : selections)
        if (s.number == number && s.open)
        {
            s.open = false;
            s.until = until;
            break;
        }
}

bool EditorSelections::takeEcho (int number)
{
    std::lock_guard<std::mutex> guard (lock);
    dropExpired (Clock::now());
    // Echoes come in the order the selections went out: the oldest one of that number.
    const auto it = std::find_if (selections.begin(), selections.end(), [number] (const Sent& s) { return s.number == number; });
    if (it == selections.end())
        return false;
    // Erasing makes each send answer for one echo: after two sends of 12, a third echo of 12 is
    // not taken.
    selections.erase (it);
    return true;
}

bool EditorSelections::followsImport (int number) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto now = Clock::now();
    // Searched from the newest back, unlike takeEcho; being const, it skips expired entries
    // instead of dropping them.
    for (auto it = selections.rbegin(); it != selections.rend(); ++it)
        if (it->number == number && (it->open || it->until > now))
            return it->afterImport;
    return false;
}

void EditorSelections::deviceSelected()
{
    std::lock_guard<std::mutex> guard (lock);
    // Open entries stay, since their echo can still come.
    selections.erase (std::remove_if (selections.begin(), selections.end(), [] (const Sent& s) { return ! s.open; }),
                      selections.end());
}

void EditorSelections::dropExpired (Clock::time_point now)
{
    selections.erase (std::remove_if (selections.begin(), selections.end(),
                                      [now] (const Sent& s) { return ! s.open && s.until <= now; }),
                      selections.end());
}
