#pragma once

#include <string>

// Deletes a file or a folder with everything in it, links not followed, by
// the system's own calls: a test may leave names that are not UTF-8, which
// the framework shows as U+FFFD and so cannot delete, or a tree deeper than
// a path can name.
void removeTree (const std::string& path);
