#pragma once

// The pixel checks are shared test support now; this name stays for tests still written against it.
#include "support/Rendering.h"
