/*
 * Reads a parameter change field by field from byte 5; each read advances the cursor, so the order
 * of statements is the message layout.
 */
#include "controller/patches/ParamChangeMessage.h"

ParamChangeMessage ParamChangeMessage::read (const SysExMessage& message)
{
    uint32_t cursor = originPosition;
    ParamChangeMessage change;
    change.origin = message.readByte (cursor);
    change.target = message.readByte (cursor);
    change.param = message.readByte (cursor);
    change.value = message.readUint32L7 (cursor);
    return change;
}
