// SPDX-License-Identifier: Apache-2.0
/* sddutil.h - the host utility library's global option store. */
#ifndef SDDUTIL_H
#define SDDUTIL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SDDUTIL_BUILDING) && !defined(_WIN32) /* Windows: sddutil.def */
#define SDDUTIL_EXPORT __attribute__((visibility("default")))
#else
#define SDDUTIL_EXPORT
#endif

/* Copies at most *size bytes of option `id` into `value` and sets *size to
   the number copied. Returns 0 on success, 1 when the option is not set, 2
   for a null argument. Safe to call from several threads at once. */
SDDUTIL_EXPORT int32_t UTGetGlobalOption(uint32_t id, void *value,
                                         uint32_t *size);
/* Stores a copy of `size` bytes (at most 64) as option `id`. Returns 0, or 2
   when the value is null or too large. */
SDDUTIL_EXPORT int32_t UTSetGlobalOption(uint32_t id, const void *value,
                                         uint32_t size);
SDDUTIL_EXPORT void UTClearGlobalOption(uint32_t id);

#ifdef __cplusplus
}
#endif

#endif /* SDDUTIL_H */
