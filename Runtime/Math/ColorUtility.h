// HTML colour texts ("red", "#F008") and black-body colours of a temperature in kelvin.
#pragma once

#include "Runtime/Math/Color.h"

class EngineString;

bool TryParseHtmlColor(const EngineString& text, ColorRGBA32& out);
bool TryParseHtmlColor(const char* text, ColorRGBA32& out);
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);
