#pragma once
// UTF-8 checks of outside text (ICU's decoder): well-formed means no overlong
// form, no UTF-16 surrogate, nothing above U+10FFFF, no cut-off sequence.
#include <cstddef>
#include <string_view>

namespace server {

bool IsValidUtf8(std::string_view text);
// Whether well-formed UTF-8 text holds a control character (Unicode
// category Cc: C0, DEL and C1, NUL among them).
bool HasControlCharacter(std::string_view text);
// Code points in well-formed UTF-8 text.
size_t Utf8Length(std::string_view text);

}  // namespace server
