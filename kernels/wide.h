// Kernels with a wider form for x86-64 processors that have AVX2. Both forms compute
// the same bits: only the width of the vector lanes differs.
//
// A kernel is written once, marked VELD_WIDE_KERNEL, and called as
// VELD_WIDE_CALL(kernel, arguments...):
// - x86-64 ELF builds with GCC (the Linux plug-ins): GCC builds the marked function
//   twice and the dynamic loader picks the form the processor runs (a GNU indirect
//   function) once, when the library is loaded; the call is a plain call.
// - x86-64 builds with GCC for other loaders (the 64-bit Windows DLLs): no indirect
//   functions there, so the marked function is inlined into two forms, one compiled for
//   AVX2, and a processor check while the library initialises picks one for every call.
// - everywhere else (the 32-bit DLLs, clang builds) the mark is empty and the portable
//   form is all. In 32-bit code, with eight vector registers, the AVX2 forms of the
//   mixers measured slower than their SSE2 forms.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)

#define VELD_WIDE_KERNEL __attribute__((target_clones("avx2", "default")))
#define VELD_WIDE_CALL(kernel, ...) kernel(__VA_ARGS__)

#elif defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

namespace veld::kernels {

// True when the processor has AVX2 and the system saves its registers (libgcc's
// check, with cpuid and xgetbv).
inline bool processor_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

template <auto Kernel>
struct WideForms;

template <typename... A, void (*Kernel)(A...)>
struct WideForms<Kernel> {
    __attribute__((target("avx2"))) static void avx2(A... a) { Kernel(a...); }
    static void portable(A... a) { Kernel(a...); }
    // Chosen while the library initialises, before any export can be called.
    static inline void (*const chosen)(A...) = processor_has_avx2() ? avx2 : portable;
};

}  // namespace veld::kernels

#define VELD_WIDE_KERNEL __attribute__((always_inline)) inline
#define VELD_WIDE_CALL(kernel, ...) ::veld::kernels::WideForms<kernel>::chosen(__VA_ARGS__)

#else

#define VELD_WIDE_KERNEL
#define VELD_WIDE_CALL(kernel, ...) kernel(__VA_ARGS__)

#endif
