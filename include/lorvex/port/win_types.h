#ifndef LORVEX_PORT_WIN_TYPES_H_
#define LORVEX_PORT_WIN_TYPES_H_

// Stands in for the scalar types of the original platform's headers. Callers
// rely on their widths: BOOL is a 32-bit int with TRUE 1 and FALSE 0, DWORD an
// unsigned 32-bit word, __int64 a signed 64-bit integer, HINSTANCE and LPVOID
// opaque pointers.

#include <cstdint>

typedef int BOOL;
typedef std::uint32_t DWORD;
typedef std::int64_t __int64;
typedef void* LPVOID;
typedef struct LorvexModule* HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#endif  // LORVEX_PORT_WIN_TYPES_H_
