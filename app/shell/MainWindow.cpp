#include "app/shell/MainWindow.h"

#include "ui/look/StrumwellLookAndFeel.h"
#include "app/shell/AppCommand.h"
#include "app/shell/QuitRequest.h"
#include "controller/core/SW.h"

StrumwellLookAndFeel& MainWindow::getStrumwellLookAndFeel()
{
    static StrumwellLookAndFeel lookAndFeel;
    return lookAndFeel;
}

MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xFFD3D3D3), juce::DocumentWindow::allButtons, true)
{
    auto& scheme = getStrumwellLookAndFeel();
    scheme.setUsingNativeAlertWindows (false);
    juce::LookAndFeel::setDefaultLookAndFeel (&scheme);

    // A native title bar shows nothing without a window manager; ours draws the title.
    setUsingNativeTitleBar (false);
    setContentOwned (new MainContentComponent(), true);
    setResizable (true, true);
    // The menu bar takes window height: keep the content at its own size.
    setMenuBar (this);
    // The limits hold for the content: our title bar and in-window menu bar come on top of them.
    const auto frame = getContentComponentBorder();
    setResizeLimits (minimumContentWidth + frame.getLeftAndRight(), minimumContentHeight + frame.getTopAndBottom(),
                     32768, 32768);
    setContentComponentSize (1280, 700);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    setApplicationCommandManagerToWatch (&getApplicationCommandManager());
    addKeyListener (getApplicationCommandManager().getKeyMappings());
}

MainWindow::~MainWindow()
{
    setMenuBar (nullptr);
    clearContentComponent();
    setApplicationCommandManagerToWatch (nullptr);
    destroyApplicationCommandManager();
}

MainContentComponent& MainWindow::getContent()
{
    return *static_cast<MainContentComponent*> (getContentComponent());
}

void MainWindow::closeButtonPressed()
{
    QuitRequest::run();
}

juce::StringArray MainWindow::getMenuBarNames()
{
    return { TRANS ("Edit"), TRANS ("Help") };
}

juce::PopupMenu MainWindow::getMenuForIndex (int index, const juce::String&)
{
    auto& commands = getApplicationCommandManager();
    juce::PopupMenu menu;
    if (index == 0)
    {
        menu.addCommandItem (&commands, AppCommand::undo);
        if (SW::getInstance()->getDeviceId() == 0x6E001000)
        {
            menu.addCommandItem (&commands, AppCommand::deviceSettings);
            menu.addCommandItem (&commands, AppCommand::allInitialize);
        }
        // No application menu on Linux: its entries end the Edit and Help menus.
        menu.addSeparator();
        menu.addCommandItem (&commands, AppCommand::preferences);
    }
    else if (index == 1)
    {
        menu.addCommandItem (&commands, AppCommand::manual);
        menu.addCommandItem (&commands, AppCommand::updateHistory);
        menu.addSeparator();
        menu.addCommandItem (&commands, AppCommand::about);
    }
    return menu;
}

void MainWindow::menuItemSelected (int, int) {}
