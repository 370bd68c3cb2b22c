// Effect-module pictures come from downloaded and device-read modules.
#include "FuzzTarget.h"
#include "protocol/effects/BmpImage.h"

// Decodes the input as a picture and, if it is accepted, reads every seventh pixel in both
// directions.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    bmpWarnings = false;
    BmpImage image;
    if (image.readFromMemory (data, size))
    {
        const auto w = image.getWidth(), h = image.getHeight();
        // volatile keeps the compiler from dropping the additions, whose result is otherwise
        // unused.
        volatile int sum = 0;
        for (int x = 0; x < w; x += 7)
            for (int y = 0; y < h; y += 7)
                sum = sum + image.getPixel (x, y).green;
    }
    return 0;
}
