#pragma once

// Symbols of the library's interface; everything else stays hidden.
#define NOX_EXPORT __attribute__((visibility("default")))
