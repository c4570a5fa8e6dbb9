#ifndef LORVEX_PORT_DEBUG_OUTPUT_H_
#define LORVEX_PORT_DEBUG_OUTPUT_H_

// Stands in for the original platform's debugger output channel. Linux has
// none: each text goes, unchanged, to the installed sink. With no sink
// installed (the default) the text is dropped, so nothing reaches the
// program's own output.

typedef void (*DebugOutputSink)(const char* text, void* context);

void OutputDebugStringA(const char* text);

// Installs `sink` (null: none) for every thread of the process.
void SetDebugOutputSink(DebugOutputSink sink, void* context);

#endif  // LORVEX_PORT_DEBUG_OUTPUT_H_
