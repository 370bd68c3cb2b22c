#include "app/shell/StrumwellApplication.h"

START_JUCE_APPLICATION (StrumwellApplication)
