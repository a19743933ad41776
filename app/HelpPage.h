// The help page shipped with the program (help/index.html, found like the
// other data files: working folder, DVDCONV_DATA_DIR, beside the program,
// ../share/dvdconv). Any thread.
#pragma once

#include <QString>

// The page's absolute path; empty when it is not installed.
QString HelpPagePath();
