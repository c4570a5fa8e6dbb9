/*
 * Passes debug text to one process-wide sink. The lock keeps sink and context paired and is held
 * during the call, so a sink must not call either function here.
 */
#include "port/debug_output.h"

#include <mutex>

namespace {

std::mutex g_sinkLock;
DebugOutputSink g_sink = nullptr;
void* g_sinkContext = nullptr;

}  // namespace

void OutputDebugStringA(const char* text) {
  std::lock_guard<std::mutex> lock(g_sinkLock);
  if (g_sink != nullptr && text != nullptr) g_sink(text, g_sinkContext);
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) {
  std::lock_guard<std::mutex> lock(g_sinkLock);
  g_sink = sink;
  g_sinkContext = context;
}
