/*
 * Stores the patch being edited at a place in the bank, and turns bank indexes into the numbers
 * shown for them. Save sends the place to the device and leaves the bank's own update to the reply
 * handler. End reads the edit patch and its display values back, recounts effect usage and then
 * tells the delegates. The label code works on a copy of the numbering settings taken under
 * dataLock, and builds its text through formatPatchNumber.
 */
#include "controller/core/SW.h"
#include "controller/patches/PatchCommandIds.h"

using namespace PatchCommandIds;

void SW::Save (SaveCommand command, int index)
{
    if (command == SaveCommand::Save)
    {
        CommandRequest request;
        request.id = patchSave;
        {
            std::lock_guard<std::recursive_mutex> guard (dataLock);
            // A negative index stands for the place of the patch being edited.
            if (index < 0)
            {
                if (editingPatchLocked() == nullptr)
                    return; // nothing is being edited: nothing to store
                index = patchBank.editingIndex;
            }
            int bank = 0, column = 0;
            unsigned row = 0;
            if (! patchBank.getLocation ((unsigned) index, &bank, &row, &column))
                return;
            const unsigned parts[3] { (unsigned) bank, row, (unsigned) column };
            // Bank, row and column each go out as two 7-bit bytes, low part first: 200 becomes 72,
            // 1.
            for (size_t k = 0; k < 3; ++k)
            {
                request.params[2 * k] = (uint8_t) (parts[k] & 0x7F);
                request.params[2 * k + 1] = (uint8_t) ((parts[k] >> 7) & 0x7F);
            }
        }
        try
        {
            execute (request); // the reply handler takes in the stored block and the selection
        }
        catch (const std::exception&)
        {
            // The text is in the error list; the dialog sees no change.
        }
        return;
    }
    if (command == SaveCommand::End && index >= 0)
    {
        // The order matters: the delegates are told after the fresh dump and display values are
        // in. An exception in any step skips the rest, including the notification.
        try
        {
            CommandRequest dump;
            dump.id = fxEditPatchDump;
            execute (dump);
            requestDisplayParams (255, false, 0);
            countFxUsage (false);
            notifyAll ([] (StrumwellDeviceDelegate& d) { d.editingPatchChanged(); });
        }
        catch (const std::exception&)
        {
            // The text is in the error list.
        }
    }
}

std::string SW::patchNumberLabel (int index, std::string* columnText, std::string* rowText, std::string* bankText) const
{
    // Taking just the numbering fields keeps the patches from being copied and lets the formatting
    // run without the lock.
    PatchBank numbering;
    {
        std::lock_guard<std::recursive_mutex> guard (dataLock);
        numbering.patchesPerBank = patchBank.patchesPerBank;
        numbering.patchesPerRow = patchBank.patchesPerRow;
        numbering.numberingMode = patchBank.numberingMode;
        numbering.columnFormat = patchBank.columnFormat;
        numbering.rowFormat = patchBank.rowFormat;
        numbering.bankFormat = patchBank.bankFormat;
    }
    const auto mode = numbering.numberingMode;
    // These modes show a plain number and leave the three texts untouched. Index 4 gives "5" in
    // mode 2 and "4" otherwise.
    if (mode != 0 && mode != 3)
        return std::to_string (index + (mode == 2 ? 1 : 0));

    int bank = 0, column = 0;
    unsigned row = 0;
    if (index < 0 || ! numbering.getLocation ((unsigned) index, &bank, &row, &column))
        return std::to_string (index + 1);
    // Mode 3 shows the running index in place of the column, while bank and row still come from
    // the location.
    if (mode == 3)
        column = index;

    const auto& b = numbering.bankFormat;
    const auto& r = numbering.rowFormat;
    const auto& c = numbering.columnFormat;
    std::ostringstream label;
    formatPatchNumber (label, bank + b.offset, b.width, b.kind);
    formatPatchNumber (label, (int) row + r.offset, r.width, r.kind);
    formatPatchNumber (label, column + c.offset, c.width, c.kind);

    // A fresh stream for each piece keeps formatPatchNumber from putting a dash in front of it.
    const auto piece = [] (int value, int width, int kind) {
        std::ostringstream alone;
        formatPatchNumber (alone, value, width, kind);
        return alone.str();
    };
    if (bankText != nullptr)
        *bankText = piece (bank + b.offset, b.width, b.kind);
    if (rowText != nullptr)
        *rowText = piece ((int) row + r.offset, 3, r.kind);
    if (columnText != nullptr)
        *columnText = piece (column + c.offset, c.width, c.kind);
    return label.str();
}

void SW::formatPatchNumber (std::ostringstream& stream, int value, int width, int kind)
{
    if (kind == 0)
        return;
    std::string piece;
    if (kind == 1)
    {
        piece = std::to_string (value);
        if ((int) piece.size() < width)
            piece.insert (0, (size_t) (width - (int) piece.size()), '0');
    }
    else
    {
        // Letters count from 0: 0 is "a", 25 is "z", 26 is "aa" and 27 is "ab". Two letters reach
        // as far as 701, "zz".
        const char a = kind == 2 ? 'a' : 'A';
        if (value <= 25)
            piece = std::string (1, (char) (a + value));
        else
            piece = std::string { (char) (a + value / 26 - 1), (char) (a + value % 26) };
        if ((int) piece.size() < width)
            piece.insert (0, (size_t) (width - (int) piece.size()), ' ');
    }
    if (piece.empty())
        return;
    // The dash goes between parts that exist, so a part of kind 0 leaves no stray separator.
    if (! stream.str().empty())
        stream << '-';
    stream << piece;
}
