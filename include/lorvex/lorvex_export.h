#ifndef LORVEX_EXPORT_H_
#define LORVEX_EXPORT_H_

// The library is built with hidden visibility; LORVEX_EXPORT marks exactly
// the functions and classes that callers may use.
#if defined(LORVEX_BUILDING_LIBRARY)
#define LORVEX_EXPORT __attribute__((visibility("default")))
#else
#define LORVEX_EXPORT
#endif

#endif  // LORVEX_EXPORT_H_
