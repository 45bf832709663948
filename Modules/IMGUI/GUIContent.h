// What a GUI control shows: its text, its tooltip and an image (a texture's instance id). The
// managed GUIContent is copied into owned strings, because managed code may run (and change or
// collect the strings) between the conversion and the drawing.
#pragma once

#include "Runtime/Mono/UTF16String.h"

#include <cstdint>

typedef struct _MonoObject MonoObject;

struct GUIContent
{
    GUIContent() = default;
    // The strings' own copy constructor would share the buffer: copies own theirs.
    GUIContent(const GUIContent& other) : text(other.text, kMemUTF16String), tooltip(other.tooltip, kMemUTF16String), image(other.image) {}
    GUIContent& operator=(const GUIContent& other)
    {
        text = other.text;
        tooltip = other.tooltip;
        image = other.image;
        return *this;
    }

    UTF16String text;
    UTF16String tooltip;
    int32_t image = 0;

    bool HasText() const { return text.GetText() != nullptr && text.GetLength() > 0; }
    bool HasTooltip() const { return tooltip.GetText() != nullptr && tooltip.GetLength() > 0; }
};

// The program's one temporary content, overwritten by every conversion (main thread only).
GUIContent& GetTemporaryGUIContent();
// A null content warns "GUIContent is null. Use GUIContent.none." and gives empty content.
GUIContent& GUIContentFromManaged(MonoObject* content);
void GUIContentFromManagedInto(MonoObject* content, GUIContent& into);
// Sets the content from plain values (native callers and tests).
void SetGUIContent(GUIContent& into, const char* text, const char* tooltip, int32_t image);
