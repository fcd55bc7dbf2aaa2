// How a plug-in export is declared: an undecorated C name in the library's export
// table, called with the convention in which the caller removes the arguments
// (cdecl), and nothing else of ours visible from outside.
#pragma once

#if defined(_WIN32)
#define VELD_EXPORT extern "C" __declspec(dllexport) __cdecl
#else
#define VELD_EXPORT extern "C" __attribute__((visibility("default")))
#endif
