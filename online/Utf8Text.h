#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Text from outside (server lists, cached copies): UTF-8 up to the first zero byte, a leading
// byte-order mark dropped. Bytes that are not valid UTF-8 give an empty text, never a broken string.
juce::String decodeUtf8Text (const void* data, size_t size);
