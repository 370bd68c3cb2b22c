/*
 * Names the command ids that callers put into a request to choose what is sent or listened for,
 * and the template numbers used to tell replies apart.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The ids of the patch and effect-information commands of the command table.
namespace PatchCommandIds
{
// Some ids extend another by one hex digit, as 0x45 and 0x45A to 0x45C, and are separate commands:
// compare whole ids, never a prefix or masked part.
constexpr int64_t patchInfo = 0x44;
constexpr int64_t patchLoad = 0x46;
constexpr int64_t patchWrite = 0x45;
constexpr int64_t patchWriteOnly = 0x45B;
constexpr int64_t importClipboard = 0x45A;
constexpr int64_t getSelected = 0x33;
constexpr int64_t selectEditor = 0xB0C0;
constexpr int64_t paramChange = 0x6403;
constexpr int64_t paramChange2 = 0x26403;
constexpr int64_t paramChangeListen = 0x6403D;
constexpr int64_t paramChange2Listen = 0x26403D;
constexpr int64_t typeChange = 0x6403C;
constexpr int64_t typeChange2 = 0x26403C;
constexpr int64_t paramScroll = 0x6403A;
constexpr int64_t paramScroll2 = 0x26403A;
constexpr int64_t paramEdit = 0x6403B;
constexpr int64_t paramEdit2 = 0x26403B;
constexpr int64_t changeListen = 0x6412;
constexpr int64_t selectionListen = 0xB0C0A;
constexpr int64_t patchSave = 0x640D;
constexpr int64_t patchDump = 0x45C;
constexpr int64_t patchDelete = 0xF0001F;

constexpr int64_t fxProductInfo = 0x6411;
constexpr int64_t fxParamInfo = 0x6404;
constexpr int64_t fxGlobalData = 0x640A;
constexpr int64_t fxEditPatchDump = 0x6413;
constexpr int64_t fxDisplayParam = 0x6402;

// Template numbers the handlers compare replies with.
constexpr size_t statusTemplate = 0;
constexpr size_t effectMessageTemplate = 37;
constexpr size_t editBufferTemplate = 41;
constexpr size_t patchDataTemplate = 47;
// The two parameter-change forms have their own template numbers, so a comparison with 53 does not
// match a reply of the second form, 54.
constexpr size_t paramChangeTemplate = 53;
constexpr size_t paramChange2Template = 54;
} // namespace PatchCommandIds
