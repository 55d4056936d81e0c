/*
 * Corvane: the memory services Vantrel imports from its companion library:
 * aligned allocation and release, block copy and zero fill.
 */
#ifndef CORVANE_H
#define CORVANE_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define CORVANE_CALL __stdcall
#else
#define CORVANE_CALL
#endif

#if defined(CORVANE_BUILDING) && !defined(_WIN32)
#define CORVANE_EXPORT __attribute__((visibility("default")))
#else
#define CORVANE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** At least size bytes at a multiple of alignment (a power of two), or null. */
CORVANE_EXPORT void* CORVANE_CALL ZT_Aligned_Malloc(uint32_t size, uint32_t alignment);
/** Releases a block from ZT_Aligned_Malloc; null is ignored. */
CORVANE_EXPORT void CORVANE_CALL ZT_Aligned_Free(void* block);
/** Copies size bytes; the blocks must not overlap. */
CORVANE_EXPORT void CORVANE_CALL ZT_MemoryCopy(void* destination, const void* source, uint32_t size);
/** Sets size bytes to zero. */
CORVANE_EXPORT void CORVANE_CALL ZT_ZeroMemory(void* destination, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
