/*
 * Builds predicates that compare a received reply with the request body the run sent at the same
 * index. True means no objection: a reply of another template, a missing request body or too few
 * bytes all pass, and false needs an actual mismatch. The lambdas hold the template by value, so
 * they can outlive the caller's copy.
 */
#include "protocol/link/ReplyChecks.h"

#include <algorithm>

namespace
{
// The body the run sent from the request template of the reply's index, or null.
const std::vector<uint8_t>* sentFor (const Command& run, uint32_t replyIndex)
{
    if (replyIndex >= run.sentBodies.size() || run.sentBodies[replyIndex].empty())
        return nullptr;
    return &run.sentBodies[replyIndex];
}

// Template equality skips placeholder bytes, so a reply that has already captured values still
// equals its template.
bool appliesTo (const Command& run, uint32_t replyIndex, const SysExMessage& replyTemplate)
{
    return replyIndex < run.replies.size() && run.replies[replyIndex] == replyTemplate;
}
} // namespace

namespace ReplyChecks
{
Command::ReplyCheck echoes (const SysExMessage& replyTemplate, size_t replyFrom, size_t requestFrom, size_t count)
{
    return [replyTemplate, replyFrom, requestFrom, count] (const Command& run, uint32_t index, const uint8_t* body,
                                                           size_t size) {
        if (! appliesTo (run, index, replyTemplate))
            return true;
        // Both lengths are checked before the comparison: with replyFrom 8, requestFrom 6 and
        // count 2, the reply needs 10 bytes and the request 8.
        const auto* sent = sentFor (run, index);
        if (sent == nullptr || sent->size() < requestFrom + count || size < replyFrom + count)
            return true;
        return std::equal (body + replyFrom, body + replyFrom + count, sent->begin() + (std::ptrdiff_t) requestFrom);
    };
}

Command::ReplyCheck recordsWithin (const SysExMessage& replyTemplate, size_t recordsFrom, size_t recordLength,
                                   size_t firstAt, size_t lastAt)
{
    return [replyTemplate, recordsFrom, recordLength, firstAt, lastAt] (const Command& run, uint32_t index,
                                                                        const uint8_t* body, size_t size) {
        // A zero record length would never advance the loop below.
        if (! appliesTo (run, index, replyTemplate) || recordLength == 0)
            return true;
        const auto* sent = sentFor (run, index);
        if (sent == nullptr || sent->size() <= std::max (firstAt, lastAt))
            return true;
        const uint8_t first = (*sent)[firstAt], last = (*sent)[lastAt];
        // An incomplete record at the end is skipped: from 6 with length 10 and size 30, the
        // records at 6 and 16 are checked, while 26 + 10 exceeds 30.
        for (size_t at = recordsFrom; at + recordLength <= size; at += recordLength)
            if (body[at] < first || body[at] > last)
                return false;
        return true;
    };
}
} // namespace ReplyChecks
