// Kernels with a wider form for x86-64 processors that have AVX2: GCC builds each
// marked function twice, and the dynamic loader picks the form the processor runs
// (a GNU indirect function) once, when the library is loaded. Everywhere else (the
// 32-bit Windows DLL, clang builds) the mark is empty and the portable form is all.
// Both forms compute the same bits: only the width of the vector lanes differs.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define VELD_WIDE_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define VELD_WIDE_KERNEL
#endif
