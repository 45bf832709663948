/* A stand-in configuration dialog library: no window. "LoadZovoziVavodireWindow" calls each of
   the eleven callbacks once (the binding rows as many times as KAVRI_DIALOG_ROWS says, 1 without
   it), writes what they answered to the file named by the environment variable
   KAVRI_DIALOG_RESULTS, and saves 1280 x 720 windowed, quality 2 and monitor 1 as a user's choice
   would. */
#include "Runtime/Player/ConfigurationDialogInterface.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Plays the part of a dialog by driving the host's callbacks and logging the answers as text.
   SetupKavriCallbacks must run first: it stores the callbacks in these statics, and
   LoadZovoziVavodireWindow calls straight through them. That function queries everything, writes
   one report, and only then saves its fixed choices, so the report shows the settings as they were
   before. */
static KavriGetInputItemCallback s_GetInputItem;
static KavriRebindInputItemCallback s_RebindInputItem;
static KavriGetResolutionListCallback s_GetResolutionList;
static KavriGetSavedResolutionCallback s_GetSavedResolution;
static KavriSaveResolutionCallback s_SaveResolution;
static KavriGetNamesCallback s_GetQualityNames;
static KavriGetSavedIntCallback s_GetSavedQuality;
static KavriSaveIntCallback s_SaveQuality;
static KavriGetNamesCallback s_GetDisplayNames;
static KavriGetSavedIntCallback s_GetSavedMonitor;
static KavriSaveIntCallback s_SaveMonitor;

/* Exported explicitly, so it can be looked up by name even in a build that hides symbols by
   default. Several parameters share a type, such as the two KavriGetNamesCallback ones, so
   swapping them would compile without complaint; the order must match the caller's. */
__attribute__((visibility("default"))) void SetupKavriCallbacks(KavriGetInputItemCallback getInputItem,
    KavriRebindInputItemCallback rebindInputItem, KavriGetResolutionListCallback getResolutionList,
    KavriGetSavedResolutionCallback getSavedResolution, KavriSaveResolutionCallback saveResolution, KavriGetNamesCallback getQualityNames,
    KavriGetSavedIntCallback getSavedQuality, KavriSaveIntCallback saveQuality, KavriGetNamesCallback getDisplayNames,
    KavriGetSavedIntCallback getSavedMonitor, KavriSaveIntCallback saveMonitor)
{
    s_GetInputItem = getInputItem;
    s_RebindInputItem = rebindInputItem;
    s_GetResolutionList = getResolutionList;
    s_GetSavedResolution = getSavedResolution;
    s_SaveResolution = saveResolution;
    s_GetQualityNames = getQualityNames;
    s_GetSavedQuality = getSavedQuality;
    s_SaveQuality = saveQuality;
    s_GetDisplayNames = getDisplayNames;
    s_GetSavedMonitor = getSavedMonitor;
    s_SaveMonitor = saveMonitor;
}

/* Buffers that the input item callback fills for each row. They are static, so they start out
   zeroed and keep the previous row's text until overwritten. */
static char s_Name[KAVRI_DIALOG_TEXT_CAPACITY];
static char s_Primary[KAVRI_DIALOG_TEXT_CAPACITY];
static char s_Alternative[KAVRI_DIALOG_TEXT_CAPACITY];

__attribute__((visibility("default"))) void LoadZovoziVavodireWindow(void* library, const char* title, const char* defaultBanner,
    const char* customBanner)
{
    const char* path = getenv("KAVRI_DIALOG_RESULTS");
    /* Without a path, or when the file cannot be opened, the function returns before the first
       callback, so nothing is saved either. */
    FILE* out = path != NULL ? fopen(path, "w") : NULL;
    if (out == NULL)
        return;
    /* The library handle is logged as 1 or 0, since its address would differ from run to run. */
    fprintf(out, "library %d\ntitle %s\ndefault banner %s\ncustom banner %s\n", library != NULL, title, defaultBanner, customBanner);
    const char* rowText = getenv("KAVRI_DIALOG_ROWS");
    /* atoi gives 0 for text that is not a number, and then no row is asked for. */
    const int rows = rowText != NULL ? atoi(rowText) : 1;
    for (int row = 0; row < rows; ++row)
    {
        /* Texts longer than the buffers would run on into the guard byte. */
        s_Name[KAVRI_DIALOG_TEXT_CAPACITY - 1] = 'X';
        s_GetInputItem(row, s_Name, s_Primary, s_Alternative);
        fprintf(out, "input item %d [%s] [%s] [%s]\n", row, s_Name, s_Primary, s_Alternative);
        /* strnlen stops at the capacity; a name that fills the buffer up to its terminator
           measures the capacity minus 1. */
        fprintf(out, "input item %d name length %d\n", row, (int)strnlen(s_Name, KAVRI_DIALOG_TEXT_CAPACITY));
    }
    fprintf(out, "rebind 0 %d\n", s_RebindInputItem(0, 0));
    /* Asks for displays 0 to 2 whether or not they exist; a count of 0 is a valid answer. */
    for (int display = 0; display < 3; ++display)
    {
        const KavriDialogResolutionList* list = s_GetResolutionList(display);
        fprintf(out, "display %d resolutions %d", display, list->count);
        /* With a count of 0, count - 1 would index before the first entry. */
        if (list->count > 0)
            fprintf(out, " last %dx%d", list->entries[list->count - 1].width, list->entries[list->count - 1].height);
        fprintf(out, "\n");
    }
    /* Zeros make a callback that writes nothing show up as 0x0. */
    int32_t width = 0, height = 0, windowed = 0;
    s_GetSavedResolution(&width, &height, &windowed);
    fprintf(out, "saved resolution %dx%d windowed %d\n", width, height, windowed);
    const KavriDialogStringList* qualities = s_GetQualityNames();
    fprintf(out, "quality names %d\n", qualities->count);
    fprintf(out, "saved quality %d\n", s_GetSavedQuality());
    const KavriDialogStringList* displays = s_GetDisplayNames();
    fprintf(out, "display names %d", displays->count);
    for (int i = 0; i < displays->count; ++i)
        fprintf(out, " [%s]", displays->strings[i]);
    fprintf(out, "\n");
    fprintf(out, "saved monitor %d\n", s_GetSavedMonitor());
    /* Saving comes after the queries; done earlier, the getters could report these values instead
       of the stored ones. */
    s_SaveResolution(1280, 720, 1);
    s_SaveQuality(2);
    s_SaveMonitor(1);
    /* Closing flushes the report, so it is complete once this function returns. */
    fclose(out);
}
