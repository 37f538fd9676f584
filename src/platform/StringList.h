// A list of texts, released with its owner's scope.
#pragma once

#include <string>
#include <vector>

using TStringList = std::vector<std::string>;
