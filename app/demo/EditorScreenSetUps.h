#pragma once

class MainWindow;

// What the Editor page's screen states do before the picture: the page refreshed to the editing
// patch, then the clip mode with the first two units selected, or the tuner shown.
namespace EditorScreenSetUps
{
void showClipSelection (MainWindow& window);
void showTuner (MainWindow& window);
} // namespace EditorScreenSetUps
