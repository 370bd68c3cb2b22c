#pragma once

class MainWindow;

// What the IR page's screen states do before the picture: a pool seeded with a few IRs, the list
// scrolled to where factory and user rows meet, and (second form) the "Rename IR" dialog open.
namespace IrScreenSetUps
{
void showSlotsAndPool (MainWindow& window);
void showRenameDialog (MainWindow& window);
} // namespace IrScreenSetUps
