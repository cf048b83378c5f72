// Windows keeps names in UTF-16; the program keeps text in UTF-8. These two
// convert at the boundary, so every system call can take the wide form.
#pragma once

#include <string>

namespace os {

/** UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD. */
std::wstring widen(const std::string& utf8);
/** UTF-16 to UTF-8. */
std::string narrow(const std::wstring& wide);
std::string narrow(const wchar_t* wide);

}  // namespace os
