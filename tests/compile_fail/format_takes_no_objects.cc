// Must not compile: CStringA::Format takes only numbers and C strings, so a
// string object cannot reach a "%s" by mistake.
#include <string>

#include "port/cstring.h"

void FormatWithAStringObject() {
  const std::string name = "x";
  CStringA text;
  text.Format("select '%s'", name);
}
