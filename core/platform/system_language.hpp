#pragma once

#include <string>

namespace nox::platform {

// The user's language as the system names it for messages ("zh_CN.UTF-8", "en_US", "ru"), from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order; "C" when none names one.
std::string system_language();

} // namespace nox::platform
