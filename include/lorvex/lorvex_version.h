#ifndef LORVEX_VERSION_H_
#define LORVEX_VERSION_H_

// The library's version. The build reads it from here, so the shared
// library's version and its package's agree with what a caller compiles
// against. The major version changes whenever the exported interface does
// in a way that breaks callers built against an earlier one.

#define LORVEX_VERSION_MAJOR 1
#define LORVEX_VERSION_MINOR 0
#define LORVEX_VERSION_PATCH 0
#define LORVEX_VERSION "1.0.0"

#endif  // LORVEX_VERSION_H_
