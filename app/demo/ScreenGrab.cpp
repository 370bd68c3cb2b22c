/*
 * Copies pixels from the X root window and pastes them into a component snapshot where the web
 * views stand. The component tree is searched for web views, and each showing one is grabbed by
 * its screen bounds. As the pixels come from the screen, whatever covers a view there is copied
 * with it.
 */
#include "app/demo/ScreenGrab.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ScreenGrab
{
juce::Image grab (juce::Rectangle<int> area)
{
    // Null opens the display named by the DISPLAY variable. The connection belongs to this call
    // and is closed before it returns.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    // XGetImage raises an error for an area reaching outside the root window, so it is clipped
    // first. On a screen 1280 wide, an area at x 1200 and 200 wide keeps 80 columns; one wholly
    // outside becomes empty and the result stays invalid.
    area = area.getIntersection ({ 0, 0, attributes.width, attributes.height });
    juce::Image result;
    if (! area.isEmpty())
        if (XImage* shot = XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                      (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    // 24-bit TrueColor, as Xvfb and ordinary desktops run.
                    const auto p = XGetPixel (shot, x, y);
                    // For example 0x3366CC gives red 0x33, green 0x66 and blue 0xCC.
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                               (juce::uint8) (p & 0xff)));
                }
            XDestroyImage (shot);
        }
    XCloseDisplay (display);
    return result;
}

namespace
{
// Goes through all levels and adds hidden views too; the caller skips those.
void collect (juce::Component& c, juce::Array<juce::WebBrowserComponent*>& out)
{
    if (auto* view = dynamic_cast<juce::WebBrowserComponent*> (&c))
        out.add (view);
    for (auto* child : c.getChildren())
        collect (*child, out);
}
} // namespace

void drawWebViews (juce::Component& window, juce::Image& image)
{
    juce::Array<juce::WebBrowserComponent*> views;
    collect (window, views);
    juce::Graphics g (image);
    for (auto* view : views)
    {
        if (! view->isShowing())
            continue;
        // Grabbed by screen position but drawn relative to the window: a view at screen x 300 in a
        // window at 100 lands at 200.
        const auto shot = grab (view->getScreenBounds());
        if (shot.isValid())
            g.drawImageAt (shot, view->getScreenX() - window.getScreenX(), view->getScreenY() - window.getScreenY());
    }
}
} // namespace ScreenGrab
