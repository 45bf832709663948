/* The start-up configuration dialog library's interface: plain C, 32-bit on the product build.
   The library exports "SetupKavriCallbacks" (the eleven callbacks, in this order) and
   "LoadZovoziVavodireWindow" (library handle, title, default banner path, custom banner path). */
#ifndef KAVRI_CONFIGURATION_DIALOG_INTERFACE_H
#define KAVRI_CONFIGURATION_DIALOG_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each text buffer of GetInputItem holds 8191 characters and a terminating zero. */
#define KAVRI_DIALOG_TEXT_CAPACITY 8192

typedef struct KavriDialogResolution
{
    int32_t width;
    int32_t height;
} KavriDialogResolution;

typedef struct KavriDialogResolutionList
{
    const KavriDialogResolution* entries;
    int32_t count;
} KavriDialogResolutionList;

typedef struct KavriDialogStringList
{
    const char* const* strings;
    int32_t count;
} KavriDialogStringList;

typedef void (*KavriGetInputItemCallback)(int32_t item, char* name, char* primary, char* alternative);
typedef int32_t (*KavriRebindInputItemCallback)(int32_t item, int32_t alternative);
typedef const KavriDialogResolutionList* (*KavriGetResolutionListCallback)(int32_t display);
typedef void (*KavriGetSavedResolutionCallback)(int32_t* width, int32_t* height, int32_t* windowed);
typedef void (*KavriSaveResolutionCallback)(int32_t width, int32_t height, int32_t windowed);
typedef const KavriDialogStringList* (*KavriGetNamesCallback)(void);
typedef int32_t (*KavriGetSavedIntCallback)(void);
typedef void (*KavriSaveIntCallback)(int32_t value);

typedef void (*KavriSetupCallbacksFunction)(KavriGetInputItemCallback getInputItem, KavriRebindInputItemCallback rebindInputItem,
    KavriGetResolutionListCallback getResolutionList, KavriGetSavedResolutionCallback getSavedResolution,
    KavriSaveResolutionCallback saveResolution, KavriGetNamesCallback getQualityNames, KavriGetSavedIntCallback getSavedQuality,
    KavriSaveIntCallback saveQuality, KavriGetNamesCallback getDisplayNames, KavriGetSavedIntCallback getSavedMonitor,
    KavriSaveIntCallback saveMonitor);
typedef void (*KavriLoadDialogWindowFunction)(void* library, const char* title, const char* defaultBanner, const char* customBanner);

#ifdef __cplusplus
}
#endif

#endif
