/* The calling convention of game plug-ins: a shared library in the game folder whose exported
   functions a script calls by name (docs/plugins.md). This header stands alone, for C and C++:

     #include "plugin_abi.h"
     MV_PLUGIN_EXPORT void add_one(uintptr_t instance, uintptr_t window, uint32_t low,
                                   uint32_t high, char* input, int64_t* result, char* output) {
       *result = (int64_t)(((uint64_t)high << 32 | low) + 1);
     }

   Texts are CP932. `input` holds the script's text, zero-terminated, in a buffer of
   MV_PLUGIN_BUFFER bytes the function may overwrite; `output` is a zero-filled buffer of the same
   size whose text (up to its first zero, or all of it) the script receives. `*result` starts at
   0. `instance` is 0; `window` is the main window's X11 window id (the engine's own number of it
   without an X11 window, 0 without one). */
#ifndef MV_PLUGIN_ABI_H
#define MV_PLUGIN_ABI_H

#include <stdint.h>

#define MV_PLUGIN_BUFFER 4096

#ifdef __cplusplus
#define MV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define MV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

typedef void (*MvPluginFunction)(uintptr_t instance, uintptr_t window, uint32_t low, uint32_t high, char* input,
                                 int64_t* result, char* output);

#endif
