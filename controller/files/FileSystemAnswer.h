#pragma once

#include "protocol/link/Command.h"
#include "protocol/link/SysExMessage.h"

#include <cstdint>
#include <string>

// Reading the device's file-system answers, and the moves the transfer steps share. A data
// answer is M ch 6E 60 04, the code answered (position 5), four bytes, then its data (position
// 10); a status answer is M 00 6E 60 03 and a signed 32-bit status.
namespace FileSystemAnswer
{
constexpr uint32_t codeAt = 5;
constexpr uint32_t dataAt = 10;
constexpr uint8_t openCode = 0x20;

bool isStatus (const SysExMessage& reply);
bool isData (const SysExMessage& reply);
uint8_t codeOf (const SysExMessage& reply);

// Keeps the first failure of a transfer in the command's work text, for its caller.
void noteFailure (Command& command, const std::string& text);
// The close goes out next, with the handle the open gave (zeros when it gave none).
void goToClose (Command& command, uint32_t closeIndex);
// Nothing more goes out in this run.
void stopSending (Command& command);
} // namespace FileSystemAnswer
