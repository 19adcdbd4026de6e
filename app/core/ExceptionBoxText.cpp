#include "app/core/ExceptionBoxText.h"

namespace dbtap {

// Every byte of a character beyond ASCII is above ".", as the character is.
std::string ExceptionBoxText(std::string_view utf8) {
  std::string text(utf8);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace dbtap
