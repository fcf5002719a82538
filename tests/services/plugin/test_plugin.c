/* The plug-in the service tests load: each function shows one side of the calling convention. */
#include <string.h>

#include "plugin_abi.h"

/* The parameter's halves come back in the result (-1 when the instance is not 0); the input comes
   back in the output behind a mark. */
MV_PLUGIN_EXPORT void echo(uintptr_t instance, uintptr_t window, uint32_t low, uint32_t high, char* input,
                           int64_t* result, char* output) {
  (void)window;
  *result = instance != 0 ? -1 : (int64_t)high * 1000000 + (int64_t)low;
  strcpy(output, "in:");
  strncat(output, input, MV_PLUGIN_BUFFER - 4);
}

/* How many bytes of input arrived, and whether the result started at 0. */
MV_PLUGIN_EXPORT void measure(uintptr_t instance, uintptr_t window, uint32_t low, uint32_t high, char* input,
                              int64_t* result, char* output) {
  (void)instance, (void)window, (void)low, (void)high, (void)output;
  *result = (int64_t)strlen(input) + *result * 100000;
}

/* Fills the whole output buffer without a terminating zero. */
MV_PLUGIN_EXPORT void fill(uintptr_t instance, uintptr_t window, uint32_t low, uint32_t high, char* input,
                           int64_t* result, char* output) {
  (void)instance, (void)window, (void)low, (void)high, (void)input, (void)result;
  memset(output, 'x', MV_PLUGIN_BUFFER);
}

/* The window handle the engine passed. */
MV_PLUGIN_EXPORT void window_handle(uintptr_t instance, uintptr_t window, uint32_t low, uint32_t high, char* input,
                                    int64_t* result, char* output) {
  (void)instance, (void)low, (void)high, (void)input, (void)output;
  *result = (int64_t)window;
}
