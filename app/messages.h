// The installer's window messages and page numbers, kept with the pages
// and the toolkit that post them.
#pragma once

#include "pages/page_messages.h"
