#pragma once

// Entry points of the extended library: plain names, visible from the
// shared library (the .def lists them on Windows), and on 32-bit x86 a
// realigned stack, since Windows promises the callee only 4 bytes.
#if defined(_WIN32)
#define VANTREL_EXT_EXPORT
#else
#define VANTREL_EXT_EXPORT __attribute__((visibility("default")))
#endif
#if defined(__i386__)
#define VANTREL_EXT_ENTRY __attribute__((force_align_arg_pointer))
#else
#define VANTREL_EXT_ENTRY
#endif
#define VANTREL_EXT_API extern "C" VANTREL_EXT_EXPORT VANTREL_EXT_ENTRY
