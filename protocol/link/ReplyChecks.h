#pragma once

#include "protocol/link/Command.h"
#include "protocol/link/SysExMessage.h"

#include <cstddef>

// Checks that tie a reply to the request it answers, for Command::replyCheck. Each applies only
// to the replies of one template and compares them with what the run sent from the request
// template of the same index; a reply too short to tell is left to the template match.
namespace ReplyChecks
{
// The reply's bytes from replyFrom equal the request's from requestFrom, count of them (a patch
// dump names the slot the load asked for).
Command::ReplyCheck echoes (const SysExMessage& replyTemplate, size_t replyFrom, size_t requestFrom, size_t count);

// Every record of the reply (recordLength bytes each, from recordsFrom) names in its first byte a
// number between the request's bytes at firstAt and lastAt (display texts of the slots asked for).
Command::ReplyCheck recordsWithin (const SysExMessage& replyTemplate, size_t recordsFrom, size_t recordLength,
                                   size_t firstAt, size_t lastAt);
} // namespace ReplyChecks
