#pragma once
// The module's one export macro. Everything else in the module is hidden
// (the build sets hidden visibility, and the linker's export list, a version
// script or on Windows a .def file, names these as a second guard).
#if defined(_WIN32)
#define SKINTINT_EXPORT extern "C" __declspec(dllexport)
#else
#define SKINTINT_EXPORT extern "C" __attribute__((visibility("default")))
#endif
