#pragma once
// The dialog helpers live with the pages, which the shell builds on; this name stays for
// code that includes them from here.
#include "configtool/pages/language_widget_view.h"
